/*
 * Stores the jump unit and the slider's fraction under a mutex, and does the arithmetic of a jump
 * in static functions that use only their arguments and need no lock. For a timed unit, the
 * fraction is scaled by the range from sliderFor, secondsFor turns that value into seconds, and
 * wrapIntoSpan brings the new time back between the in and out points. The mark unit skips those
 * steps and takes its target from markFrom.
 */
#include "app/players/sources/movie/MovieJumps.h"

#include <algorithm>
#include <cmath>

std::vector<std::string> MovieJumps::unitTitles() { return {"Frames", "Seconds", "Beats", "Time Slider Mark"}; }

MovieJumps::Slider MovieJumps::sliderFor(long unit, double fps) {
    Slider s;
    switch (unit) {
        case kJumpFrames: {
            const double f = std::isfinite(fps) ? std::round(fps) : 0;
            s.name = "Frames";
            // Three seconds of frames: 29.97 fps rounds to 30 and gives 90. A rate that is not
            // finite or rounds to 0 falls back to 60.
            s.hi = f > 0 ? 3 * f : 60;
            break;
        }
        case kJumpSeconds:
            s.name = "Seconds";
            s.marks = {1, 2};
            break;
        case kJumpTimeSliderMark:
            s.enabled = false;
            s.name = "Time Slider Mark";
            break;
        // Takes the beats unit and also any number outside the list.
        default:
            s.name = "Beats";
            s.hi = 12;
            s.marks = {1, 2, 4, 8};
            break;
    }
    return s;
}

long MovieJumps::unit() const {
    std::lock_guard lock(lock_);
    return unit_;
}

bool MovieJumps::setUnit(long index) {
    if (index < 0 || size_t(index) >= unitTitles().size()) return false;
    std::lock_guard lock(lock_);
    unit_ = index;
    return true;
}

double MovieJumps::normalised() const {
    std::lock_guard lock(lock_);
    return normalised_;
}

bool MovieJumps::setNormalised(double n) {
    // Tested first because clamp would let a NaN through into the stored fraction.
    if (!std::isfinite(n)) return false;
    std::lock_guard lock(lock_);
    normalised_ = std::clamp(n, 0.0, 1.0);
    return true;
}

void MovieJumps::reset() {
    std::lock_guard lock(lock_);
    unit_ = kJumpSeconds;
    normalised_ = kDefaultNormalised;
}

double MovieJumps::secondsFor(long unit, double value, double fps, const std::optional<QuantizeClock>& clock) {
    switch (unit) {
        // A rate below 1, such as 0 for an unknown one, counts as 1 so the division stays finite.
        case kJumpFrames: return value / std::max(fps, 1.0);
        case kJumpSeconds: return value;
        case kJumpBeats:
            // With 4 beats in a measure of 2 seconds, a value of 3 is 1.5 seconds.
            return clock && clock->beatsPerMeasure > 0 ? value * clock->measureDuration / clock->beatsPerMeasure : 0;
        default: return 0;
    }
}

// Needs hi above lo. In the span 2 to 10, a t of 1.5 gives 9.5 and 19 gives 3. An overshoot of
// whole spans rests on the end that was crossed, so -6 gives 2.
double MovieJumps::wrapIntoSpan(double t, double lo, double hi) {
    const double span = hi - lo;
    if (t < lo) {
        const double r = std::fmod(lo - t, span);
        return r == 0 ? lo : hi - r;
    }
    if (t > hi) {
        const double r = std::fmod(t - hi, span);
        return r == 0 ? hi : lo + r;
    }
    return t;
}

double MovieJumps::markFrom(const std::vector<double>& marks, double now, bool forward) {
    if (forward) {
        // Finds a mark strictly after now, so a playhead resting on a mark moves on. From 10 in
        // marks 5, 10, 20 it goes to 20, and from 20 it wraps to 5.
        auto next = std::upper_bound(marks.begin(), marks.end(), now);
        return next == marks.end() ? marks.front() : *next;
    }
    // Finds the first mark at or after now, so the one before it is strictly earlier: from 10 back
    // to 5, and from 5 round to 20.
    auto prev = std::lower_bound(marks.begin(), marks.end(), now);
    return prev == marks.begin() ? marks.back() : *(prev - 1);
}
