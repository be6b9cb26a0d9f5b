/*
 * Keeps a sliding window of arrival times and derives the rate from their mean gap. Each frame
 * also checks whether an armed report is due. dateLock_ guards the times and propLock_ the report
 * and delegate; they are taken one after the other, never nested.
 */
#include "kits/glkit/FPSCalculator.h"

#include <cmath>

#include "platform/foundation/Dispatch.h"

Ref<FPSCalculator> FPSCalculator::make(const Ref<KXGLKitClock>& clock) {
    return makeObject<FPSCalculator>(KXGLKitClock::orSystem(clock));
}

void FPSCalculator::frameReceived() {
    const double now = clock_->now();
    {
        std::unique_lock lock(dateLock_);
        dateArray_.push_back(now);
        while (dateArray_.size() > kMaxDates) dateArray_.pop_front();
    }
    Ref<FPSCalculatorDelegate> delegate;
    {
        std::lock_guard lock(propLock_);
        if (delegateCallbackTime_ && now >= *delegateCallbackTime_) {
            // Disarmed under the lock, so of several threads delivering frames only one reports.
            // The report is used up even if the delegate is gone.
            delegateCallbackTime_.reset();
            delegate = delegate_.lock();
        }
    }
    if (!delegate) return;
    const double fps = calculateFPS();
    const double common = nearestCommonFPSForFPS(fps);
    if (dispatch::isMainThread()) {
        delegate->FPSCalculatedToBe(fps, common);
        return;
    }
    WeakRef<FPSCalculatorDelegate> weak = delegate;
    // Drops the strong reference, so a queued report does not keep the delegate alive.
    delegate.reset();
    dispatch::async(dispatch::main(), [weak, fps, common] {
        if (auto target = weak.lock()) target->FPSCalculatedToBe(fps, common);
    });
}

double FPSCalculator::calculateFPS() {
    std::shared_lock lock(dateLock_);
    if (dateArray_.size() < 2) return 0.0;
    double sum = 0.0;
    for (size_t i = 1; i < dateArray_.size(); ++i) sum += std::fabs(dateArray_[i] - dateArray_[i - 1]);
    // There is one gap fewer than arrivals: times 0, 0.04 and 0.08 give a mean of 0.04 and a rate
    // of 25. Identical times give a mean of 0 and a rate of 0.
    const double mean = sum / double(dateArray_.size() - 1);
    return mean != 0.0 ? 1.0 / mean : 0.0;
}

void FPSCalculator::reset() {
    std::unique_lock lock(dateLock_);
    dateArray_.clear();
}

size_t FPSCalculator::dateCount() {
    std::shared_lock lock(dateLock_);
    return dateArray_.size();
}

void FPSCalculator::setDelegate(const Ref<FPSCalculatorDelegate>& delegate) {
    std::lock_guard lock(propLock_);
    delegate_ = delegate;
}

void FPSCalculator::notifyDelegateInSeconds(double seconds) {
    std::lock_guard lock(propLock_);
    delegateCallbackTime_.reset();
    if (seconds > 0.0) delegateCallbackTime_ = clock_->now() + seconds;
}

const std::vector<double>& FPSCalculator::numbersForCommonFPSValues() {
    static const std::vector<double> values{1, 2, 2.5, 5, 7.5, 10, 12, 12.5, 24, 25, 30, 48, 50, 60, 100, 120};
    return values;
}

double FPSCalculator::nearestCommonFPSForFPS(double fps) {
    double best = 99999999.0;
    double result = 0.0;
    for (double entry : numbersForCommonFPSValues()) {
        const double distance = std::fabs(fps - entry);
        // The strict comparison keeps the earlier, lower entry on a tie: 49 gives 48, not 50. With
        // NaN it is never true, so the result stays 0.
        if (distance < best) {
            best = distance;
            result = entry;
        }
    }
    return result;
}
