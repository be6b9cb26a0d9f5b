/*
 * Assigns frame numbers to incoming buffers on one side and matches them against a running
 * stopwatch on the other. handleInputBuffer fills bufferArray_ and frameIndexArray_ in step, and
 * allocSafelyGetBuffer drops what the vend clock has passed and returns the front. bufferLock_
 * guards both queues, the duration and the waiting flags, while calcLock_ guards only the meter
 * reference. Detection feeds back through FPSCalculatedToBe, which sets a new duration and so
 * restarts both stopwatches.
 */
#include "kits/glkit/KXFramerateSmoother.h"

#include <algorithm>
#include <cmath>

Ref<KXFramerateSmoother> KXFramerateSmoother::make(const Ref<KXGLKitClock>& clock) {
    auto smoother = makeObject<KXFramerateSmoother>(KXGLKitClock::orSystem(clock));
    // The delegate is set here because the constructor has no finished reference to hand out yet.
    smoother->fpsCalc_->setDelegate(smoother);
    return smoother;
}

KXFramerateSmoother::KXFramerateSmoother(const Ref<KXGLKitClock>& clock)
    : bufferVendSwatch_(GLKitStopwatch::make(clock)),
      bufferInputSwatch_(GLKitStopwatch::make(clock)),
      fpsCalc_(FPSCalculator::make(clock)) {}

Ref<FPSCalculator> KXFramerateSmoother::meter() {
    std::lock_guard lock(calcLock_);
    return fpsCalc_;
}

void KXFramerateSmoother::handleInputBuffer(const Ref<KXBuffer>& buffer) {
    if (!buffer) return;
    {
        std::lock_guard lock(bufferLock_);
        const double duration = inputFrameDurationInSeconds_;
        // Without a duration the queue holds just the newest buffer, under frame number 0.
        if (duration == 0.0) bufferArray_.clear();
        bufferArray_.push_back(buffer);

        if (duration == 0.0) {
            frameIndexArray_.clear();
            frameIndexArray_.push_back(0);
        } else {
            // Time runs from the reference stamp when there is one, otherwise from the input
            // stopwatch. With a duration of 0.04, t = 0.05 gives 1.25 and so frame 1; a next
            // buffer at 0.058 also rounds to 1, which is taken, and becomes 2.
            const double t = bufferInputTimestampDelta_ != 0.0
                                 ? buffer->contentTimestampInSeconds() - bufferInputTimestampDelta_
                                 : bufferInputSwatch_->timeSinceStart();
            int64_t index = std::llround(t / duration);
            while (std::find(frameIndexArray_.begin(), frameIndexArray_.end(), index) != frameIndexArray_.end())
                ++index;
            frameIndexArray_.push_back(index);
        }

        if (waitingToFill_ && (bufferArray_.size() >= 2 || duration == 0.0)) {
            waitingToFill_ = false;
            bufferVendSwatch_->start();
        }
        // Each arrival from the second on restarts the vend clock, and the fourth ends the reset,
        // taking the stamp of entry (4 - 1) / 2 = 1 as the new time reference.
        if (waitingToReset_) {
            if (bufferArray_.size() >= 2) bufferVendSwatch_->start();
            if (bufferArray_.size() >= kMaxBuffers) {
                bufferInputTimestampDelta_ = bufferArray_[(bufferArray_.size() - 1) / 2]->contentTimestampInSeconds();
                waitingToReset_ = false;
            }
        }
        while (bufferArray_.size() > kMaxBuffers) bufferArray_.pop_front();
        while (frameIndexArray_.size() > kMaxBuffers) frameIndexArray_.pop_front();
    }
    // The meter is called after bufferLock_ is released, since its report ends in
    // setInputFrameDurationInSeconds, which takes that lock.
    if (auto calc = meter()) calc->frameReceived();
}

Ref<KXBuffer> KXFramerateSmoother::allocSafelyGetBuffer() {
    std::lock_guard lock(bufferLock_);
    if (bufferArray_.empty()) return nullptr;
    const double duration = inputFrameDurationInSeconds_;
    if (duration == 0.0 || waitingToFill_ || waitingToReset_) return bufferArray_.back();

    const int64_t r = std::llround(bufferVendSwatch_->timeSinceStart() / duration);
    // Finds the last entry due by frame r. With numbers 3, 4, 5 and r = 4, k is 1: frame 3 is
    // dropped and 4 returned. The front stays queued, so it repeats until the next one is due.
    size_t k = 0;
    for (size_t i = 0; i < frameIndexArray_.size(); ++i) {
        if (frameIndexArray_[i] > r) break;
        k = i;
    }
    for (size_t i = 0; i < k && !bufferArray_.empty(); ++i) {
        bufferArray_.pop_front();
        frameIndexArray_.pop_front();
    }
    return bufferArray_.empty() ? nullptr : bufferArray_.front();
}

void KXFramerateSmoother::setInputFPS(double fps) { setInputFrameDurationInSeconds(fps == 0.0 ? 0.0 : 1.0 / fps); }

void KXFramerateSmoother::setInputFrameDurationInSeconds(double seconds) {
    std::lock_guard lock(bufferLock_);
    inputFrameDurationInSeconds_ = seconds;
    bufferVendSwatch_->start();
    bufferInputSwatch_->start();
    // The middle stamp has to be read before the queue is cleared below.
    bufferInputTimestampDelta_ =
        bufferArray_.empty() ? 0.0 : bufferArray_[(bufferArray_.size() - 1) / 2]->contentTimestampInSeconds();
    waitingToFill_ = true;
    bufferArray_.clear();
    frameIndexArray_.clear();
}

double KXFramerateSmoother::inputFrameDurationInSeconds() {
    std::lock_guard lock(bufferLock_);
    return inputFrameDurationInSeconds_;
}

void KXFramerateSmoother::autoDetectInputFPS() {
    auto calc = meter();
    if (!calc) return;
    calc->reset();
    calc->notifyDelegateInSeconds(kDetectionInterval);
}

void KXFramerateSmoother::resetStream() {
    std::lock_guard lock(bufferLock_);
    waitingToReset_ = true;
    bufferArray_.clear();
    frameIndexArray_.clear();
}

// A rate within a tenth of the common one snaps to it and ends detection: 29.2 near 30 gives 1/30.
// Otherwise, as with 20 against 24, the measured rate is used and measuring goes on; a zero result
// leaves the duration alone.
void KXFramerateSmoother::FPSCalculatedToBe(double fps, double common) {
    if (fps != 0.0 && common != 0.0) {
        if (std::fabs(common - fps) <= 0.1 * common) {
            setInputFrameDurationInSeconds(1.0 / common);
            return;
        }
        setInputFrameDurationInSeconds(1.0 / fps);
    }
    autoDetectInputFPS();
}

std::deque<int64_t> KXFramerateSmoother::frameIndexes() {
    std::lock_guard lock(bufferLock_);
    return frameIndexArray_;
}
