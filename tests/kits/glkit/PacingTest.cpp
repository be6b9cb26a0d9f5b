// Frame throttle, frame-rate meter and smoother timing against a fake clock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "kits/glkit/FPSCalculator.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/foundation/Dispatch.h"

namespace {

// Time since start is cut into slots of 1/30 s, the rate in force before any setFPS call, and a
// frame is due once the clock stands in a later slot than the last recorded one. At 33 ms the
// position is 0.033 * 30 = 0.99, still slot 0; at 33.4 ms it is 1.002, slot 1.
TEST(FPSThrottlerTest, SlotsAndLastFrame) {
    auto clock = FakeClock::make();
    auto throttle = FPSThrottler::make(clock);
    EXPECT_FALSE(throttle->running());
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame()) << "not running";
    // With no frame recorded the elapsed time is hugely negative, so code that compares it with a
    // minimum wait must ask isItTimeForAnotherFrame instead.
    EXPECT_LT(throttle->elapsedTimeSinceLastFrame(), -1e15) << "no frame recorded";

    throttle->start();
    EXPECT_TRUE(throttle->isItTimeForAnotherFrame());
    throttle->lastFrameOccurredNow();
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame());
    clock->advance(0.033);
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame()) << "still slot 0 at 33 ms";
    clock->advance(0.0004);
    EXPECT_TRUE(throttle->isItTimeForAnotherFrame()) << "slot 1 from 33.3 ms";
    throttle->lastFrameOccurredNow();
    // Elapsed time counts from the start of the booked slot, not from the moment of the call. It
    // is therefore about 0.07 ms here rather than 0, and lateness does not build up from frame to
    // frame.
    EXPECT_NEAR(throttle->elapsedTimeSinceLastFrame(), 0.0334 - 1.0 / 30, 1e-9);

    throttle->setFPS(30.0);
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame()) << "an equal rate keeps the last frame";
    throttle->setFPS(60.0);
    // The clock has not moved since the last frame, so only dropping that record can make a frame
    // due.
    EXPECT_TRUE(throttle->isItTimeForAnotherFrame()) << "a new rate forgets it";

    throttle->stop();
    throttle->setFPS(25.0);
    EXPECT_FALSE(throttle->running()) << "setFPS does not start a stopped throttle";
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame());
}

TEST(FPSThrottlerTest, UnthrottledIsAlwaysDue) {
    auto clock = FakeClock::make();
    auto throttle = FPSThrottler::make(clock);
    // Rate 0 means no throttling: a frame is due again right after one was recorded, even though
    // the clock stands still.
    throttle->setFPS(0.0);
    throttle->start();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(throttle->isItTimeForAnotherFrame());
        throttle->lastFrameOccurredNow();
    }
}

TEST(FPSThrottlerTest, RatesThatAreNotFiniteOrAreNegativeKeepTheOldOne) {
    auto clock = FakeClock::make();
    auto throttle = FPSThrottler::make(clock);
    throttle->start();
    throttle->lastFrameOccurredNow();
    const double inf = std::numeric_limits<double>::infinity();
    // The clock stays put through the loop, so a rejected value that also cleared the last frame
    // would show up as a frame being due. The tiny -1e-9 checks that a negative rate is not taken
    // for the unthrottled 0.
    for (double bad : {std::nan(""), inf, -inf, -30.0, -1e-9}) {
        throttle->setFPS(bad);
        EXPECT_EQ(throttle->fps(), 30.0) << bad;
        EXPECT_FALSE(throttle->isItTimeForAnotherFrame()) << bad << " keeps the last frame";
    }
    // Landing 0.1 ms into slot 1 shows that the slot grid still has its old origin and its old
    // 1/30 s width.
    clock->advance(1.0 / 30 + 1e-4);
    throttle->lastFrameOccurredNow();
    EXPECT_NEAR(throttle->elapsedTimeSinceLastFrame(), 1e-4, 1e-9);

    // The largest rates still pace without casting a slot past 64 bits.
    throttle->setFPS(1e300);
    // One second at this rate is position 1e300, while a signed 64-bit integer ends near 9.2e18.
    clock->advance(1.0);
    EXPECT_TRUE(throttle->isItTimeForAnotherFrame());
    throttle->lastFrameOccurredNow();
}

// The tolerance is a fraction of a slot, added to the position before it is rounded down. At p =
// 4.9, 4.9 + 0.12 = 5.02 falls in slot 5, while plain 4.9 is still slot 4. The frame must be
// recorded with the same tolerance: booked as slot 4, it would let slot 5 come due a second time
// at p = 5.5.
TEST(FPSThrottlerTest, ToleranceBooksTheComingSlot) {
    auto clock = FakeClock::make();
    auto throttle = FPSThrottler::make(clock);
    throttle->start();
    const double frame = 1.0 / 30;
    clock->advance(4.5 * frame);
    throttle->lastFrameOccurredNowWithTolerance(0.12);  // slot 4
    clock->advance(0.4 * frame);                        // p = 4.9
    EXPECT_TRUE(throttle->isItTimeForAnotherFrameWithTolerance(0.12));
    EXPECT_FALSE(throttle->isItTimeForAnotherFrame());
    throttle->lastFrameOccurredNowWithTolerance(0.12);  // booked to slot 5
    clock->advance(0.6 * frame);                        // p = 5.5
    EXPECT_FALSE(throttle->isItTimeForAnotherFrameWithTolerance(0.12));
}

class MeterTest : public ::testing::Test, public FPSCalculatorDelegate {
protected:
    void FPSCalculatedToBe(double fps, double common) override {
        reports.push_back({fps, common});
        // The flag only ever goes from true to false, so one report off the main thread fails the
        // check at the end of the test.
        onMain = onMain && dispatch::isMainThread();
    }
    // The clock moves before each frame, so n frames on a new meter span n - 1 intervals, and the
    // last frame arrives at the clock's present time.
    void feed(const Ref<FPSCalculator>& meter, int frames, double interval) {
        for (int i = 0; i < frames; ++i) {
            clock->advance(interval);
            meter->frameReceived();
        }
    }
    Ref<FakeClock> clock = FakeClock::make();
    std::vector<std::pair<double, double>> reports;
    bool onMain = true;
};

// The fixture is the delegate; hand it out without ownership.
Ref<FPSCalculatorDelegate> unowned(FPSCalculatorDelegate* d) {
    // The empty deleter keeps the fixture from being destroyed by a reference count, as gtest owns
    // it. The returned reference must not be used after the test ends.
    return Ref<FPSCalculatorDelegate>(d, [](auto*) {});
}

TEST_F(MeterTest, MeasuresAndSnaps) {
    const struct {
        double interval, fps, common;
    } cases[] = {{0.040, 25.0, 25.0}, {0.0334, 29.94, 30.0}, {1.0 / 59.94, 59.94, 60.0}, {0.5, 2.0, 2.0}};
    for (const auto& tc : cases) {
        auto meter = FPSCalculator::make(clock);
        EXPECT_EQ(meter->calculateFPS(), 0.0);
        // An unmeasured rate of 0 still snaps to the lowest table entry, 1, so this result alone
        // does not tell whether anything was measured.
        EXPECT_EQ(meter->calculateNearestCommonFPS(), 1.0);
        feed(meter, 1, tc.interval);
        EXPECT_EQ(meter->calculateFPS(), 0.0) << "one frame is no interval";
        // 21 arrivals now make 20 intervals; at 0.040 s that is 20 / 0.8 = 25.
        feed(meter, 20, tc.interval);
        EXPECT_NEAR(meter->calculateFPS(), tc.fps, 0.01);
        EXPECT_EQ(meter->calculateNearestCommonFPS(), tc.common);
    }
}

TEST_F(MeterTest, KeepsTheLastHundredArrivals) {
    auto meter = FPSCalculator::make(clock);
    feed(meter, 50, 0.1);
    // The first 50 arrivals are pushed out. Were they still counted, 149 intervals over 8.9 s
    // would read about 16.7 instead of 25.
    feed(meter, 100, 0.04);
    EXPECT_EQ(meter->dateCount(), 100u);
    EXPECT_NEAR(meter->calculateFPS(), 25.0, 1e-6) << "only the last 99 intervals count";
    meter->reset();
    EXPECT_EQ(meter->dateCount(), 0u);
}

TEST_F(MeterTest, CommonRateTable) {
    // Ties go to the lower rate: 11 lies midway between 10 and 12 and gives 10, and 27.5 gives 25.
    // Values beyond the table take its end entries, 1 or 120, while NaN gives 0, which is no table
    // rate.
    const std::pair<double, double> cases[] = {{11, 10},     {11.5, 12}, {1000, 120}, {27.5, 25},       {55, 50},
                                               {23.976, 24}, {0, 1},     {-5, 1},     {std::nan(""), 0}};
    for (auto [fps, common] : cases) EXPECT_EQ(FPSCalculator::nearestCommonFPSForFPS(fps), common) << fps;
    EXPECT_EQ(FPSCalculator::numbersForCommonFPSValues().size(), 16u);
}

TEST_F(MeterTest, OneShotReportAfterTheDelay) {
    auto meter = FPSCalculator::make(clock);
    auto self = unowned(this);  // kept for the test: the meter holds it weakly
    meter->setDelegate(self);
    meter->notifyDelegateInSeconds(2.0);
    // 1.875 and 0.125 are exact binary fractions that add up to exactly 2, so the boundary check
    // does not hang on rounding.
    feed(meter, 1, 1.875);
    EXPECT_TRUE(reports.empty());
    feed(meter, 1, 0.125);
    ASSERT_EQ(reports.size(), 1u) << "the first frame at 2 s reports";
    feed(meter, 5, 0.5);
    EXPECT_EQ(reports.size(), 1u) << "once per arming";

    // A delay of zero or less cancels the pending report: three seconds of frames then pass
    // without one.
    for (double disarm : {0.0, -1.0}) {
        meter->notifyDelegateInSeconds(1.0);
        meter->notifyDelegateInSeconds(disarm);
        feed(meter, 3, 1.0);
        EXPECT_EQ(reports.size(), 1u) << disarm;
    }
    EXPECT_TRUE(onMain);
}

TEST_F(MeterTest, BackgroundReportReachesTheMainThreadOrNobody) {
    struct Listener : FPSCalculatorDelegate {
        std::atomic<int> calls{0};
        std::atomic<bool> onMain{false};
        void FPSCalculatedToBe(double, double) override {
            onMain = dispatch::isMainThread();
            ++calls;
        }
    };
    for (bool releaseFirst : {false, true}) {
        auto listener = std::make_shared<Listener>();
        auto meter = FPSCalculator::make(clock);
        meter->setDelegate(listener);
        meter->notifyDelegateInSeconds(0.5);
        clock->advance(1.0);
        std::thread([&] { meter->frameReceived(); }).join();
        EXPECT_EQ(listener->calls, 0) << "queued, not called on the background thread";
        // A weak reference lets the test see whether the meter or the queued report keeps the
        // listener alive once its owner has let go.
        std::weak_ptr<Listener> weak = listener;
        if (releaseFirst) listener.reset();
        // The queued report runs here, on the test's own thread. A listener released before this
        // point is simply not called.
        dispatch::drainMainQueue();
        if (releaseFirst) {
            EXPECT_TRUE(weak.expired());
        } else {
            EXPECT_EQ(listener->calls, 1);
            EXPECT_TRUE(listener->onMain);
        }
    }
}

}  // namespace
