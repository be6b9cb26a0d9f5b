#pragma once
// Start-up and shut-down of the device managers: the MIDI, OSC and DMX managers, the outputs
// they give the senders and the receivers' echo, and (in jexo_oscquery) the OSCQuery server.
// The shell calls startUp() once the main address space exists and shutDown() before exit.

#include <cstdint>
#include <memory>
#include <string>

#include "app/devices/J5DMXManager.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCManager.h"

namespace devices {
struct Options {
    // Addresses and ports; fromDefaults() reads them from the user defaults.
    uint32_t oscBindAddress = 0;
    uint16_t oscQueryInPortBase = 3546;
    uint32_t artNetBindAddress = 0;
    uint16_t artNetPort = 6454;
    uint32_t artNetTargetAddress = 0xFFFFFFFFu;
    uint16_t artNetTargetPort = 6454;
    bool loadSavedSetup = true;  // the saved OSC ports, dedications and DMX setup
    // nullptr: the ALSA sequencer where there is one, else an empty loopback backend.
    std::unique_ptr<midi::Backend> midiBackend;

    // "oscBindAddress", "artNetBindAddress" (dotted quads or host names; one that names no
    // address is logged and binds 127.0.0.1), "artNetTargetAddress" (a dotted quad), "artNetPort"
    // and "artNetTargetPort" (where outputs go when it differs from "artNetPort").
    // Under the loopback-only policy addresses outside 127.0.0.0/8 become 127.0.0.1.
    static Options fromDefaults();
};

struct Managers {
    Ref<J5MIDIManager> midi;
    Ref<J5OSCManager> osc;
    Ref<J5DMXManager> dmx;
};

// Makes the managers, installs them as the main ones and in the control model's seams
// (SenderOutputs, EchoOutputs, the DMX learn starter). A second call does nothing.
Managers startUp(Options options = Options::fromDefaults());
// Stops the managers and removes them from the seams.
void shutDown();
Managers running();
}  // namespace devices
