// The playback clock against a fake clock: loop modes, rates, seeks, range and mode changes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/foundation/Log.h"

namespace {

struct Checkpoint {
    double elapsed;  // seconds after the set-up
    double time;
    uint64_t count;
    bool reverse;
};

struct PlayCase {
    const char* name;
    double start, end;
    int64_t mode;
    double rate;
    // Runs after range, mode and rate are set, and fixes the instant from which the checkpoints'
    // elapsed times count.
    std::function<void(KXMoviePlaybackTimeCalc&)> anchor;
    std::vector<Checkpoint> checkpoints;
};

class PlaybackClockTest : public ::testing::Test {
protected:
    Ref<FakeClock> clock = FakeClock::make();
    Ref<KXMoviePlaybackTimeCalc> calc = KXMoviePlaybackTimeCalc::make(clock);

    // The end goes first because a new clock's range is 0 to 1: a start of 10 would lie past that
    // end and be refused.
    void configure(double start, double end, int64_t mode) {
        calc->setEndTime(end);
        calc->setStartTime(start);
        calc->setLoopMode(mode);
    }
    void expectAt(double time, uint64_t count, bool reverse, const std::string& where) {
        EXPECT_NEAR(calc->calculateCurrentTimeInSeconds(), time, 1e-9) << where;
        EXPECT_EQ(calc->calculateLoopCount(), count) << where;
        EXPECT_EQ(calc->calculateLoopReverseFlag(), reverse) << where;
    }
};

// Time follows from elapsed seconds times rate, folded into the range. Looping 10 to 20 at rate 2,
// 7 s give 14 media seconds: one full pass of 10 plus 4, so time 14 and count 1. In the play-once
// modes the time holds at the edge while the count goes on rising. The reverse flag is relative to
// the rate's sign, so a backward rate on an outward pass reads false. A seek can also fold passes
// into the anchor, which is why the backward palindrome starts at count 2.
TEST_F(PlaybackClockTest, LoopModesFollowTheWallClock) {
    auto fromStart = [](KXMoviePlaybackTimeCalc& c) { c.resetAndPlayFromStart(); };
    const std::vector<PlayCase> cases = {
        {"loop forwards", 10, 20, 2, 2.0, fromStart, {{0, 10, 0, false}, {7, 14, 1, false}, {10, 10, 2, false}}},
        {"loop backwards", 10, 20, 2, -2.0, fromStart, {{0, 20, 0, false}, {7, 16, 1, false}}},
        {"once holds at the end",
         0,
         10,
         0,
         1.0,
         fromStart,
         {{5, 5, 0, false}, {10, 10, 1, false}, {15, 10, 1, false}, {20, 10, 2, false}}},
        {"once backwards holds at the start",
         0,
         10,
         1,
         -1.0,
         [](KXMoviePlaybackTimeCalc& c) { c.seekToTime(10); },
         {{0, 10, 0, false}, {3, 7, 0, false}, {12, 0, 1, false}}},
        {"palindrome forwards",
         0,
         10,
         3,
         1.0,
         fromStart,
         {{5, 5, 0, false}, {10, 10, 1, true}, {15, 5, 1, true}, {25, 5, 2, false}}},
        {"palindrome backwards from the end",
         0,
         10,
         3,
         -1.0,
         [](KXMoviePlaybackTimeCalc& c) { c.seekToTime(10); },
         {{0, 10, 2, false}, {4, 6, 2, false}, {14, 4, 3, true}}},
    };
    for (const auto& tc : cases) {
        // Each case gets the same wall time and a new clock object, so no anchor or rate carries
        // over from the case before.
        clock->set(1000);
        calc = KXMoviePlaybackTimeCalc::make(clock);
        configure(tc.start, tc.end, tc.mode);
        calc->setRate(tc.rate);
        tc.anchor(*calc);
        double origin = clock->now();
        for (const auto& cp : tc.checkpoints) {
            clock->set(origin + cp.elapsed);
            expectAt(cp.time, cp.count, cp.reverse, std::string(tc.name) + " at " + std::to_string(cp.elapsed));
        }
    }
}

TEST_F(PlaybackClockTest, NewClockDefaultsAndUnpause) {
    expectAt(0, 0, false, "new");
    EXPECT_EQ(calc->rate(), 0.0);
    EXPECT_EQ(calc->startTime(), 0.0);
    EXPECT_EQ(calc->endTime(), 1.0);
    EXPECT_EQ(calc->loopMode(), 2);
    EXPECT_FALSE(calc->startDate());
    // With no earlier pause there is no rate to restore, so unpause falls back to 1 and anchors
    // playback at the present time.
    calc->unpause();
    EXPECT_EQ(calc->rate(), 1.0);
    clock->advance(0.25);
    EXPECT_NEAR(calc->currentTime(), 0.25, 1e-9);
    EXPECT_EQ(calc->startCMTime().value, 0);
    // One second is 600 units, so the CMTime values count in steps of 1/600 s.
    EXPECT_EQ(calc->endCMTime().value, 600);
}

// The direction of a palindrome pass is kept apart from the rate. Pausing at 3.5 on the way back
// stores both, so unpause restores rate 1.0, not -1.0, and 1.5 s later the time is 3.5 - 1.5 =
// 2.0.
TEST_F(PlaybackClockTest, PauseInABackwardPalindromePassResumesBackwards) {
    configure(0, 10, 3);
    calc->setRate(1.0);
    calc->resetAndPlayFromStart();
    clock->advance(16.5);  // second pass, running back: 10 - 6.5
    expectAt(3.5, 1, true, "before pause");
    calc->pause();
    EXPECT_EQ(calc->rate(), 0.0);
    clock->advance(100);
    // Holding drops the loop count from 1 to 0 but keeps the reverse flag, which unpause needs to
    // go on in the same direction.
    expectAt(3.5, 0, true, "held");
    calc->unpause();
    EXPECT_EQ(calc->rate(), 1.0);
    clock->advance(1.5);
    EXPECT_NEAR(calc->currentTime(), 2.0, 1e-9);
    EXPECT_TRUE(calc->calculateLoopReverseFlag());
}

TEST_F(PlaybackClockTest, SetRateWithThePresentRate) {
    calc->setRate(0.0);  // equal rate, but unanchored: anchors
    EXPECT_TRUE(calc->startDate());
    calc->setRate(1.0);
    clock->advance(0.5);
    auto anchor = calc->startDate();
    // Setting the rate already in force must leave the anchor untouched, so repeated calls cannot
    // shift the position.
    calc->setRate(1.0);
    EXPECT_EQ(calc->startDate(), anchor);
    EXPECT_NEAR(calc->currentTime(), 0.5, 1e-9);
    calc->setRate(2.0);  // keeps the position, runs faster from there
    // 0.5 + 0.2 * 2 = 0.9, still short of the default end at 1, where the time would wrap.
    clock->advance(0.2);
    EXPECT_NEAR(calc->currentTime(), 0.9, 1e-9);
}

// A start must be neither negative nor past the end, and an end must not precede the start. A
// refused value logs a line and leaves both ends as they were.
TEST_F(PlaybackClockTest, InvalidRangeValuesAreRefused) {
    configure(2, 10, 2);
    struct Bad {
        std::function<void()> set;
        const char* line;
    };
    const std::vector<Bad> cases = {
        {[&] { calc->setStartTime(11); }, "\t\terr: passed invalid time (11.00, end was 10.00) in setStartTime"},
        {[&] { calc->setStartTime(-1); }, "\t\terr: passed invalid time (-1.00, end was 10.00) in setStartTime"},
        {[&] { calc->setEndTime(1); }, "\t\terr: passed endTime sooner than startTime (1.00 vs 2.00) in setEndTime"},
    };
    for (const auto& tc : cases) {
        // Made anew for each case, so a line logged by an earlier case cannot satisfy this one.
        logging::Capture log;
        tc.set();
        EXPECT_TRUE(log.contains(tc.line)) << tc.line;
        EXPECT_EQ(calc->startTime(), 2.0);
        EXPECT_EQ(calc->endTime(), 10.0);
    }
}

TEST_F(PlaybackClockTest, ModeAndRangeChangesKeepThePosition) {
    configure(0, 10, 3);
    calc->setRate(1.0);
    calc->resetAndPlayFromStart();
    clock->advance(14);  // 6, running back
    // The position 10 - 4 = 6 survives the switch but the backward direction does not, so one
    // second later the time is 7 and not 5.
    calc->setLoopMode(2);
    EXPECT_NEAR(calc->currentTime(), 6, 1e-9);
    clock->advance(1);
    EXPECT_NEAR(calc->currentTime(), 7, 1e-9) << "loop mode runs with the rate's sign";

    calc->setEndTime(20);  // 7 is inside: kept
    EXPECT_NEAR(calc->currentTime(), 7, 1e-9);
    calc->setStartTime(12);  // 7 is outside: restart at the new start
    EXPECT_NEAR(calc->currentTime(), 12, 1e-9);

    calc->setRate(-1.0);
    // The start has to come down first: with it still at 12, an end of 5 would be refused.
    // Position 12 stays inside 0 to 20, so this step does not move it.
    calc->setStartTime(0);
    calc->setEndTime(5);  // 12 is outside, backward rate: restart at the end
    EXPECT_NEAR(calc->currentTime(), 5, 1e-9);
}

TEST_F(PlaybackClockTest, SeeksWhileRunningAndHeld) {
    configure(2, 10, 2);
    calc->setRate(1.0);
    // A running seek outside the range is not clamped to the nearer edge. It restarts where the
    // rate sets out from: 20 lands on 2 going forwards, and 0 lands on 10 going backwards.
    calc->seekToTime(20);
    EXPECT_NEAR(calc->currentTime(), 2, 1e-9);
    calc->setRate(-1.0);
    calc->seekToTime(0);
    EXPECT_NEAR(calc->currentTime(), 10, 1e-9);
    calc->pause();
    calc->seekToTime(30);
    EXPECT_NEAR(calc->currentTime(), 30, 1e-9) << "held time is kept as given";
    // Unpause brings back the rate of -1, so the held 30, being outside the range, becomes the
    // end, 10.
    calc->unpause();
    EXPECT_NEAR(calc->currentTime(), 10, 1e-9) << "the range applies again once running";
}

TEST_F(PlaybackClockTest, NearestBoundaryAndReset) {
    configure(0, 10, 3);
    calc->setRate(1.0);
    calc->seekToTime(5);
    EXPECT_EQ(calc->calculateNearestLoopBoundaryTime(), 0.0) << "a tie goes to the start";
    clock->advance(4.9);
    EXPECT_EQ(calc->calculateNearestLoopBoundaryTime(), 10.0);
    // The boundary at 10 is where the forward pass turns, so the pass that begins there runs back.
    EXPECT_TRUE(calc->calculateLoopReverseFlagAfterNearestLoopTime());
    // The jump from 9.9 to 10 also enters the pass that follows the boundary, hence 9 and not a
    // wrapped value one second later.
    calc->resetToNearestLoopTime();
    EXPECT_NEAR(calc->currentTime(), 10, 1e-9);
    clock->advance(1);
    EXPECT_NEAR(calc->currentTime(), 9, 1e-9);
    EXPECT_TRUE(calc->calculateLoopReverseFlag());
}

// The result is (time - start) / (end - start), for example (6 - 2) / 8 = 0.5. An empty range
// gives 0 instead of dividing by zero.
TEST_F(PlaybackClockTest, NormalisedTimeUsesTheRangeLength) {
    const struct {
        double start, end, seek, normalised;
    } cases[] = {{2, 10, 6, 0.5}, {0, 10, 2.5, 0.25}, {0, 0, 0, 0.0}, {3, 3, 3, 0.0}};
    for (const auto& tc : cases) {
        calc = KXMoviePlaybackTimeCalc::make(clock);
        configure(tc.start, tc.end, 2);
        calc->seekToTime(tc.seek);
        EXPECT_DOUBLE_EQ(calc->calculateNormalizedCurrentTime(), tc.normalised) << tc.start << "-" << tc.end;
    }
}

TEST_F(PlaybackClockTest, EmptyRangeAndUnknownModes) {
    configure(0, 0, 2);
    calc->setRate(1.0);
    clock->advance(5);
    expectAt(0, 0, false, "empty range");
    // The end is raised before the start, since a start of 4 against an end of 0 would be refused.
    // Equal ends are accepted.
    calc->setEndTime(4);
    calc->setStartTime(4);
    for (int64_t mode : {0, 1, 2, 3}) {
        calc->setLoopMode(mode);
        clock->advance(1);
        expectAt(4, 0, false, "empty range, mode " + std::to_string(mode));
    }

    calc->setEndTime(10);
    calc->setStartTime(0);
    calc->setLoopMode(2);
    calc->resetAndPlayFromStart();
    for (int64_t mode : {4, -1}) {
        // A mode outside 0 to 3 drops the anchor, and without one the time reads 0. The loop sets
        // a known mode and restarts afterwards so that the next value has an anchor to lose.
        calc->setLoopMode(mode);
        EXPECT_FALSE(calc->startDate()) << mode;
        expectAt(0, 0, false, "unknown mode");
        calc->setLoopMode(2);
        calc->resetAndPlayFromStart();
    }
}

TEST_F(PlaybackClockTest, AnchorOfAnInvertedRangeIsComputedOnce) {
    // The setters refuse a start past the end, so only a direct call can pass such a range. The
    // length is -8 here, and the anchor must still come out finite.
    auto date = KXMoviePlaybackTimeCalc::createStartDateGivenStartTime(10, 2, 5, 1.0, 2, false, clock);
    ASSERT_TRUE(date);
    EXPECT_TRUE(std::isfinite(*date));
    EXPECT_FALSE(KXMoviePlaybackTimeCalc::createStartDateGivenStartTime(0, 10, 5, 1.0, 7, false, clock));
    // Rate 0 is settled before the mode is looked at: a held clock is anchored at the present time
    // even with mode 7, which gives no anchor at rate 1.
    EXPECT_EQ(KXMoviePlaybackTimeCalc::createStartDateGivenStartTime(0, 10, 5, 0.0, 7, false, clock), clock->now());
}

TEST_F(PlaybackClockTest, QueriesWhileAnotherThreadChangesTheClock) {
    configure(0, 10, 3);
    calc->setRate(1.0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            calc->setRate(i % 3 == 0 ? 0.0 : (i % 2 ? 1.0 : -2.0));
            // Targets stay within 0 to 10 because a held clock keeps a seek as given; a larger one
            // would break the reader's upper bound.
            calc->seekToTime(i % 11);
            if (i % 7 == 0) calc->pause();
            if (i % 5 == 0) calc->unpause();
            clock->advance(0.01);
        }
        // Set after the last change, so the reader keeps querying for as long as the writer is at
        // work.
        done = true;
    });
    while (!done) {
        double t = calc->calculateCurrentTimeInSeconds();
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 10.0);
        calc->calculateLoopStartDate();
    }
    writer.join();
}

}  // namespace

TEST(FrameClockTest, AFrameInstantHoldsTheFramesClockOnItsOwnThreadAndNests) {
    const Ref<KXGLKitClock> frames = KXGLKitClock::frames();
    // NaN stands for no instant being set on this thread, so it has to be tested with isnan and
    // not by comparison.
    EXPECT_TRUE(std::isnan(KXGLKitClock::FrameInstant::current()));
    {
        KXGLKitClock::FrameInstant outer(5.0);
        EXPECT_EQ(frames->now(), 5.0);
        {
            KXGLKitClock::FrameInstant inner(7.0);
            EXPECT_EQ(frames->now(), 7.0);
            double elsewhere = 0;
            std::thread([&] { elsewhere = frames->now(); }).join();
            EXPECT_GT(elsewhere, 7.0);  // the steady clock's seconds: another thread is outside the pass
            EXPECT_NE(KXGLKitClock::system()->now(), 7.0);
        }
        // Leaving the inner scope brings back the outer instant instead of clearing it.
        EXPECT_EQ(frames->now(), 5.0);
    }
    // With no instant left, the frame clock reads the system clock, which keeps moving; two system
    // readings therefore bracket the value instead of matching it.
    const double before = KXGLKitClock::system()->now();
    const double now = frames->now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, KXGLKitClock::system()->now());
}
