/*
 * Assembles a raw byte stream into messages one byte at a time, so a message may be split across
 * feed() calls at any point. Each byte meets the real-time, SysEx, status and data stages in that
 * order, and a finished message goes to sink_ before feed() returns.
 */
#include "platform/midi/MIDIParser.h"

namespace midi {
int Parser::dataLength(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        case 0xF0: break;
        default: return 2;
    }
    switch (status) {
        case 0xF1:
        case 0xF3: return 1;
        case 0xF2: return 2;
        default: return 0;
    }
}

void Parser::reset() {
    runningStatus_ = 0;
    have_ = 0;
    inSysEx_ = false;
    sysExOverflow_ = false;
    sysex_.clear();
}

void Parser::feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) feed(data[i]);
}

void Parser::feed(uint8_t b) {
    if (b >= 0xF8) {  // real time: anywhere, changes nothing else
        if (b != 0xF9 && b != 0xFD) sink_(Message{b, 0, 0, 0, {}});
        return;
    }
    if (inSysEx_) {
        if (b < 0x80) {
            // The leading F0 counts towards the limit. Past it the SysEx stays open, so its
            // remaining bytes are swallowed here.
            if (sysex_.size() >= kMaxSysEx)
                sysExOverflow_ = true;
            else
                sysex_.push_back(b);
            return;
        }
        // F7 ends it; any other status ends it too (the SysEx is then incomplete).
        const bool complete = b == 0xF7;
        if (complete && !sysExOverflow_) {
            sysex_.push_back(0xF7);
            sink_(Message{0xF0, 0, 0, 0, std::move(sysex_)});
        }
        sysex_.clear();
        inSysEx_ = false;
        sysExOverflow_ = false;
        // A status that cut the SysEx short goes on below as the start of its own message.
        if (complete) return;
    }
    if (b >= 0x80) {
        have_ = 0;
        if (b == 0xF0) {
            runningStatus_ = 0;
            inSysEx_ = true;
            sysex_.assign(1, 0xF0);
            return;
        }
        if (b == 0xF7) {  // a stray end of SysEx
            runningStatus_ = 0;
            return;
        }
        if (b >= 0xF0) {  // system common: ends running status
            runningStatus_ = 0;
            if (dataLength(b) == 0) {
                if (b == 0xF6) sink_(Message{b, 0, 0, 0, {}});
                return;
            }
        }
        runningStatus_ = b;
        return;
    }
    if (runningStatus_ == 0) return;  // data without status
    // have_ is 0 or 1 here, as it returns to 0 once dataLength() is met, so data_ cannot overrun.
    data_[have_++] = b;
    const int need = dataLength(runningStatus_);
    if (have_ < need) return;
    // Channel status is kept: 90 3C 40 3E 40 gives two messages.
    have_ = 0;
    Message m;
    if (runningStatus_ >= 0xF0) {
        m.type = runningStatus_;
        runningStatus_ = 0;  // system common does not run
    } else {
        m.type = runningStatus_ & 0xF0;
        m.channel = runningStatus_ & 0x0F;
    }
    m.data1 = data_[0];
    m.data2 = need > 1 ? data_[1] : 0;
    sink_(m);
}
}  // namespace midi
