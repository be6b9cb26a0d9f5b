#include "platform/midi/MTCAssembler.h"

#include <algorithm>

namespace midi {
namespace {
double rateForCode(int code) {
    switch (code & 3) {
        case 0: return 24;
        case 1: return 25;
        case 2: return 29.97;
        default: return 30;
    }
}
}  // namespace

void MTCAssembler::commit(int hours, int minutes, int secs, int frames, int rateCode, int addFrames) {
    rate_ = rateForCode(rateCode);
    const int nominal = (rateCode & 3) == 0 ? 24 : (rateCode & 3) == 1 ? 25 : 30;
    long total = ((long(hours) * 60 + minutes) * 60 + secs) * nominal + frames;
    if ((rateCode & 3) == 2) {
        // Drop-frame labels skip frames 0 and 1 of every minute not divisible by ten, and the
        // frames run at 30000/1001 a second.
        const long allMinutes = long(hours) * 60 + minutes;
        total = std::max(0L, total - 2 * (allMinutes - allMinutes / 10)) + addFrames;
        seconds_ = double(std::max(0L, total)) * 1001.0 / 30000.0;
        return;
    }
    total += addFrames;
    if (total < 0) total = 0;
    seconds_ = double(total) / nominal;
}

bool MTCAssembler::take(const Message& msg) {
    if (msg.isFullFrameSMPTE()) {
        const auto& s = msg.sysex;
        commit(s[5] & 0x1F, s[6] & 0x3F, s[7] & 0x3F, s[8] & 0x1F, (s[5] >> 5) & 3, 0);
        received_ = 0;
        last_ = -1;
        return true;
    }
    if (msg.type != 0xF1) return false;
    const int piece = (msg.data1 >> 4) & 7;
    const uint8_t nibble = msg.data1 & 0x0F;
    int dir = 0;
    if (last_ >= 0) {
        if (piece == ((last_ + 1) & 7))
            dir = 1;
        else if (piece == ((last_ + 7) & 7))
            dir = -1;
    }
    if (dir == 0 || dir != direction_) {
        // A new run starts at piece 0 forwards or piece 7 backwards, also in a stream that was
        // joined part-way through a set.
        received_ = 0;
        direction_ = piece == 0 ? 1 : piece == 7 ? -1 : 0;
    }
    last_ = piece;
    if (direction_ == 0) {
        received_ = 0;
        return false;
    }
    pieces_[piece] = nibble;
    ++received_;
    const bool setDone = received_ >= 8 && ((direction_ > 0 && piece == 7) || (direction_ < 0 && piece == 0));
    if (!setDone) return false;
    received_ = 0;
    const int frames = pieces_[0] | ((pieces_[1] & 1) << 4);
    const int secs = pieces_[2] | ((pieces_[3] & 3) << 4);
    const int minutes = pieces_[4] | ((pieces_[5] & 3) << 4);
    const int hours = pieces_[6] | ((pieces_[7] & 1) << 4);
    const int rateCode = (pieces_[7] >> 1) & 3;
    // A set takes two frames to arrive: forwards the time it names is two frames old.
    commit(hours, minutes, secs, frames, rateCode, direction_ > 0 ? 2 : 0);
    return true;
}
}  // namespace midi
