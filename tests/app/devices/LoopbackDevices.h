#pragma once
// The device managers started for a test: no Art-Net port, no saved setup and MIDI in memory
// (with the given sources; the backend is handed out when asked for, to inject bytes).

#include <memory>
#include <string>
#include <vector>

#include "app/devices/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"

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
}  // namespace devtest
