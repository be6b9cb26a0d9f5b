#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Timer.h"

namespace {
bool waitFor(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 5.0); }

class Target : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Target> make() { return makeObject<Target>(); }

    void tick() {
        std::thread::id me = std::this_thread::get_id();
        std::thread::id none;
        if (!threadSeen.compare_exchange_strong(none, me) && none != me) severalThreads = true;
        inCall = true;
        if (onCall) onCall(*this);
        inCall = false;
        ++calls;
    }

    std::atomic<int> calls{0};
    std::atomic<bool> inCall{false};
    std::atomic<bool> severalThreads{false};
    std::atomic<std::thread::id> threadSeen{};
    std::function<void(Target&)> onCall;  // set before start
    Ref<KXThreadLoop> ownedLoop;          // set before start; dropped by a call

protected:
    Target() = default;
};

Ref<KXThreadLoop> loopFor(const Ref<Target>& target, double interval) {
    return KXThreadLoop::initWithTimeInterval(interval, target->weakSelf<Target>(), [](Target& t) { t.tick(); });
}

TEST(KXThreadLoop, CallsOncePerIntervalOnItsThreadAndStopWaitsForTheCall) {
    auto target = Target::make();
    target->onCall = [](Target& t) {
        if (t.calls >= 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a slow call
    };
    auto loop = loopFor(target, 0.002);
    EXPECT_EQ(loop->runLoop(), nullptr);
    loop->start();
    ASSERT_NE(loop->runLoop(), nullptr);
    ASSERT_TRUE(waitFor([&] { return target->calls >= 3; }));
    ASSERT_TRUE(waitFor([&] { return target->inCall.load(); }));
    loop->stopAndWaitUntilDone();
    EXPECT_FALSE(target->inCall);  // the call under way had finished
    EXPECT_EQ(loop->runLoop(), nullptr);
    EXPECT_NE(target->threadSeen.load(), std::this_thread::get_id());
    EXPECT_FALSE(target->severalThreads);
    const int atStop = target->calls;
    loop->stopAndWaitUntilDone();             // again: nothing to wait for
    EXPECT_EQ(target->calls.load(), atStop);  // the thread is gone, so this holds for good
}

TEST(KXThreadLoop, EndsWithoutDeadlock) {
    struct Case {
        const char* name;
        std::function<void(Target&, const Ref<KXThreadLoop>&)> onThirdCall;
        bool dropTarget;
    };
    const std::vector<Case> cases = {
        {"stop from the callback", [](Target&, const Ref<KXThreadLoop>& l) { l->stop(); }, false},
        {"stopAndWaitUntilDone from the callback",
         [](Target&, const Ref<KXThreadLoop>& l) { l->stopAndWaitUntilDone(); }, false},
        {"target released", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = Target::make();
        WeakRef<Target> weakTarget = target;
        auto loop = loopFor(target, 0.002);
        WeakRef<KXThreadLoop> weakLoop = loop;
        auto onThird = c.onThirdCall;
        target->onCall = [onThird, weakLoop](Target& t) {
            if (t.calls == 2 && onThird)
                if (auto l = weakLoop.lock()) onThird(t, l);
        };
        loop->start();
        ASSERT_TRUE(waitFor([&] { return target->calls >= 3; }));
        if (c.dropTarget) target.reset();
        EXPECT_TRUE(waitFor([&] { return loop->runLoop() == nullptr; }));  // the thread ended
        if (c.dropTarget) {
            EXPECT_TRUE(waitFor([&] { return weakTarget.expired(); }));
        } else {
            EXPECT_EQ(target->calls.load(), 3);  // none after the stopping call
        }
        loop->stopAndWaitUntilDone();
    }
}

TEST(KXThreadLoop, RunLoopOnlyThreadTakesBlocksAndRestarts) {
    auto loop = KXThreadLoop::initWithTimeInterval(0);
    EXPECT_FALSE(loop->perform([] {}));  // not started
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        loop->start();
        Ref<RunLoop> runLoop = loop->runLoop();
        ASSERT_NE(runLoop, nullptr);
        std::mutex m;
        std::vector<int> order;
        std::atomic<bool> offMain{true}, timerFired{false};
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(loop->perform([&, i] {
                offMain = offMain && !dispatch::isMainThread() && RunLoop::current() == runLoop;
                std::lock_guard guard(m);
                order.push_back(i);
            }));
        Timer::scheduledTimer(
            0.002, false, [&](Timer&) { timerFired = true; }, runLoop);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard guard(m);
            return order.size() == 20 && timerFired;
        }));
        for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
        EXPECT_TRUE(offMain);
        loop->stopAndWaitUntilDone();
        EXPECT_EQ(loop->runLoop(), nullptr);
        EXPECT_FALSE(loop->perform([] {}));
    }
}

TEST(KXThreadLoop, SetIntervalTakesEffectWhileRunning) {
    auto target = Target::make();
    auto loop = loopFor(target, 1000);
    loop->start();
    loop->setInterval(0.002);
    EXPECT_DOUBLE_EQ(loop->interval(), 0.002);
    EXPECT_TRUE(waitFor([&] { return target->calls >= 3; }));
    loop->setInterval(-1);  // bad input: the shortest interval, not a crash
    EXPECT_DOUBLE_EQ(loop->interval(), 0);
    const int before = target->calls;
    EXPECT_TRUE(waitFor([&] { return target->calls >= before + 3; }));
}

TEST(KXThreadLoop, LastReferenceDroppedStopsTheThread) {
    // Dropped by another thread: the teardown stops and joins.
    auto target = Target::make();
    auto loop = loopFor(target, 0.002);
    loop->start();
    ASSERT_TRUE(waitFor([&] { return target->calls >= 2; }));
    Ref<RunLoop> runLoop = loop->runLoop();
    loop.reset();
    EXPECT_FALSE(target->inCall);
    // The thread has ended: its run loop takes no more timers.
    EXPECT_FALSE(Timer::scheduledTimer(
                     1, false, [](Timer&) {}, runLoop)
                     ->isValid());

    // Dropped on its own thread, from inside the call: no self-join.
    auto owner = Target::make();
    WeakRef<KXThreadLoop> weakLoop;
    std::atomic<bool> armed{false};
    owner->onCall = [&armed](Target& t) {
        if (armed.exchange(false)) t.ownedLoop.reset();
    };
    {
        auto own = loopFor(owner, 0.002);
        owner->ownedLoop = own;
        weakLoop = own;
        own->start();
    }
    armed = true;  // the owner now holds the only reference
    EXPECT_TRUE(waitFor([&] { return weakLoop.expired(); }));
}
}  // namespace
