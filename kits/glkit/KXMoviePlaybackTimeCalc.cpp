/*
 * Derives a movie position from a start date, a rate, a range and a loop mode instead of advancing
 * a counter. Playing positions come from the time since startDate_, while a rate of zero uses the
 * stored rateZeroCurrentTime_. Changes therefore read the position and direction under the old
 * settings, store the new ones, and compute a start date that gives the same position again. The
 * underscore methods expect propertyLock_ to be held, and the public ones take it.
 */
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"

#include <cmath>
#include <limits>

#include "platform/foundation/Log.h"

namespace {
// A mode of the "play once" family, compared unsigned so negative modes fall outside.
bool isOnceOrLoop(int64_t mode) { return static_cast<uint64_t>(mode) <= 2; }

uint64_t wholePasses(double elapsed, double length) {
    // The negated comparison also sends NaN to 0. For a length of 10, 25 elapsed seconds are 2
    // passes.
    if (length <= 0.0 || !(elapsed >= length)) return 0;
    double passes = std::floor(elapsed / length);
    // The bound is the largest double below 2^64; converting a larger value to uint64_t would be
    // undefined, so the count saturates.
    if (!std::isfinite(passes) || passes >= 18446744073709549568.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(passes);
}
}  // namespace

Ref<KXMoviePlaybackTimeCalc> KXMoviePlaybackTimeCalc::make(const Ref<KXGLKitClock>& clock) {
    return makeObject<KXMoviePlaybackTimeCalc>(KXGLKitClock::orSystem(clock));
}

// Works out when playback would have had to begin to be at c now. In palindrome mode with range 0
// to 10, c = 7, rate 2 and reverse set, the way back has covered 3 after a full pass of 10, so d =
// 13 and the date is 6.5 seconds ago.
std::optional<double> KXMoviePlaybackTimeCalc::createStartDateGivenStartTime(double s, double e, double c, double rate,
                                                                             int64_t mode, bool reverse,
                                                                             const Ref<KXGLKitClock>& clock) {
    const double effective = (mode == kLoopModePalindrome && reverse) ? -rate : rate;
    // Clamped once: a range given with start after end must not bounce between its ends.
    if (c < s || c > e) c = effective >= 0.0 ? s : e;
    const double now = KXGLKitClock::orSystem(clock)->now();
    // Returned before the mode is looked at, which avoids dividing by zero and gives a date even
    // for an unknown mode.
    if (rate == 0.0) return now;
    double d;
    if (isOnceOrLoop(mode)) {
        d = effective < 0.0 ? e - c : c - s;
    } else if (mode == kLoopModePalindrome) {
        d = effective >= 0.0 ? c - s : e - c;
        if (reverse) d += e - s;
    } else {
        return std::nullopt;
    }
    return now - d / std::fabs(effective);
}

std::optional<double> KXMoviePlaybackTimeCalc::_anchor(double c, double rate, bool reverse) const {
    return createStartDateGivenStartTime(startTime_, endTime_, c, rate, loopMode_, reverse, clock_);
}

// Movie seconds, not clock seconds: 3 seconds at rate 2 give 6. startDate_ is dereferenced
// unchecked, so callers must test it first.
double KXMoviePlaybackTimeCalc::_elapsed() const { return (clock_->now() - *startDate_) * std::fabs(rate_); }

uint64_t KXMoviePlaybackTimeCalc::_calculateLoopCount() const {
    if (!startDate_ || rate_ == 0.0) return 0;
    return wholePasses(_elapsed(), endTime_ - startTime_);
}

double KXMoviePlaybackTimeCalc::_calculateCurrentTimeInSeconds() const {
    if (!startDate_) return 0.0;
    // The sign of the held time carries the reverse flag, so the position is its magnitude.
    if (rate_ == 0.0) return std::fabs(rateZeroCurrentTime_);
    const double s = startTime_, e = endTime_, length = e - s;
    const bool known = isOnceOrLoop(loopMode_) || loopMode_ == kLoopModePalindrome;
    if (!known) return 0.0;
    if (length <= 0.0) return s;  // an empty range shows its one instant
    const double elapsed = _elapsed();
    const uint64_t n = wholePasses(elapsed, length);
    const double r = elapsed - double(n) * length;
    const bool forward = rate_ > 0.0;
    switch (loopMode_) {
        case kLoopModeOnce:
        case kLoopModeOnceAlt:
            // Once a full pass is done, playing once stays at the end it was heading for.
            if (forward) return n == 0 ? s + elapsed : e;
            return n == 0 ? e - elapsed : s;
        case kLoopModeLoop: return forward ? s + r : e - r;
        default: {
            const bool odd = (n & 1) != 0;
            // Odd passes run against the sign of the rate. For 0 to 10 at rate 1, 13 elapsed gives
            // n = 1 and r = 3, so the position is 10 - 3 = 7; at rate -1 it is 3.
            return (forward != odd) ? s + r : e - r;
        }
    }
}

bool KXMoviePlaybackTimeCalc::_calculateLoopReverseFlag() const {
    if (!startDate_) return false;
    if (rate_ == 0.0) return rateZeroCurrentTime_ < 0.0;
    if (loopMode_ != kLoopModePalindrome) return false;
    return (_calculateLoopCount() & 1) != 0;
}

double KXMoviePlaybackTimeCalc::_calculateNearestLoopBoundaryTime() const {
    const double c = _calculateCurrentTimeInSeconds();
    // A tie goes to the start: 5 in a range of 0 to 10 gives 0.
    return std::fabs(c - startTime_) > std::fabs(endTime_ - c) ? endTime_ : startTime_;
}

// Tells which way playback faces after jumping to the nearest boundary. If it was moving toward
// that boundary the jump counts as reaching it and the flag flips; if it was moving away the flag
// stays. While held, the remembered pause rate supplies the direction.
bool KXMoviePlaybackTimeCalc::_calculateLoopReverseFlagAfterNearestLoopTime() const {
    const bool f = _calculateLoopReverseFlag();
    const double rate = rate_ != 0.0 ? rate_ : pauseRate_;
    const double direction = f ? -rate : rate;
    const bool atStart = _calculateNearestLoopBoundaryTime() == startTime_;
    if (direction > 0.0) return atStart ? f : !f;
    return atStart ? !f : f;
}

void KXMoviePlaybackTimeCalc::_setRate(double rate, double time, bool reverse) {
    // The old rate is remembered only when stopping; starting to play clears it.
    pauseRate_ = rate != 0.0 ? 0.0 : rate_;
    rate_ = rate;
    startDate_ = _anchor(time, rate, reverse);
    if (rate == 0.0) rateZeroCurrentTime_ = reverse ? -time : time;
}

double KXMoviePlaybackTimeCalc::calculateCurrentTimeInSeconds() {
    std::lock_guard lock(propertyLock_);
    return _calculateCurrentTimeInSeconds();
}

double KXMoviePlaybackTimeCalc::calculateNormalizedCurrentTime() {
    std::lock_guard lock(propertyLock_);
    const double length = endTime_ - startTime_;
    if (length <= 0.0) return 0.0;
    return (_calculateCurrentTimeInSeconds() - startTime_) / length;
}

bool KXMoviePlaybackTimeCalc::calculateLoopReverseFlag() {
    std::lock_guard lock(propertyLock_);
    return _calculateLoopReverseFlag();
}

uint64_t KXMoviePlaybackTimeCalc::calculateLoopCount() {
    std::lock_guard lock(propertyLock_);
    return _calculateLoopCount();
}

std::optional<double> KXMoviePlaybackTimeCalc::calculateLoopStartDate() {
    std::lock_guard lock(propertyLock_);
    // While held, the remembered rate is used, giving the date that would match this position if
    // playback resumed now.
    const double rate = rate_ != 0.0 ? rate_ : pauseRate_;
    return _anchor(_calculateCurrentTimeInSeconds(), rate, _calculateLoopReverseFlag());
}

double KXMoviePlaybackTimeCalc::calculateLoopDurationInSeconds() {
    std::lock_guard lock(propertyLock_);
    return endTime_ - startTime_;
}

double KXMoviePlaybackTimeCalc::calculateNearestLoopBoundaryTime() {
    std::lock_guard lock(propertyLock_);
    return _calculateNearestLoopBoundaryTime();
}

bool KXMoviePlaybackTimeCalc::calculateLoopReverseFlagAfterNearestLoopTime() {
    std::lock_guard lock(propertyLock_);
    return _calculateLoopReverseFlagAfterNearestLoopTime();
}

void KXMoviePlaybackTimeCalc::seekToTime(double t) {
    std::lock_guard lock(propertyLock_);
    // The flag depends on the old start date, so it is read before that is cleared.
    const bool f = _calculateLoopReverseFlag();
    startDate_.reset();
    startDate_ = _anchor(t, rate_, f);
    if (rate_ == 0.0) rateZeroCurrentTime_ = f ? -t : t;
}

double KXMoviePlaybackTimeCalc::startTime() {
    std::lock_guard lock(propertyLock_);
    return startTime_;
}

double KXMoviePlaybackTimeCalc::endTime() {
    std::lock_guard lock(propertyLock_);
    return endTime_;
}

KXMoviePlaybackTimeCalc::MediaTime KXMoviePlaybackTimeCalc::startCMTime() {
    // Time is counted in 1/600 second units, so 1.5 seconds becomes 900. startTime() does the
    // locking.
    return MediaTime{std::llround(startTime() * 600.0), 600};
}

KXMoviePlaybackTimeCalc::MediaTime KXMoviePlaybackTimeCalc::endCMTime() {
    return MediaTime{std::llround(endTime() * 600.0), 600};
}

// Applies one change without moving the playhead. With no start date it only stores, so changing a
// setting does not start playback. If the new range excludes the old position, the anchor clamps
// it: at 3 and playing forward, a start moved to 5 continues from 5.
template <class Store>
void KXMoviePlaybackTimeCalc::_changeKeepingPosition(Store store) {
    if (!startDate_) {
        store();
        return;
    }
    const bool f = _calculateLoopReverseFlag();
    const double c = _calculateCurrentTimeInSeconds();
    store();
    startDate_ = _anchor(c, rate_, f);
    if (rate_ == 0.0) rateZeroCurrentTime_ = f ? -c : c;
}

void KXMoviePlaybackTimeCalc::setStartTime(double t) {
    std::lock_guard lock(propertyLock_);
    // The negated form also rejects NaN. A start equal to the end is allowed and makes an empty
    // range.
    if (!(t <= endTime_ && t >= 0.0)) {
        KXLog("\t\terr: passed invalid time (%0.2f, end was %0.2f) in %s", t, endTime_, __func__);
        return;
    }
    if (t == startTime_) return;
    _changeKeepingPosition([&] { startTime_ = t; });
}

void KXMoviePlaybackTimeCalc::setEndTime(double t) {
    std::lock_guard lock(propertyLock_);
    if (!(t >= startTime_)) {
        KXLog("\t\terr: passed endTime sooner than startTime (%0.2f vs %0.2f) in %s", t, startTime_, __func__);
        return;
    }
    if (t == endTime_) return;
    _changeKeepingPosition([&] { endTime_ = t; });
}

int64_t KXMoviePlaybackTimeCalc::loopMode() {
    std::lock_guard lock(propertyLock_);
    return loopMode_;
}

void KXMoviePlaybackTimeCalc::setLoopMode(int64_t mode) {
    std::lock_guard lock(propertyLock_);
    if (mode == loopMode_) return;
    _changeKeepingPosition([&] { loopMode_ = mode; });
}

double KXMoviePlaybackTimeCalc::rate() {
    std::lock_guard lock(propertyLock_);
    return rate_;
}

void KXMoviePlaybackTimeCalc::setRate(double rate) {
    std::lock_guard lock(propertyLock_);
    // The same rate is ignored only once a start date exists, so a first call still starts the
    // clock.
    if (rate == rate_ && startDate_) return;
    // Both values must be read before rate_ changes, as elapsed time is scaled by it. At 4 in a
    // range from 0, going from rate 1 to 2 moves the start date to 2 seconds ago.
    const bool f = _calculateLoopReverseFlag();
    const double c = _calculateCurrentTimeInSeconds();
    pauseRate_ = rate != 0.0 ? 0.0 : rate_;
    rate_ = rate;
    if (rate == 0.0) {
        // Held: only the anchor's presence matters, whatever the loop mode.
        startDate_ = clock_->now();
        rateZeroCurrentTime_ = f ? -c : c;
    } else {
        startDate_ = _anchor(c, rate, f);
    }
}

void KXMoviePlaybackTimeCalc::setRate(double rate, double time, bool loopReverseFlag) {
    std::lock_guard lock(propertyLock_);
    _setRate(rate, time, loopReverseFlag);
}

void KXMoviePlaybackTimeCalc::pause() {
    {
        std::lock_guard lock(propertyLock_);
        if (rate_ != 0.0) pauseRate_ = rate_;
    }
    // setRate takes propertyLock_ itself, so the block above has to release it first.
    setRate(0.0);
}

void KXMoviePlaybackTimeCalc::unpause() {
    double resume = 0.0;
    {
        std::lock_guard lock(propertyLock_);
        if (rate_ != 0.0) return;
        // With no remembered rate, playback resumes at normal speed.
        resume = pauseRate_ != 0.0 ? pauseRate_ : 1.0;
    }
    setRate(resume);
}

void KXMoviePlaybackTimeCalc::resetAndPlayFromStart() {
    std::lock_guard lock(propertyLock_);
    if (pauseRate_ != 0.0 && rate_ == 0.0) {
        rate_ = pauseRate_;
        pauseRate_ = 0.0;
    }
    rateZeroCurrentTime_ = 0.0;
    // The anchor clamps 0.0 into the range, so with a start of 5 and a forward rate playback
    // begins at 5.
    startDate_ = _anchor(0.0, rate_, false);
}

void KXMoviePlaybackTimeCalc::resetToNearestLoopTime() {
    std::lock_guard lock(propertyLock_);
    // Both results depend on the current start date, so they are taken before it is replaced.
    const double b = _calculateNearestLoopBoundaryTime();
    const bool f = _calculateLoopReverseFlagAfterNearestLoopTime();
    startDate_ = _anchor(b, rate_, f);
}

std::optional<double> KXMoviePlaybackTimeCalc::startDate() {
    std::lock_guard lock(propertyLock_);
    return startDate_;
}
