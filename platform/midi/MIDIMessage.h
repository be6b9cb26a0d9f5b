#pragma once
// One MIDI message as the input road sees it: the status kind (0x80..0xE0 for channel
// messages, the full status byte 0xF0..0xFF for system ones), the channel (0..15, 0 for
// system messages) and up to two data bytes. System exclusive bytes travel in `sysex`.

#include <cstdint>
#include <vector>

namespace midi {
struct Message {
    uint8_t type = 0;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    std::vector<uint8_t> sysex;  // F0 ... F7 for system exclusive
    int16_t fine = -1;           // a 14-bit controller's value (0..16383), -1 for a 7-bit one

    static Message make(uint8_t type, uint8_t channel, uint8_t data1 = 0, uint8_t data2 = 0) {
        return Message{type, uint8_t(channel & 0x0F), uint8_t(data1 & 0x7F), uint8_t(data2 & 0x7F), {}, -1};
    }
    bool isChannelMessage() const { return type >= 0x80 && type < 0xF0; }
    // The value the input road dispatches for notes, pressure, controllers and program
    // changes: the data byte scaled to 0..1 (a 14-bit controller's value scaled from 0..16383).
    double doubleValue() const;
    // A full-frame timecode message (F0 7F <dev> 01 01 hh mm ss ff F7).
    bool isFullFrameSMPTE() const;
    // The message as bytes for a MIDI stream (status byte first).
    std::vector<uint8_t> bytes() const;
    bool operator==(const Message&) const = default;
};
}  // namespace midi
