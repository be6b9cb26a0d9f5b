#pragma once
// The device managers started for a test: no Art-Net port, no saved setup and MIDI in memory
// (with the given sources; the backend is handed out when asked for, to inject bytes).

#include <memory>
#include <string>
#include <vector>

#include "app/devices/Devices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

namespace devtest {
inline devices::Managers startWithLoopbackMIDI(const std::vector<std::string>& sources = {},
                                               midi::LoopbackMIDIBackend** backend = nullptr) {
    auto options = devices::Options::fromDefaults();
    options.artNetPort = 0;
    options.loadSavedSetup = false;
    auto midiBackend = std::make_unique<midi::LoopbackMIDIBackend>();
    for (const std::string& name : sources) midiBackend->addSource({name, name, name});
    if (backend) *backend = midiBackend.get();
    options.midiBackend = std::move(midiBackend);
    return devices::startUp(std::move(options));
}

// Lets channel 1's notes go from the source, as a controller's pads do when released, and
// answers the first note whose node still reads on (-1 when all are off): a note left held keeps
// its node on for whatever listens to it next, in this case or a later one.
inline int releaseNotes(midi::LoopbackMIDIBackend& backend, const std::string& source, const std::vector<int>& notes) {
    for (int note : notes) {
        backend.inject(source, {0x80, uint8_t(note), 0});
        const std::string address = "/MIDI/ch. 1/note [" + std::to_string(note) + "]";
        const bool off = dispatch::runMainQueueUntil(
            [&] {
                const Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
                const Ref<OSCMessage> last = node ? node->lastReceivedMessage() : nullptr;
                return last && last->calculateFloatValue() == 0;
            },
            20);
        if (!off) return note;
    }
    return -1;
}
}  // namespace devtest
