#pragma once
// Dedicated inputs of the MIDI and OSC managers: a dictionary from an input's path below its
// home node ("/MIDI", "/OSC") to the name of its node below the dedicated node
// ("/Dedicated MIDI", "/Dedicated OSC").

#include <string>

#include "platform/foundation/Value.h"
#include "platform/osc/OSCAddressSpace.h"

namespace dedications {
// Moves the nodes of `current` back home, then those of `loaded` to their dedicated names
// (creating the dedicated nodes that have no home node yet). Receivers follow the moves.
void apply(OSCAddressSpace& space, const std::string& home, const std::string& top, const Value::Dictionary& current,
           const Value::Dictionary& loaded);
// Registers and stores the dictionary under the key and writes the defaults out.
void save(const std::string& key, const Value::Dictionary& dict);
}  // namespace dedications
