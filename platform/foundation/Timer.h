#pragma once
// Timers on a run loop. A scheduled timer is held by its run loop until it is invalidated (a
// one-shot timer invalidates itself after firing), so the caller may drop the returned Ref.
// Timers on the main run loop fire on the main thread through the main queue; timers on
// another run loop fire on that loop's thread while it runs.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

class Timer : public Object {
public:
    using Callback = std::function<void(Timer&)>;

    // Fires fn after interval seconds (then every interval when repeats) on runLoop
    // (nullptr: the calling thread's run loop). Repeating intervals below 0.1 ms are raised to it.
    static Ref<Timer> scheduledTimer(double interval, bool repeats, Callback fn, const Ref<RunLoop>& runLoop = nullptr);

    // As above with the target held weakly: fn(target) or fn(target, timer) runs while the
    // target lives; once it is gone the timer invalidates itself instead of firing.
    template <class T, class F>
    requires(std::is_invocable_v<F&, T&, Timer&> || std::is_invocable_v<F&, T&>) static Ref<Timer> scheduledTimer(
        double interval, bool repeats, WeakRef<T> target, F fn, const Ref<RunLoop>& runLoop = nullptr) {
        return schedule(
            interval, repeats,
            [target = std::move(target), fn = std::move(fn)](Timer& timer) mutable {
                Ref<T> strong = target.lock();
                if (!strong) return false;
                if constexpr (std::is_invocable_v<F&, T&, Timer&>)
                    fn(*strong, timer);
                else
                    fn(*strong);
                return true;
            },
            runLoop);
    }

    // Stops the timer and releases its callback. Any thread; a call already under way on the
    // loop's thread runs to its end.
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // When the timer fires next (the last fire date once it is invalid).
    Value::Date fireDate() const;

private:
    friend class RunLoop;
    friend struct ::ObjectFactory;
    using Clock = std::chrono::steady_clock;
    using Fire = std::function<bool(Timer&)>;  // false: the target is gone

    Timer(double interval, bool repeats, Fire fire);
    static Ref<Timer> schedule(double interval, bool repeats, Fire fire, const Ref<RunLoop>& runLoop);
    Clock::time_point deadline() const;
    // Fires on the loop's thread when due; answers whether the timer stays scheduled.
    bool fireIfDue(Clock::time_point now);
    void armOnMain();

    const double interval_;
    const bool repeats_;
    std::atomic<bool> valid_{true};
    mutable std::mutex lock_;
    Clock::time_point deadline_;
    std::shared_ptr<Fire> fire_;  // released at invalidation; a running call keeps its copy
    WeakRef<RunLoop> runLoop_;
};
