/*
 * Exercises run loops and timers across threads, with LoopThread supplying a loop on a worker and
 * the test thread serving as the main loop. Callbacks report through atomics while the test thread
 * polls them with waitFor, which runs the main queue meanwhile, so timers on the main loop can
 * fire during the wait. The plain vectors need no lock because they are read after a join or
 * filled on the reading thread. Each case ends by draining the main queue, so that blocks left
 * there do not run in a later case with references to dead locals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {
constexpr double kWait = 5.0;

// Gives up after kWait seconds, so a callback that never comes fails the case instead of hanging
// it.
bool waitFor(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, kWait); }

// A thread that runs its run loop until told to stop.
class LoopThread {
public:
    // Returns only once the new thread has handed over its loop. id_ is written before set_value
    // and read after future.get(), so that pair orders the accesses and id_ needs no atomic.
    LoopThread() {
        std::promise<Ref<RunLoop>> ready;
        auto future = ready.get_future();
        thread_ = std::thread([this, ready = std::move(ready)]() mutable {
            id_ = std::this_thread::get_id();
            ready.set_value(RunLoop::current());
            while (!done_) RunLoop::current()->run();
        });
        loop_ = future.get();
    }
    ~LoopThread() { finish(); }
    // done_ must be set before stop(): the thread tests it as soon as run() returns and would
    // otherwise enter run() again. A stop that lands between that test and run() is not lost,
    // because the loop keeps it for the next run. A second call finds the thread already joined
    // and does nothing, so a case may finish early and leave the destructor to call again.
    void finish() {
        if (!thread_.joinable()) return;
        done_ = true;
        loop_->stop();
        thread_.join();
    }
    const Ref<RunLoop>& loop() const { return loop_; }
    std::thread::id id() const { return id_; }

private:
    std::atomic<bool> done_{false};
    std::thread::id id_;
    std::thread thread_;
    Ref<RunLoop> loop_;
};

// A timer target whose lifetime the case controls. calls is atomic because the loop thread raises
// it while the test thread polls it.
class Target : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Target> make() { return makeObject<Target>(); }
    std::atomic<int> calls{0};

protected:
    Target() = default;
};

class RunLoopTest : public ::testing::Test {
protected:
    void TearDown() override { dispatch::drainMainQueue(); }
};

TEST_F(RunLoopTest, BlocksRunInOrderOnTheLoopThread) {
    LoopThread t;
    EXPECT_FALSE(t.loop()->isMain());
    EXPECT_FALSE(t.loop()->isCurrent());
    std::vector<int> order;
    std::atomic<bool> onLoop{true}, done{false};
    for (int i = 0; i < 100; ++i)
        t.loop()->perform([&, i] {
            onLoop = onLoop && t.loop()->isCurrent() && RunLoop::current() == t.loop();
            order.push_back(i);
            if (i == 99) done = true;
        });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    // The join makes order readable here without a lock; until then it belongs to the loop thread.
    t.finish();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onLoop);
}

TEST_F(RunLoopTest, StopEndsTheRunAndIsKeptUntilTheNextOne) {
    std::atomic<int> phase{0};
    // The worker uses its own loop, and phase tells which of the three runs returned. The first
    // run consumes the early stop, so the second needs its time limit to end and the third needs
    // the stop queued as a block.
    std::thread worker([&] {
        auto loop = RunLoop::current();
        loop->stop();
        loop->run();  // returns at once: the stop came first
        phase = 1;
        loop->runUntil(0.01);  // bounded without a stop
        phase = 2;
        loop->perform([&] { loop->stop(); });
        loop->run();
        phase = 3;
    });
    worker.join();
    EXPECT_EQ(phase.load(), 3);

    logging::Capture capture;
    LoopThread t;
    t.loop()->run();  // not its thread: refused
    EXPECT_TRUE(capture.contains("err: a run loop runs only on its own thread"));
}

TEST_F(RunLoopTest, TimersFireOnTheirLoopThread) {
    struct Case {
        const char* name;
        bool mainLoop;
    };
    for (Case c : {Case{"thread loop", false}, Case{"main loop", true}}) {
        SCOPED_TRACE(c.name);
        LoopThread t;
        Ref<RunLoop> loop = c.mainLoop ? RunLoop::main() : t.loop();
        // waitFor runs the main queue on the test thread, so that is where main loop timers must
        // fire.
        const std::thread::id expected = c.mainLoop ? std::this_thread::get_id() : t.id();

        std::atomic<int> once{0}, repeated{0};
        std::atomic<bool> rightThread{true};
        // Taken before scheduling, so the measured delay can't come out shorter than the timer's
        // own because of a late start.
        const auto start = std::chrono::steady_clock::now();
        std::atomic<double> firstAfter{-1};
        auto oneShot = Timer::scheduledTimer(
            0.02, false,
            [&](Timer&) {
                firstAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                rightThread = rightThread && std::this_thread::get_id() == expected;
                ++once;
            },
            loop);
        // The repeating timer is not kept by the test: its run loop holds it.
        Timer::scheduledTimer(
            0.005, true,
            [&](Timer& timer) {
                rightThread = rightThread && std::this_thread::get_id() == expected;
                if (++repeated == 3) timer.invalidate();
            },
            loop);
        ASSERT_TRUE(waitFor([&] { return once == 1 && repeated == 3; }));
        EXPECT_GE(firstAfter.load(), 0.02);
        EXPECT_FALSE(oneShot->isValid());
        // Nothing more fires once both are done.
        std::atomic<bool> flushed{false};
        // 0.03 s spans six periods of the 0.005 s timer, time enough for a fourth fire to show if
        // invalidate() had not held.
        Timer::scheduledTimer(
            0.03, false, [&](Timer&) { flushed = true; }, loop);
        ASSERT_TRUE(waitFor([&] { return flushed.load(); }));
        EXPECT_EQ(once.load(), 1);
        EXPECT_EQ(repeated.load(), 3);
        EXPECT_TRUE(rightThread);
    }
}

TEST_F(RunLoopTest, InvalidateFromAnotherThreadStopsTheTimer) {
    LoopThread t;
    std::atomic<int> fired{0};
    auto timer = Timer::scheduledTimer(
        0.002, true, [&](Timer&) { ++fired; }, t.loop());
    ASSERT_TRUE(waitFor([&] { return fired >= 2; }));
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    // A block queued after the invalidation runs after any fire already under way.
    std::atomic<int> atFlush{-1};
    t.loop()->perform([&] { atFlush = fired.load(); });
    ASSERT_TRUE(waitFor([&] { return atFlush >= 0; }));
    std::atomic<bool> later{false};
    Timer::scheduledTimer(
        0.02, false, [&](Timer&) { later = true; }, t.loop());
    ASSERT_TRUE(waitFor([&] { return later.load(); }));
    // The 0.02 s timer waited for ten periods of 0.002 s, so a timer still alive would have raised
    // fired above the count taken at the flush.
    EXPECT_EQ(fired.load(), atFlush.load());
}

TEST_F(RunLoopTest, TimerHoldsItsTargetWeakly) {
    LoopThread t;
    auto target = Target::make();
    WeakRef<Target> watch = target;
    auto timer = Timer::scheduledTimer(
        0.002, true, target->weakSelf<Target>(), [](Target& tg, Timer&) { ++tg.calls; }, t.loop());
    ASSERT_TRUE(waitFor([&] { return target->calls >= 2; }));
    target.reset();
    // Polled rather than checked once, since a fire under way on the loop thread may still be
    // using the target.
    EXPECT_TRUE(waitFor([&] { return watch.expired(); }));    // the scheduled timer does not keep it
    ASSERT_TRUE(waitFor([&] { return !timer->isValid(); }));  // and it stops itself

    // A one-shot whose target is already gone never calls.
    std::atomic<bool> called{false};
    auto gone = Target::make();
    WeakRef<Target> goneWeak = gone;
    gone.reset();
    // The target is gone before the timer is even scheduled. Waiting for the timer to become
    // invalid shows that it was dealt with, so called is not merely read too early.
    auto shot = Timer::scheduledTimer(
        0.001, false, goneWeak, [&](Target&) { called = true; }, t.loop());
    ASSERT_TRUE(waitFor([&] { return !shot->isValid(); }));
    EXPECT_FALSE(called);
}

TEST_F(RunLoopTest, MainLoopPerformAndRunAreTheMainQueue) {
    auto loop = RunLoop::main();
    EXPECT_TRUE(loop->isMain());
    EXPECT_TRUE(loop->isCurrent());
    EXPECT_EQ(RunLoop::current(), loop);
    std::vector<int> order;
    // Joining first guarantees that all three blocks are queued before run() starts. The stop
    // comes third, so run() returns after 1 and 2 have been pushed on this thread.
    std::thread([&] {
        loop->perform([&] { order.push_back(1); });
        loop->perform([&] { order.push_back(2); });
        loop->perform([&] { loop->stop(); });
    }).join();
    loop->run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop->runUntil(0.01);  // bounded, nothing queued
}

TEST_F(RunLoopTest, FireDateAndEndOfThread) {
    const double before = Value::Date::now().secondsSinceReferenceDate;
    auto timer = Timer::scheduledTimer(
        100, false, [](Timer&) {}, RunLoop::main());
    const double fire = timer->fireDate().secondsSinceReferenceDate;
    // The fire date is absolute: the time of scheduling plus 100 s, with 0.1 s of slack at both
    // ends.
    EXPECT_GE(fire, before + 99.9);
    EXPECT_LE(fire, Value::Date::now().secondsSinceReferenceDate + 100.1);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 100);
    EXPECT_FALSE(timer->repeats());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    // Without a callback there is no timer at all, unlike the ended loop below, which returns one
    // that is already invalid.
    EXPECT_EQ(Timer::scheduledTimer(1, false, nullptr, RunLoop::main()), nullptr);

    // A thread that ends drops its loop's timers and blocks.
    Ref<Timer> orphan;
    Ref<RunLoop> loop;
    std::thread([&] {
        loop = RunLoop::current();
        // No loop is passed, so the timer goes to the calling thread's loop and ends with that
        // thread, although orphan still holds a reference.
        orphan = Timer::scheduledTimer(100, true, [](Timer&) {});
    }).join();
    EXPECT_FALSE(orphan->isValid());
    bool ran = false;
    loop->perform([&] { ran = true; });
    EXPECT_FALSE(Timer::scheduledTimer(
                     0.001, false, [&](Timer&) { ran = true; }, loop)
                     ->isValid());
    EXPECT_FALSE(ran);
}
}  // namespace
