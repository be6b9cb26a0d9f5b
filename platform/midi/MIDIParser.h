#pragma once
// Turns a raw MIDI byte stream into messages. Keeps running status; real-time bytes (F8..FF)
// are taken anywhere without ending running status or a SysEx; F1..F6 end running status;
// data bytes without a status are dropped; a SysEx longer than kMaxSysEx is dropped whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/midi/MIDIMessage.h"

namespace midi {
inline constexpr size_t kMaxSysEx = 64 * 1024;

class Parser {
public:
    using Sink = std::function<void(const Message&)>;
    explicit Parser(Sink sink) : sink_(std::move(sink)) {}
    void feed(const uint8_t* data, size_t size);
    void feed(uint8_t byte);
    void reset();

private:
    static int dataLength(uint8_t status);
    Sink sink_;
    uint8_t runningStatus_ = 0;  // 0: none
    uint8_t data_[2] = {0, 0};
    int have_ = 0;
    bool inSysEx_ = false;
    bool sysExOverflow_ = false;
    std::vector<uint8_t> sysex_;
};
}  // namespace midi
