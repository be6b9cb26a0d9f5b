// The movie player's jump buttons and in/out buttons.
#include <algorithm>
#include <cmath>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"

namespace {

// t wrapped into [lo, hi] the way repeated folding over either end would place it.
double wrapIntoSpan(double t, double lo, double hi) {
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

}  // namespace

std::vector<std::string> MediaPlayerAVF::jumpTimeUnitTitles() {
    return {"Frames", "Seconds", "Beats", "Time Slider Mark"};
}

MediaPlayerAVF::JumpSlider MediaPlayerAVF::jumpSlider() const {
    JumpSlider s;
    switch (jumpTimeUnit()) {
        case kJumpFrames: {
            const double fps = nativeFPS();
            const double f = std::isfinite(fps) ? std::round(fps) : 0;
            s.name = "Frames";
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
        default:
            s.name = "Beats";
            s.hi = 12;
            s.marks = {1, 2, 4, 8};
            break;
    }
    return s;
}

long MediaPlayerAVF::jumpTimeUnit() const {
    std::lock_guard lock(stateLock_);
    return jumpUnit_;
}

void MediaPlayerAVF::jumpTimeUnitButtonUsed(long index) {
    if (deleted() || index < 0 || size_t(index) >= jumpTimeUnitTitles().size()) return;
    {
        std::lock_guard lock(stateLock_);
        jumpUnit_ = index;
    }
    syncModels();
}

double MediaPlayerAVF::jumpNormalisedValue() const {
    std::lock_guard lock(stateLock_);
    return jumpNormalised_;
}

void MediaPlayerAVF::setJumpNormalisedValue(double n) {
    if (deleted() || !std::isfinite(n)) return;
    {
        std::lock_guard lock(stateLock_);
        jumpNormalised_ = std::clamp(n, 0.0, 1.0);
    }
    syncModels();
}

double MediaPlayerAVF::jumpValue() const {
    const JumpSlider s = jumpSlider();
    return s.lo + jumpNormalisedValue() * (s.hi - s.lo);
}

void MediaPlayerAVF::setJumpValue(double value) {
    const JumpSlider s = jumpSlider();
    if (s.hi > s.lo) setJumpNormalisedValue((value - s.lo) / (s.hi - s.lo));
}

void MediaPlayerAVF::jumpButtonUsed(bool forward) {
    if (deleted()) return;
    Ref<FilePlayer> fp = filePlayer();
    if (!fp || fp->currentSource().get() != this) return;
    const double value = jumpValue();
    double d = 0;
    switch (jumpTimeUnit()) {
        case kJumpFrames: d = value / std::max(nativeFPS(), 1.0); break;
        case kJumpSeconds: d = value; break;
        case kJumpBeats:
            if (const std::optional<QuantizeClock> clock = quantizer_ ? quantizer_->clock() : std::nullopt;
                clock && clock->beatsPerMeasure > 0)
                d = value * clock->measureDuration / clock->beatsPerMeasure;
            break;
        case kJumpTimeSliderMark: {
            // The next or previous chapter mark, wrapping round them; without marks the end or start.
            const std::vector<double> marks = chapterMarks();
            const double now = currentTime();
            if (marks.empty()) {
                seekToTime(forward ? duration() : 0);
                return;
            }
            auto next = std::upper_bound(marks.begin(), marks.end(), now);
            auto prev = std::lower_bound(marks.begin(), marks.end(), now);
            seekToTime(forward ? (next == marks.end() ? marks.front() : *next)
                               : (prev == marks.begin() ? marks.back() : *(prev - 1)));
            return;
        }
        default: break;
    }
    if (d == 0 || !std::isfinite(d)) return;
    if (!forward) d = -d;
    const Transport t = transport();
    if (t.inTime == t.outTime) return;
    seekToTime(wrapIntoSpan(t.time + d, t.inTime, t.outTime));
}

void MediaPlayerAVF::inOutBtnUsed(InOutButton button) {
    if (deleted() || !playerHolder()) return;
    const Transport t = transport();
    // An envelope end cannot pass the other end.
    switch (button) {
        case InOutButton::SetIn: setSelection(std::min(t.time, t.outTime), t.outTime); break;
        case InOutButton::SetOut: setSelection(t.inTime, std::max(t.time, t.inTime)); break;
        case InOutButton::ResetIn: setSelection(0, t.outTime); break;
        case InOutButton::ResetOut: setSelection(t.inTime, duration()); break;
    }
}
