#pragma once
// MIDI timecode from quarter frames and full-frame messages. Quarter frames are collected
// and committed only as a full set of eight (pieces 0..7 in order, either direction of
// play); the committed time adds the two frames that a set takes to arrive. Drop-frame labels
// (29.97) are counted by the drop rule at 30000/1001 frames a second. Between commits
// the last value is held, so a time is never read half-updated.

#include <cstdint>

#include "platform/midi/MIDIMessage.h"

namespace midi {
class MTCAssembler {
public:
    // Takes an F1 quarter frame (data1 = the quarter-frame byte) or a full-frame SysEx;
    // true when the time changed.
    bool take(const Message& msg);
    // Seconds; 0 before the first commit.
    double seconds() const { return seconds_; }
    // 24, 25, 29.97 or 30.
    double frameRate() const { return rate_; }

private:
    void commit(int hours, int minutes, int secs, int frames, int rateCode, int addFrames);
    uint8_t pieces_[8] = {};
    int expected_ = 0;   // next piece when counting up
    int received_ = 0;   // consecutive pieces so far
    int direction_ = 0;  // +1 forwards, -1 backwards, 0 unknown
    int last_ = -1;
    double seconds_ = 0;
    double rate_ = 30;
};
}  // namespace midi
