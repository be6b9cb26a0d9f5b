/*
 * Scales a message's value to 0..1 and turns a message back into stream bytes, both by its status
 * kind.
 */
#include "platform/midi/MIDIMessage.h"

namespace midi {
double Message::doubleValue() const {
    switch (type) {
        case 0x90:
        case 0xA0:
        case 0xB0: return fine >= 0 ? fine / 16383.0 : data2 / 127.0;
        case 0xC0: return data1 / 127.0;
        case 0xD0: return data1 / 127.0;
        // data1 is the low half: data1 0 with data2 64 gives 8192 / 16383, just over 0.5.
        case 0xE0: return (data2 * 128 + data1) / 16383.0;
        default: return 0;
    }
}

bool Message::isFullFrameSMPTE() const {
    return type == 0xF0 && sysex.size() == 10 && sysex[0] == 0xF0 && sysex[1] == 0x7F && sysex[3] == 0x01 &&
           sysex[4] == 0x01 && sysex[9] == 0xF7;
}

std::vector<uint8_t> Message::bytes() const {
    if (type == 0xF0) return sysex;
    if (type < 0xF0) {
        const uint8_t status = uint8_t(type | (channel & 0x0F));
        // These two kinds carry one data byte; a second would start another message under running
        // status.
        if (type == 0xC0 || type == 0xD0) return {status, uint8_t(data1 & 0x7F)};
        return {status, uint8_t(data1 & 0x7F), uint8_t(data2 & 0x7F)};
    }
    switch (type) {
        case 0xF1:
        case 0xF3: return {type, uint8_t(data1 & 0x7F)};
        case 0xF2: return {type, uint8_t(data1 & 0x7F), uint8_t(data2 & 0x7F)};
        default: return {type};
    }
}
}  // namespace midi
