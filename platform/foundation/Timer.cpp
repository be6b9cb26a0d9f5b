/*
 * Schedules callbacks on a run loop and fires them once their deadline has passed. Both factories
 * wrap the caller's function in a Fire that answers whether its target still lives and pass it to
 * schedule(), which sets the deadline and loop before the loop sees the timer. fireIfDue() runs
 * the callback with lock_ released, then invalidates the timer or moves its deadline on. lock_
 * guards deadline_ and fire_, while valid_ is atomic so that validity can be read without the
 * lock.
 */
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Dispatch.h"

namespace {
constexpr double kMinimumRepeatInterval = 0.0001;
// Seconds from 1970-01-01 to 2001-01-01, the reference date of Value::Date.
constexpr double kReferenceDateUnixTime = 978307200.0;
}  // namespace

Timer::Timer(double interval, bool repeats, Fire fire)
    : interval_(interval), repeats_(repeats), fire_(std::make_shared<Fire>(std::move(fire))) {}

Ref<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback fn, const Ref<RunLoop>& runLoop) {
    if (!fn) return nullptr;
    return schedule(
        interval, repeats,
        [fn = std::move(fn)](Timer& timer) {
            fn(timer);
            return true;
        },
        runLoop);
}

Ref<Timer> Timer::schedule(double interval, bool repeats, Fire fire, const Ref<RunLoop>& runLoop) {
    if (!(interval > 0)) interval = 0;  // also NaN
    // Capped so that the conversion to clock ticks fits: 1e9 seconds are 1e18 nanoseconds, below
    // the 9.2e18 that 64 bits hold.
    interval = std::min(interval, 1e9);
    // Keeps the step in fireIfDue() above zero, as it is a divisor there.
    if (repeats) interval = std::max(interval, kMinimumRepeatInterval);
    Ref<RunLoop> loop = runLoop ? runLoop : RunLoop::current();
    Ref<Timer> timer = makeObject<Timer>(interval, repeats, std::move(fire));
    timer->deadline_ =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    timer->runLoop_ = loop;
    loop->addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    // The exchange lets one caller through; a later call, or one racing on another thread, returns
    // here.
    if (!valid_.exchange(false, std::memory_order_acq_rel)) return;
    // Declared outside the locked block, so the callback's captures are destroyed after lock_ is
    // released and may use the timer themselves.
    std::shared_ptr<Fire> fire;
    {
        std::lock_guard guard(lock_);
        fire.swap(fire_);
    }
    if (Ref<RunLoop> loop = runLoop_.lock()) loop->removeTimer(this);
}

Timer::Clock::time_point Timer::deadline() const {
    std::lock_guard guard(lock_);
    return deadline_;
}

Value::Date Timer::fireDate() const {
    // The deadline is on the steady clock, so the time left is added to the wall clock: 5 s ahead
    // at Unix time 978307210 gives 15.
    double ahead = std::chrono::duration<double>(deadline() - Clock::now()).count();
    double unixNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return Value::Date{unixNow + ahead - kReferenceDateUnixTime};
}

bool Timer::fireIfDue(Clock::time_point now) {
    if (!isValid()) return false;
    std::shared_ptr<Fire> fire;
    {
        std::lock_guard guard(lock_);
        if (now < deadline_) return true;
        // This copy keeps the function alive if the callback invalidates its own timer.
        fire = fire_;
    }
    if (!fire) return false;
    bool targetAlive = (*fire)(*this);
    if (!targetAlive || !repeats_) {
        invalidate();
        return false;
    }
    if (!isValid()) return false;
    std::lock_guard guard(lock_);
    // Fires missed while the loop was busy are skipped; the timer keeps its phase.
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_));
    Clock::time_point after = Clock::now();
    // With a 1 s step and a deadline 2.5 s past, 2 whole steps plus 1 put the next one 0.5 s
    // ahead.
    deadline_ += step * (after > deadline_ ? (after - deadline_) / step + 1 : 1);
    return true;
}

void Timer::armOnMain() {
    double seconds = std::chrono::duration<double>(deadline() - Clock::now()).count();
    // The weak reference keeps a pending wait from holding the timer; waking early just arms
    // another wait.
    dispatch::after(seconds, dispatch::main(), [weak = weakSelf<Timer>()] {
        Ref<Timer> timer = weak.lock();
        if (timer && timer->fireIfDue(Clock::now())) timer->armOnMain();
    });
}
