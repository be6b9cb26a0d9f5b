#pragma once
// The device managers started for a test: no Art-Net port, no saved setup and MIDI in memory.

#include <memory>

#include "app/devices/Devices.h"
#include "platform/midi/LoopbackMIDIBackend.h"

namespace devtest {
inline devices::Managers startWithLoopbackMIDI() {
    auto options = devices::Options::fromDefaults();
    options.artNetPort = 0;
    options.loadSavedSetup = false;
    options.midiBackend = std::make_unique<midi::LoopbackMIDIBackend>();
    return devices::startUp(std::move(options));
}
}  // namespace devtest
