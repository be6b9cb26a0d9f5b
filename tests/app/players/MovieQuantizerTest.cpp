// Clock-quantised movie playback: measures for a span, the rate scaled to them and to the
// clock's tempo, the drift correction with its bias, the sync, and a movie that follows a clock.
#include <gtest/gtest.h>

#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

// A clock named "Q Clock" whose state the test sets.
struct FakeClock {
    QuantizeClock state;
    bool exists = true;
    // The hook reads the fields through the captured pointer at each lookup, so a test can change
    // the tempo or drop the clock between two calls without installing it again.
    FakeClock() {
        MovieQuantizer::clockNamed.install([this](const std::string& name) -> std::optional<QuantizeClock> {
            if (!exists || name != "Q Clock") return std::nullopt;
            return state;
        });
    }
    // The hook holds a pointer to this object, which lives on a test's stack. Left installed, it
    // would be read after the test had returned.
    ~FakeClock() { MovieQuantizer::clockNamed.reset(); }
};

Ref<MovieQuantizer> quantizer(bool on = true) {
    Ref<MovieQuantizer> q = MovieQuantizer::make();
    q->setDesiredClockName("Q Clock");
    q->setEnabled(on);
    return q;
}

}  // namespace

TEST(MovieQuantizerTest, MeasuresForASpan) {
    FakeClock clock;
    clock.state.measureDuration = 2.0;
    Ref<MovieQuantizer> q = quantizer();
    struct Case {
        // With 2 s measures, 9 s is 4.5 measures and gives 5, and 0.5 s is a quarter of one and
        // gives 1. Zero, negative and NaN spans give 0 measures.
        double span, measures;
    } cases[] = {{10, 5}, {9, 5}, {0.5, 1}, {0, 0}, {-3, 0}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(q->computeDurationInMeasures(c.span), c.measures) << c.span;
    // Without a clock the measure is 2 seconds; with the precompute default, 240 / 120 BPM.
    clock.exists = false;
    EXPECT_EQ(q->computeDurationInMeasures(8), 4);
    clock.exists = true;
    clock.state.measureDuration = 1.0;
    // The clock now says 1 s, which would make 10 measures of 10 s. The expected 5 shows that the
    // default's 2 s measure takes the clock's place.
    UserDefaults::standard().setObject("FileDefaultPrecomputeDurInMeasures", true);
    EXPECT_EQ(q->computeDurationInMeasures(10), 5);
    // The standard defaults outlive this test, so a key left behind would change the measures
    // worked out in later ones.
    UserDefaults::standard().removeObjectForKey("FileDefaultPrecomputeDurInMeasures");
}

TEST(MovieQuantizerTest, TheRateIsScaledOnlyByAFiniteFactor) {
    FakeClock clock;
    clock.state.measureDuration = 1.0;
    Ref<MovieQuantizer> q = quantizer();
    // The factor is the span divided by the measures' total length: 8 / (4 x 1) = 2 here, and 8 /
    // (4 x 0.5) = 4 once the measure is halved.
    q->setDurationInMeasures(4);
    EXPECT_EQ(q->rateFactor(8), 2) << "4 measures of 1 s over 8 s play at twice the speed";
    clock.state.measureDuration = 0.5;
    EXPECT_EQ(q->rateFactor(8), 4) << "double tempo, double rate";
    // -1 stands for "not worked out yet". The next call to rateFactor fills it in from the span, 8
    // / 0.5 = 16, and keeps it, which is why the getter below reads 16.
    q->setDurationInMeasures(-1);
    EXPECT_EQ(q->rateFactor(8), 1) << "worked out again: 16 measures of 0.5 s";
    EXPECT_EQ(q->durationInMeasures(), 16);
    struct Bad {
        // A plain division would go wrong in several ways here: a total of 0 s, one so small that
        // 8 divided by it overflows to infinity, a NaN, a negative total, or an infinite one
        // giving a factor of 0. The rate stays unscaled in each case.
        double measure, measures;
    } bad[] = {{0, 4}, {1e-300, 1e-9}, {NAN, 4}, {-1, 4}, {1, 0}, {INFINITY, 4}};
    for (const Bad& b : bad) {
        clock.state.measureDuration = b.measure;
        q->setDurationInMeasures(b.measures);
        EXPECT_EQ(q->rateFactor(8), 1) << b.measure << " x " << b.measures;
    }
    clock.exists = false;
    q->setDurationInMeasures(4);
    EXPECT_EQ(q->rateFactor(8), 1) << "no clock: unscaled";
    EXPECT_EQ(quantizer(false)->rateFactor(8), 1) << "off: unscaled";
}

TEST(MovieQuantizerTest, DriftTakesTheShorterWayWithAGrowingBias) {
    FakeClock clock;
    Ref<MovieQuantizer> q = quantizer();
    // The quantizer reads this variable as its time, by reference, so adding to it passes time
    // without waiting.
    double now = 100;
    q->setClockForTesting([&] { return now; });
    // Ideal 0.2 s, shown 9.9 s, loop 0...10 s: forward across the loop point by 0.3 s.
    EXPECT_NEAR(q->driftTarget(1, 9.9, 0, 10, 0.2, false).value_or(-1), 0.2, 1e-9);
    // Thresholds: 0.1 s at rate 1, 0.15 s at rate 10.
    EXPECT_FALSE(q->driftTarget(1, 5.0, 0, 10, 5.09, false));
    EXPECT_FALSE(q->driftTarget(10, 5.0, 0, 10, 5.14, false));
    now += 10;
    EXPECT_TRUE(q->driftTarget(10, 5.0, 0, 10, 5.16, false));
    // The 3 s drift is far past either threshold, so the zero rate alone holds the correction
    // back.
    EXPECT_FALSE(q->driftTarget(0, 5.0, 0, 10, 8, false)) << "paused: nothing";
    // After a quiet spell, three corrections of +0.2 s one second apart, then one of -0.2 s.
    now += 10;
    // Each entry is the target less the ideal position, which leaves just the bias. It grows by
    // 0.2 s with each further correction the same way (0, 0.2, 0.4) and is back at 0 when the
    // direction turns.
    std::vector<double> targets;
    for (double delta : {0.2, 0.2, 0.2, -0.2}) {
        now += 1;
        // In the second round the ideal is 5.2 and the target 5.4, leaving 0.2. A refused
        // correction would give -1 - 5.2 = -6.2, so it can't pass for a bias.
        targets.push_back(q->driftTarget(1, 5.0, 0, 10, 5.0 + delta, true).value_or(-1) - (5.0 + delta));
    }
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_NEAR(targets[0], 0, 1e-9);
    EXPECT_NEAR(targets[1], 0.2, 1e-9);
    EXPECT_NEAR(targets[2], 0.4, 1e-9);
    EXPECT_NEAR(targets[3], 0, 1e-9);
}

TEST(MovieQuantizerTest, SyncPutsThePlayheadAtTheClocksPhase) {
    FakeClock clock;
    // Six measures into a movie of four is two into its second round. With the quarter measure
    // that is 2.25 / 4 = 0.5625 of the loop, or 5.625 s of 10.
    clock.state.measuresElapsed = 6;
    clock.state.measurePosition = 0.25;
    Ref<MovieQuantizer> q = quantizer();
    q->setDurationInMeasures(4);
    EXPECT_NEAR(q->syncPosition(0, 10, 1).value_or(-1), 5.625, 1e-6);
    // Backwards, the same phase is counted from the end: 10 - 5.625 = 4.375.
    EXPECT_NEAR(q->syncPosition(0, 10, -1).value_or(-1), 4.375, 1e-6);
    EXPECT_NEAR(q->syncPosition(0, 10, 0).value_or(-1), 5.625, 1e-6) << "paused: the same phase";
    clock.exists = false;
    EXPECT_FALSE(q->syncPosition(0, 10, 1));
}

class QuantizedMovieTest : public playertest::PlayerTest {};

TEST_F(QuantizedMovieTest, AMovieFollowsTheClocksTempo) {
    FakeClock clock;
    clock.state.measureDuration = 1.0;
    const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    const Ref<OSCNode> bpm = space->findNodeForAddress("/Q Clock/BPM", true);
    ASSERT_TRUE(bpm);
    // The clock's node goes with the clock, holding none of this case's tempo for a later one.
    const std::shared_ptr<void> clockGone(nullptr, [space](void*) { space->setNode(nullptr, "/Q Clock"); });
    Ref<KXFile> item = playertest::itemAt(mediafix::video("mjpeg.avi"), 1);
    player->loadFile(item);
    ASSERT_TRUE(playertest::settle(player));
    auto movie = std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
    ASSERT_TRUE(movie);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !movie->isLoading(); }, 10));
    Ref<TimeBasedMediaPlayerProtocol> holder = movie->playerHolder();
    ASSERT_TRUE(holder);
    // Still -1, as nothing has needed the measures yet. Turning quantising on below works them
    // out.
    EXPECT_EQ(movie->quantizer()->durationInMeasures(), -1) << "a load starts over";

    player->setUIItemDescription("Layer 'Verse'");
    EXPECT_FALSE(movie->quantizer()->tempoReceiver()) << "made at the first need";
    // The name goes in first, so that the clock can be found when quantising is turned on and the
    // measures and rate are worked out.
    movie->setQuantizeClockName("Q Clock");
    movie->setQuantizedPlayback(true);
    ASSERT_TRUE(movie->quantizer()->tempoReceiver());
    EXPECT_EQ(movie->quantizer()->tempoReceiver()->receiverDescription(), "Layer 'Verse', BPM");
    // The receiver already exists at this point, so its description has to follow the layer's new
    // one.
    player->setUIItemDescription("Layer 'Chorus'");
    EXPECT_EQ(movie->quantizer()->tempoReceiver()->receiverDescription(), "Layer 'Chorus', BPM");
    EXPECT_EQ(movie->quantizer()->durationInMeasures(), 2) << "2 s of movie over 1 s measures";
    EXPECT_NEAR(holder->rate(), 1.0, 1e-9);
    // One measure of 1 s for 2 s of movie gives a factor of 2. The player's own rate of 2, set
    // next, multiplies it to 4.
    movie->setDurationInMeasures(1);
    EXPECT_NEAR(holder->rate(), 2.0, 1e-9);
    movie->setRate(2);
    EXPECT_NEAR(holder->rate(), 4.0, 1e-9) << "the rate is a multiplier on the measures";
    EXPECT_NEAR(movie->actualRate(), 4.0, 1e-9);

    // A new tempo on the clock's node rescales at once.
    clock.state.measureDuration = 0.5;
    // The message is the trigger, while the length comes from the clock's state: 2 s / (1 x 0.5 s)
    // = 4, times the rate of 2, is 8. The check follows the dispatch directly, with no run of the
    // main queue between.
    Ref<OSCMessage> msg = OSCMessage::createWithAddress("/Q Clock/BPM");
    msg->addFloat(240);
    bpm->dispatchMessage(msg);
    EXPECT_NEAR(holder->rate(), 8.0, 1e-9);
    // Only the factor goes; the rate of 2 set earlier stays.
    movie->setQuantizedPlayback(false);
    EXPECT_NEAR(holder->rate(), 2.0, 1e-9);
}

TEST_F(QuantizedMovieTest, StoredQuantisingAndMeasuresComeBackWithTheItem) {
    FakeClock clock;
    clock.state.measureDuration = 1.0;
    auto movie = std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
    ASSERT_TRUE(movie);
    // Named before the load, so that the clock is there when the stored attributes turn quantising
    // on.
    movie->setQuantizeClockName("Q Clock");
    Ref<KXFile> item = playertest::itemAt(mediafix::video("mjpeg.avi"), 1);
    // What this case stores goes with it: the library's item outlives the case.
    const std::shared_ptr<void> storedGone(nullptr, [item](void*) {
        for (const char* key : {"qp", "durInBars"}) item->removeAttributeForKey(key);
    });
    item->setAttribute(Value(1), "qp");
    item->setAttribute(Value(1.0), "durInBars");
    player->loadFile(item);
    ASSERT_TRUE(playertest::settle(player));
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !movie->isLoading(); }, 10));
    Ref<TimeBasedMediaPlayerProtocol> holder = movie->playerHolder();
    ASSERT_TRUE(holder);
    // The stored measures win over the ones a load would work out (2 s over 1 s measures).
    EXPECT_TRUE(movie->quantizer()->enabled());
    EXPECT_EQ(movie->quantizer()->durationInMeasures(), 1);
    // 2 s of movie in the one stored measure of 1 s plays at 2. Measures worked out by the load
    // would be 2 and give a rate of 1.
    EXPECT_NEAR(holder->rate(), 2.0, 1e-9);
    EXPECT_EQ(player->valueForAttributeKey("durInBars"), Value(1.0));
    EXPECT_EQ(player->valueForAttributeKey("qp"), Value(1));

    for (const Value& bad : {Value("4"), Value(std::nan("")), Value::array()}) {
        // A fresh capture for each value, so that the message logged for one can't satisfy the
        // check for the next.
        logging::Capture log;
        player->setValueForAttributeKey(bad, "durInBars");
        EXPECT_TRUE(log.contains("attribute durInBars has a value of the wrong type, skipped"));
    }
    EXPECT_EQ(movie->quantizer()->durationInMeasures(), 1);
    // An integer is accepted although the stored value was a double: 2 s over 4 measures of 1 s is
    // 0.5.
    player->setValueForAttributeKey(Value(4), "durInBars");
    EXPECT_NEAR(holder->rate(), 0.5, 1e-9);
}
