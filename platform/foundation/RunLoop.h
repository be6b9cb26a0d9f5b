#pragma once
// A thread's loop of queued blocks and timers. The main run loop is the application's event
// loop: its blocks and timers go through the main dispatch queue, so whatever drains that
// queue runs them. Any other thread gets its own run loop from current(); it runs blocks and
// timers only while that thread is inside run() or runUntil(), and drops them when the
// thread ends.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class Timer;

class RunLoop : public Object {
public:
    using Block = std::function<void()>;

    // The calling thread's run loop (made on first use); main() on the main thread.
    static Ref<RunLoop> current();
    static Ref<RunLoop> main();

    // Queues block to run on the loop's thread, after the blocks queued before it.
    void perform(Block block);
    // Runs blocks and timers until stop(). Only on the loop's own thread.
    void run();
    // As run(), returning after at most seconds.
    void runUntil(double seconds);
    // Makes the innermost run()/runUntil() return after its current block or timer; when the
    // loop is not running, the next run returns at once.
    void stop();

    bool isMain() const { return isMain_; }
    bool isCurrent() const;

private:
    friend class Timer;
    friend struct ::ObjectFactory;
    friend struct RunLoopThreadHolder;
    using Clock = std::chrono::steady_clock;

    RunLoop(bool isMain, std::thread::id owner);
    void runUntilTime(Clock::time_point deadline);
    void addTimer(const Ref<Timer>& timer);
    void removeTimer(const Timer* timer);
    void threadEnded();

    const bool isMain_;
    const std::thread::id owner_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Block> blocks_;
    std::vector<Ref<Timer>> timers_;  // scheduled timers are held by their run loop until invalidated
    bool stopRequested_ = false;
    bool ended_ = false;
};
