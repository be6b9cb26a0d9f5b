/*
 * Queues blocks and timers for one thread and runs them there, one at a time. Other threads reach
 * a loop through perform, stop and the timer calls, which change shared state under lock_ and then
 * wake the waiting thread. For the main thread, blocks and waiting are handed to the dispatch
 * queue, while timers_ still holds the timers. When another thread exits, its holder closes the
 * loop, so a reference kept elsewhere stays usable but takes no more work.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

// The run loop of a thread other than the main one; it ends with the thread.
struct RunLoopThreadHolder {
    Ref<RunLoop> loop;
    ~RunLoopThreadHolder() {
        if (loop) loop->threadEnded();
    }
};

namespace {
thread_local RunLoopThreadHolder threadLoop;

// A wait without an end (about thirty years), kept far from the clock's range limits.
constexpr std::chrono::hours kForever(24 * 365 * 30);
}  // namespace

RunLoop::RunLoop(bool isMain, std::thread::id owner) : isMain_(isMain), owner_(owner) {}

Ref<RunLoop> RunLoop::main() {
    // Allocated and never freed, so the main loop can still be reached while static objects are
    // destroyed at exit.
    static auto* loop = new Ref<RunLoop>(makeObject<RunLoop>(true, std::thread::id()));
    return *loop;
}

Ref<RunLoop> RunLoop::current() {
    if (dispatch::isMainThread()) return main();
    if (!threadLoop.loop) threadLoop.loop = makeObject<RunLoop>(false, std::this_thread::get_id());
    return threadLoop.loop;
}

bool RunLoop::isCurrent() const { return isMain_ ? dispatch::isMainThread() : owner_ == std::this_thread::get_id(); }

void RunLoop::perform(Block block) {
    if (!block) return;
    if (isMain_) {
        dispatch::main()->async(std::move(block));
        return;
    }
    {
        std::lock_guard guard(lock_);
        if (ended_) return;  // the thread is gone; nothing would ever run it
        blocks_.push_back(std::move(block));
    }
    wake_.notify_all();
}

void RunLoop::run() { runUntilTime(Clock::now() + kForever); }

void RunLoop::runUntil(double seconds) {
    Clock::duration span = Clock::duration::zero();
    // Zero, negative and NaN give an empty span. The cap keeps the cast in range: 1e9 seconds is
    // 1e18 nanoseconds, below the 64-bit limit of about 9.2e18.
    if (seconds > 0)
        span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, 1e9)));
    runUntilTime(Clock::now() + span);
}

void RunLoop::stop() {
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void RunLoop::runUntilTime(Clock::time_point deadline) {
    if (!isCurrent()) {
        KXLog("err: a run loop runs only on its own thread");
        return;
    }
    // Reading the request also clears it, so one stop ends one run.
    auto consumeStop = [this] {
        std::lock_guard guard(lock_);
        return std::exchange(stopRequested_, false);
    };
    if (isMain_) {
        // The main loop is the main queue; its timers arrive there as blocks.
        double seconds = std::chrono::duration<double>(deadline - Clock::now()).count();
        dispatch::runMainQueueUntil(consumeStop, seconds);
        return;
    }
    std::unique_lock lock(lock_);
    for (;;) {
        if (std::exchange(stopRequested_, false)) return;
        Clock::time_point now = Clock::now();
        Ref<Timer> due;
        Clock::time_point wakeAt = deadline;
        // Picks the earliest timer already due and the nearest future wake-up. With now 100,
        // deadline 120 and timers at 95, 90 and 130, due is the one at 90 and wakeAt stays 120.
        for (const auto& timer : timers_) {
            Clock::time_point at = timer->deadline();
            if (at <= now && (!due || at < due->deadline())) due = timer;
            if (at > now) wakeAt = std::min(wakeAt, at);
        }
        if (due) {
            // The callback may call perform or stop, which take lock_, and the mutex is not
            // recursive.
            lock.unlock();
            due->fireIfDue(now);
            due.reset();
            lock.lock();
            continue;
        }
        if (!blocks_.empty()) {
            Block block = std::move(blocks_.front());
            blocks_.pop_front();
            lock.unlock();
            block();
            // Destroys the captures while unlocked, since their destructors may call back into
            // this loop.
            block = nullptr;
            lock.lock();
            continue;
        }
        // Tested after timers and blocks, so runUntil(0) still runs work that is ready.
        if (now >= deadline) return;
        wake_.wait_until(lock, wakeAt);
    }
}

void RunLoop::addTimer(const Ref<Timer>& timer) {
    {
        std::lock_guard guard(lock_);
        if (ended_) {
            timer->valid_.store(false, std::memory_order_release);
            return;
        }
        timers_.push_back(timer);
    }
    if (isMain_)
        timer->armOnMain();
    else
        wake_.notify_all();
}

void RunLoop::removeTimer(const Timer* timer) {
    Ref<Timer> removed;  // released outside the lock: its callback may own anything
    // Declared after removed, so it unlocks before that reference is released.
    std::lock_guard guard(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Ref<Timer>& t) { return t.get() == timer; });
    if (it == timers_.end()) return;
    removed = std::move(*it);
    timers_.erase(it);
}

void RunLoop::threadEnded() {
    std::deque<Block> blocks;
    std::vector<Ref<Timer>> timers;
    {
        std::lock_guard guard(lock_);
        // Set in the same locked step as the swaps, so nothing can be queued afterwards and left
        // behind.
        ended_ = true;
        blocks.swap(blocks_);
        timers.swap(timers_);
    }
    for (const auto& timer : timers) timer->invalidate();
}
