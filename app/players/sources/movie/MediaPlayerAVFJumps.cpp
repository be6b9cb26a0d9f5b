// The movie player's jump buttons and in/out buttons.
#include <cmath>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"

std::vector<std::string> MediaPlayerAVF::jumpTimeUnitTitles() { return MovieJumps::unitTitles(); }

// Worked out afresh from the unit and the movie's rate on each call, so the range of a frames
// slider follows whatever nativeFPS() currently returns.
MediaPlayerAVF::JumpSlider MediaPlayerAVF::jumpSlider() const {
    return MovieJumps::sliderFor(jumpTimeUnit(), nativeFPS());
}

long MediaPlayerAVF::jumpTimeUnit() const { return jumps_.unit(); }

void MediaPlayerAVF::jumpTimeUnitButtonUsed(long index) {
    if (deleted() || !jumps_.setUnit(index)) return;
    syncModels();
}

double MediaPlayerAVF::jumpNormalisedValue() const { return jumps_.normalised(); }

void MediaPlayerAVF::setJumpNormalisedValue(double n) {
    if (deleted() || !jumps_.setNormalised(n)) return;
    syncModels();
}

// Maps the stored fraction onto the current unit's range. The default 0.25 is 0.75 on the seconds
// range 0 to 3, and 22.5 on the frames range 0 to 90 of a 30 fps movie.
double MediaPlayerAVF::jumpValue() const {
    const JumpSlider s = jumpSlider();
    return s.lo + jumpNormalisedValue() * (s.hi - s.lo);
}

void MediaPlayerAVF::setJumpValue(double value) {
    const JumpSlider s = jumpSlider();
    // An empty range would divide by zero, so it changes nothing. A value outside the range is
    // clamped later by setNormalised; 1.5 on the seconds range is stored as 0.5.
    if (s.hi > s.lo) setJumpNormalisedValue((value - s.lo) / (s.hi - s.lo));
}

void MediaPlayerAVF::jumpButtonUsed(bool forward) {
    if (deleted()) return;
    Ref<FilePlayer> fp = filePlayer();
    // A source that is no longer the file player's current one must not react to the buttons.
    if (!fp || fp->currentSource().get() != this) return;
    const double value = jumpValue();
    const long unit = jumpTimeUnit();
    if (unit == kJumpTimeSliderMark) {
        // The next or previous chapter mark, wrapping round them; without marks the end or start.
        const std::vector<double> marks = chapterMarks();
        const double now = currentTime();
        // markFrom needs at least one mark, so the empty list is handled before it is called.
        seekToTime(marks.empty() ? (forward ? duration() : 0) : MovieJumps::markFrom(marks, now, forward));
        return;
    }
    // Only the beats unit looks at the clock. Without a quantizer or a clock the distance comes
    // out as 0, and the next check ends the jump.
    double d = MovieJumps::secondsFor(unit, value, nativeFPS(),
                                      unit == kJumpBeats && quantizer_ ? quantizer_->clock() : std::nullopt);
    if (d == 0 || !std::isfinite(d)) return;
    if (!forward) d = -d;
    const Transport t = transport();
    // wrapIntoSpan takes a remainder by the span's length, which has no value for a span of zero.
    if (t.inTime == t.outTime) return;
    // With in 2, out 10 and the playhead at 9.5, a forward jump of 0.75 reaches 10.25 and lands at
    // 2.25.
    seekToTime(MovieJumps::wrapIntoSpan(t.time + d, t.inTime, t.outTime));
}

void MediaPlayerAVF::inOutBtnUsed(InOutButton button) {
    if (deleted() || !playerHolder()) return;
    const Transport t = transport();
    // An envelope end cannot pass the other end.
    switch (button) {
        // With the playhead past the out point, the in point stops at the out point and the
        // selection has no length.
        case InOutButton::SetIn: setSelection(std::min(t.time, t.outTime), t.outTime); break;
        case InOutButton::SetOut: setSelection(t.inTime, std::max(t.time, t.inTime)); break;
        case InOutButton::ResetIn: setSelection(0, t.outTime); break;
        case InOutButton::ResetOut: setSelection(t.inTime, duration()); break;
    }
}
