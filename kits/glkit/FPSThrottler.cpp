#include "kits/glkit/FPSThrottler.h"

#include <cmath>

Ref<FPSThrottler> FPSThrottler::make(const Ref<KXGLKitClock>& clock) {
    return makeObject<FPSThrottler>(KXGLKitClock::orSystem(clock));
}

double FPSThrottler::position() const { return (swatch_ ? swatch_->timeSinceStart() : 0.0) * fps_; }

void FPSThrottler::start() {
    std::lock_guard lock(lock_);
    if (!swatch_) swatch_ = GLKitStopwatch::make(clock_);
    swatch_->start();
    lastFrameIndex_ = kNoFrame;
}

void FPSThrottler::stop() {
    std::lock_guard lock(lock_);
    swatch_.reset();
    lastFrameIndex_ = kNoFrame;
}

void FPSThrottler::setFPS(double fps) {
    // Slot numbers are whole doubles cast to 64 bits: NaN, infinities and negative rates
    // would make that cast undefined, so they leave the rate as it is.
    if (!std::isfinite(fps) || fps < 0.0) return;
    std::lock_guard lock(lock_);
    if (fps == fps_) return;
    fps_ = fps;
    lastFrameIndex_ = kNoFrame;
    if (swatch_) swatch_->start();
}

double FPSThrottler::fps() {
    std::lock_guard lock(lock_);
    return fps_;
}

bool FPSThrottler::running() {
    std::lock_guard lock(lock_);
    return swatch_ != nullptr;
}

bool FPSThrottler::isItTimeForAnotherFrameWithTolerance(double tolerance) {
    std::lock_guard lock(lock_);
    if (!swatch_) return false;
    if (fps_ == 0.0) return true;
    const double p = position();
    const double last = double(lastFrameIndex_);
    if (lastFrameIndex_ == kNoFrame || std::floor(p) != last) return true;
    return tolerance != 0.0 && std::floor(p + tolerance) != last;
}

double FPSThrottler::elapsedTimeSinceLastFrame() {
    std::lock_guard lock(lock_);
    const double seconds = swatch_ ? swatch_->timeSinceStart() : 0.0;
    return seconds - double(lastFrameIndex_) / fps_;
}

void FPSThrottler::lastFrameOccurredNowWithTolerance(double tolerance) {
    std::lock_guard lock(lock_);
    if (fps_ == 0.0) {
        lastFrameIndex_ = kNoFrame;
        return;
    }
    const double p = position();
    const double slot = std::floor(p);
    const double booked = (p - slot > 1.0 - tolerance) ? std::ceil(p) : slot;
    // A slot past 2^64 (a huge finite rate) cannot be booked; it stays at the last one.
    if (booked >= 18446744073709551616.0) return;
    lastFrameIndex_ = booked < 0.0 ? 0 : static_cast<uint64_t>(booked);
}
