#pragma once
// A three-byte MIDI channel message: status (128 note-off, 144 note-on, 176 controller),
// channel 0 to 15 and two data bytes.

#include <cstdint>

struct KXMIDIMessage {
    uint8_t status = 0;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;

    // Each argument is kept as its low 8 bits (the channel as its low 4); callers clamp first.
    static KXMIDIMessage createFromVals(int status, int channel, int data1, int data2) {
        return KXMIDIMessage{static_cast<uint8_t>(status & 0xFF), static_cast<uint8_t>(channel & 0x0F),
                             static_cast<uint8_t>(data1 & 0xFF), static_cast<uint8_t>(data2 & 0xFF)};
    }
    bool operator==(const KXMIDIMessage&) const = default;
};
