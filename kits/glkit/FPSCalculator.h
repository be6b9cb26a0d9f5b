#pragma once
// Measures the rate at which frames arrive: the source calls frameReceived() per frame, and
// anyone may ask for the mean rate over the last 100 arrivals or the nearest common video
// rate. It can also report once, at the first frame after a chosen delay, to a delegate
// (held weakly, called on the main thread). Thread-safe.

#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "kits/glkit/FPSCalculatorDelegate.h"
#include "kits/glkit/KXGLKitClock.h"

class FPSCalculator : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxDates = 100;

    static Ref<FPSCalculator> make(const Ref<KXGLKitClock>& clock = nullptr);

    void frameReceived();
    // Frames per second over the recorded arrivals; 0 with fewer than two.
    double calculateFPS();
    double calculateNearestCommonFPS() { return nearestCommonFPSForFPS(calculateFPS()); }
    // Forgets the arrivals; an armed report and the delegate stay.
    void reset();
    void setDelegate(const Ref<FPSCalculatorDelegate>& delegate);
    // Arms a one-shot report for the first frame at least seconds from now; <= 0 disarms.
    void notifyDelegateInSeconds(double seconds);

    // The nearest of the common rates (ties to the lower one); 0 for NaN.
    static double nearestCommonFPSForFPS(double fps);
    static const std::vector<double>& numbersForCommonFPSValues();

    size_t dateCount();

protected:
    explicit FPSCalculator(Ref<KXGLKitClock> clock) : clock_(std::move(clock)) {}

private:
    Ref<KXGLKitClock> clock_;
    std::shared_mutex dateLock_;
    std::deque<double> dateArray_;
    std::mutex propLock_;
    std::optional<double> delegateCallbackTime_;
    WeakRef<FPSCalculatorDelegate> delegate_;
};
