/*
 * Converts between timecode labels, frame counts and seconds. Both directions pass through the
 * frame count, so the drop-frame rule sits in labelToFrames and framesToLabel alone, while the two
 * functions for seconds only apply the true frame rate. The functions share no state.
 */
#include "app/audio/LTCTimecode.h"

#include <cmath>

namespace ltctime {
namespace {
constexpr int64_t kDropFramesPerMinute = 30 * 60 - 2;                       // 1 798
constexpr int64_t kDropFramesPer10Minutes = 10 * kDropFramesPerMinute + 2;  // 17 982
constexpr int64_t kFramesPerDay = 24 * 6 * kDropFramesPer10Minutes;
}  // namespace

bool isDropFrame(double fps) { return fps > 29.5 && fps < 29.99; }

int nominalRate(double fps) {
    if (isDropFrame(fps)) return 30;
    const long r = std::lround(fps);
    return r > 0 ? int(r) : 30;
}

int64_t labelToFrames(const Label& l, double fps) {
    const int64_t rate = nominalRate(fps);
    const int64_t totalMinutes = int64_t(l.hours) * 60 + l.minutes;
    int64_t frames = (totalMinutes * 60 + l.seconds) * rate + l.frame;
    // 00:01:00:02 is 1802 by plain counting; one dropped minute takes off 2, giving frame 1800.
    if (isDropFrame(fps)) frames -= 2 * (totalMinutes - totalMinutes / 10);
    return frames;
}

Label framesToLabel(int64_t frames, double fps) {
    const int64_t rate = nominalRate(fps);
    if (frames < 0) frames = 0;
    if (isDropFrame(fps)) {
        frames %= kFramesPerDay;
        const int64_t tens = frames / kDropFramesPer10Minutes;
        // Taking 2 off rest lines up the longer minute 0 (1800 frames) with the 1798-frame ones:
        // frame 1800 gives 1798 / 1798 = 1, so 2 labels are added back and the result is
        // 00:01:00:02.
        int64_t rest = frames % kDropFramesPer10Minutes;
        // Minute 0 of each ten keeps all its labels; the others skip the first two.
        if (rest >= 2)
            frames += 18 * tens + 2 * ((rest - 2) / kDropFramesPerMinute);
        else
            frames += 18 * tens;
    }
    Label l;
    l.frame = int(frames % rate);
    const int64_t totalSeconds = frames / rate;
    l.seconds = int(totalSeconds % 60);
    l.minutes = int((totalSeconds / 60) % 60);
    l.hours = int((totalSeconds / 3600) % 24);
    return l;
}

double labelToSeconds(const Label& l, double fps) {
    const int64_t frames = labelToFrames(l, fps);
    if (isDropFrame(fps)) return double(frames) * 1001.0 / 30000.0;
    return double(frames) / nominalRate(fps);
}

Label secondsToLabel(double seconds, double fps) {
    // Written as a negated test so that NaN also becomes 0.
    if (!(seconds > 0)) seconds = 0;
    const double rate = isDropFrame(fps) ? 30000.0 / 1001.0 : nominalRate(fps);
    // A hair of tolerance so that a time computed from a label maps back onto it.
    return framesToLabel(int64_t(std::floor(seconds * rate + 1e-6)), fps);
}

bool usableSampleRate(double rate) { return rate >= 4000 && rate <= 768000; }

}  // namespace ltctime
