// The frame-rate smoother against a fake clock: pass-through, filling, re-timing at other
// consumer rates, frame numbers, rate reports and resets.

#include <gtest/gtest.h>

#include <vector>

#include "FakeClock.h"
#include "kits/glkit/KXFramerateSmoother.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "platform/gl/Context.h"

namespace {

// Feeds one-pixel buffers to the smoother under a clock that the tests move by hand, and checks
// which buffer comes back at each moment. The fixture notes every buffer it hands out in made, so
// made.back() is the newest input and indexOf turns an output into its arrival number. The buffers
// come from the global pool, which therefore has to exist before the first test runs.
class SmootherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A pool that is already there is kept, because replacing it would change the global one
        // for other tests in the process.
        if (!KXBufferPool::globalKXBufferPool())
            KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(gl::Context::create());
        ASSERT_TRUE(KXBufferPool::globalKXBufferPool());
    }
    Ref<KXBuffer> buffer() {
        Ref<KXBuffer> b = KXBufferPool::globalKXBufferPool()->allocRGBACPUBufferSized({1, 1});
        // The extra reference keeps the buffer off the pool's free list, so a later input can't be
        // the same object and each has its own number.
        made.push_back(b);
        return b;
    }
    size_t indexOf(const Ref<KXBuffer>& b) const {
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == b) return i;
        // Stands for a buffer that is not in the list; it matches none of the expected numbers.
        return size_t(-1);
    }
    Ref<FakeClock> clock = FakeClock::make();
    Ref<KXFramerateSmoother> smoother = KXFramerateSmoother::make(clock);
    std::vector<Ref<KXBuffer>> made;
};

TEST_F(SmootherTest, PassThroughWithoutARate) {
    EXPECT_FALSE(smoother->allocSafelyGetBuffer());
    for (int i = 0; i < 5; ++i) {
        smoother->handleInputBuffer(buffer());
        clock->advance(0.01);
        EXPECT_EQ(smoother->allocSafelyGetBuffer(), made.back());
        // With no rate set, only the latest frame is held.
        EXPECT_EQ(smoother->frameIndexes().size(), 1u);
    }
    smoother->handleInputBuffer(nullptr);
    EXPECT_EQ(smoother->allocSafelyGetBuffer(), made.back()) << "a missing buffer changes nothing";
}

TEST_F(SmootherTest, ConsumersAtOtherRates) {
    const double D = 1.0 / 30;
    const struct {
        double consumerStep;  // in input frames
        std::vector<size_t> expected;
    } cases[] = {
        {0.5, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5}},  // 60 fps: every buffer twice
        {2.0, {0, 2, 4, 6, 8}},                 // 15 fps: every second buffer
    };
    for (const auto& tc : cases) {
        // Restarts the numbering at 0 for the new smoother. The clock is not restarted, so times
        // are taken from t0.
        made.clear();
        smoother = KXFramerateSmoother::make(clock);
        const double t0 = clock->now();
        smoother->setInputFPS(30);
        smoother->handleInputBuffer(buffer());
        EXPECT_EQ(smoother->allocSafelyGetBuffer(), made.back()) << "filling: the newest buffer";
        std::vector<size_t> got;
        int nextInput = 1;
        // k is the consumer's time in input frames. The quarter keeps its requests away from the
        // instants at which inputs arrive. The expected numbers are k - 1 rounded: 1.25 gives 0,
        // 1.75 and 2.25 give 1, 3.25 gives 2.
        for (double k = 1.25; got.size() < tc.expected.size(); k += tc.consumerStep) {
            // Delivers the inputs due by now, each at its own time, before the consumer asks.
            // Going from 1.25 to 3.25 brings in inputs 2 and 3.
            for (; nextInput <= int(k); ++nextInput) {
                clock->set(t0 + nextInput * D);
                smoother->handleInputBuffer(buffer());
            }
            clock->set(t0 + k * D);
            got.push_back(indexOf(smoother->allocSafelyGetBuffer()));
        }
        EXPECT_EQ(got, tc.expected) << "consumer every " << tc.consumerStep << " frames";
    }
}

TEST_F(SmootherTest, FrameNumbersAreUnique) {
    smoother->setInputFPS(25);
    for (int i = 0; i < 3; ++i) smoother->handleInputBuffer(buffer());  // all in slot 0
    EXPECT_EQ(smoother->frameIndexes(), (std::deque<int64_t>{0, 1, 2}));
    clock->advance(1.0);
    // One second at 25 fps leads to slot 25, and the three arrivals in it become 25, 26 and 27. Of
    // the six numbers the last four stay, so 2 is the only one left from before.
    for (int i = 0; i < 3; ++i) smoother->handleInputBuffer(buffer());
    EXPECT_EQ(smoother->frameIndexes(), (std::deque<int64_t>{2, 25, 26, 27})) << "at most four held";
}

TEST_F(SmootherTest, RateReports) {
    const struct {
        double measured, common, duration;
    } cases[] = {{29.7, 30, 1.0 / 30}, {26, 25, 1.0 / 25}, {21, 24, 1.0 / 21}, {0, 24, 0}};
    for (const auto& tc : cases) {
        smoother->setInputFrameDurationInSeconds(0);
        // A measured rate near the common one snaps to it, as 29.7 does to 30 and 26 to 25. 21 is
        // too far from 24 and is used as measured, and a rate of 0 leaves the duration at 0.
        smoother->FPSCalculatedToBe(tc.measured, tc.common);
        EXPECT_DOUBLE_EQ(smoother->inputFrameDurationInSeconds(), tc.duration) << tc.measured;
    }
    // Not settled yet: the meter reports again after 3 s of frames.
    smoother->FPSCalculatedToBe(21, 24);
    // 81 frames 0.04 s apart span 3.2 s, enough for the meter to replace 1/21 with 1/25.
    for (int i = 0; i <= 80; ++i) {
        clock->advance(0.04);
        smoother->handleInputBuffer(buffer());
    }
    EXPECT_DOUBLE_EQ(smoother->inputFrameDurationInSeconds(), 1.0 / 25);
}

TEST_F(SmootherTest, ResetVendsTheNewestUntilFourArrive) {
    smoother->setInputFPS(30);
    for (int i = 0; i < 4; ++i) {
        clock->advance(1.0 / 30);
        smoother->handleInputBuffer(buffer());
    }
    smoother->resetStream();
    // The reset drops the held buffers, so nothing can be handed out until the next input.
    EXPECT_FALSE(smoother->allocSafelyGetBuffer());
    for (int i = 0; i < 3; ++i) {
        clock->advance(1.0 / 30);
        smoother->handleInputBuffer(buffer());
        EXPECT_EQ(smoother->allocSafelyGetBuffer(), made.back()) << i;
    }
    clock->advance(1.0 / 30);
    smoother->handleInputBuffer(buffer());
    // The rate was not set again, so it outlived the reset; with four buffers held the output lags
    // behind the newest once more.
    EXPECT_NE(smoother->allocSafelyGetBuffer(), made.back()) << "smoothing again after four";
}

}  // namespace
