// The movie player's transport controls in their stored form: control attributes, the
// player's snapshot keys and the clock picker.
#include <gtest/gtest.h>

#include "app/players/fileplayer/MediaPlayerAVF.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace playertest;

namespace {

Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) { return Value::dictionary(entries); }

// Two clocks in the clocks' list order.
struct FakeClocks {
    FakeClocks() {
        MovieQuantizer::clockNames.install([] { return std::vector<std::string>{"Main", "Q Clock"}; });
    }
    ~FakeClocks() { MovieQuantizer::clockNames.reset(); }
};

class MovieControlsTest : public PlayerTest {
protected:
    Ref<MediaPlayerAVF> movie() { return std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(1)); }
    bool loadMovie(const Ref<KXFile>& item) {
        player->loadFile(item);
        return settle(player) && dispatch::runMainQueueUntil([&] { return !movie()->isLoading(); }, 10);
    }
};

}  // namespace

TEST_F(MovieControlsTest, StoredControlsSetTheTransportAndReadBackTheSame) {
    FakeClocks clocks;
    // Controls as an interface's sliders, buttons and pop-ups store them, a receiver included.
    Value rate = dict({{"val", Value(0.75)}, {"rcvrs", Value::array()}});
    rate["rcvrs"].push_back(dict({{"src", Value("/midi/cc/1")}}));
    const Value stored = dict({
        {"timeControl", dict({{"val", Value(0.5)}, {"minEnv", Value(0.25)}, {"maxEnv", Value(0.75)}})},
        {"rateControl", rate},
        {"pauseControl", dict({{"val", Value(true)}})},
        {"volumeControl", dict({{"val", Value(0.25)}})},
        {"muteControl", dict({{"val", Value(true)}})},
        {"loopControl", dict({{"selectedItemName", Value("Reversing Loop")}})},
        {"qpClockControl", dict({{"selectedItemName", Value("Q Clock")}})},
        {"qpControl", dict({{"val", Value(true)}})},
    });
    // A copy of its own: the stored attributes stay with this item.
    Ref<KXFile> item =
        itemAt(mediafix::writeFile(folder(), "controls.avi", mediafix::readFile(mediafix::video("mjpeg.avi"))), 1);
    for (const auto& [key, value] : stored.asDictionary()) item->setAttribute(value, key);
    ASSERT_TRUE(loadMovie(item));
    const double length = movie()->duration();
    ASSERT_GT(length, 1);

    double in = 0, out = 0;
    ASSERT_TRUE(movie()->selection(&in, &out));
    EXPECT_NEAR(in, 0.25 * length, 1e-6);
    EXPECT_NEAR(out, 0.75 * length, 1e-6);
    EXPECT_NEAR(movie()->currentTime(), in, 1e-6) << "a load starts at the in point";
    movie()->setValueForAttributeKey(stored["timeControl"], "timeControl");
    EXPECT_NEAR(movie()->currentTime(), 0.5 * length, 1e-6);
    EXPECT_EQ(movie()->rate(), 2.0) << "0.75 of the rate slider's -4 ... 4";
    EXPECT_TRUE(movie()->paused());
    EXPECT_EQ(movie()->volume(), 0.25);
    EXPECT_TRUE(movie()->muted());
    EXPECT_EQ(movie()->loopMode(), kLoopModeReversingLoop);
    EXPECT_EQ(movie()->quantizer()->desiredClockName(), "Q Clock");
    EXPECT_TRUE(movie()->quantizer()->enabled());
    EXPECT_EQ(movie()->valueForAttributeKey("qpClock"), Value(int64_t(2)));
    for (const auto& [key, value] : stored.asDictionary())
        EXPECT_EQ(movie()->valueForAttributeKey(key), value)
            << key << ": " << movie()->valueForAttributeKey(key).debugString();

    // Wrong forms change nothing: a non-dictionary is logged and skipped, unreadable members and
    // unknown titles are ignored.
    struct Bad {
        const char* key;
        Value value;
        bool logged;
    } bad[] = {{"rateControl", Value(2), true},
               {"loopControl", Value("Loop"), true},
               {"rateControl", dict({{"val", Value("fast")}}), false},
               {"volumeControl", dict({{"val", Value(std::nan(""))}}), false},
               {"loopControl", dict({{"selectedItemName", Value("Bounce")}}), false},
               {"qpClockControl", dict({{"selectedItemName", Value("Gone Clock")}}), false},
               {"pauseControl", dict({{"val", Value("yes")}}), false}};
    for (const Bad& b : bad) {
        logging::Capture log;
        movie()->setValueForAttributeKey(b.value, b.key);
        EXPECT_EQ(log.contains(std::string("attribute ") + b.key + " has a value of the wrong type"), b.logged)
            << b.key;
    }
    EXPECT_EQ(movie()->rate(), 2.0);
    EXPECT_EQ(movie()->volume(), 0.25);
    EXPECT_TRUE(movie()->paused());
    EXPECT_EQ(movie()->loopMode(), kLoopModeReversingLoop);
    EXPECT_EQ(movie()->quantizer()->desiredClockName(), "Q Clock");
    // The preview group is offered outside layer mode with a movie, and reads the player's snapshot.
    EXPECT_EQ(movie()->valueForAttributeKey("movControls"), movie()->createSnapshot());
}

TEST_F(MovieControlsTest, SnapshotsHoldTheControlsThatMoved) {
    FakeClocks clocks;
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make();
    // At the defaults only the loop-mode pop-up and the clock picker are stored.
    const Value fresh = a->createSnapshot();
    EXPECT_EQ(fresh.keys(), (std::vector<std::string>{"clockPickerButton", "loopMode"})) << fresh.debugString();
    EXPECT_EQ(fresh["loopMode"], dict({{"selectedItemName", Value("Loop")}}));

    a->setRate(-0.5);
    a->setPaused(true);
    a->setReversed(true);
    a->setVolume(0.5);
    a->setMuted(true);
    a->setLoopMode(kLoopModeHoldOnEnd);
    a->setQuantizeClockName("Q Clock");
    a->setQuantizedPlayback(true);
    const Value snap = a->createSnapshot();
    for (const char* key : {"rateSlider", "playPauseButton", "reverseButton", "volumeSlider", "muteButton",
                            "quantizedPlaybackButton", "desiredClockName"})
        EXPECT_TRUE(snap.has(key)) << key;
    EXPECT_FALSE(snap.has("timeSlider")) << "no movie: the time slider is at its default";
    EXPECT_EQ(snap["clockPickerButton"], dict({{"selectedItemName", Value("Q Clock")}}));

    struct Case {
        const char* name;
        Value snap;
    } cases[] = {{"as written", snap}, {"older nesting", dict({{"qtSourceController", snap}})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
        b->setRate(3);
        b->loadSnapshot(c.snap);
        EXPECT_EQ(b->rate(), -0.5);
        EXPECT_TRUE(b->paused());
        EXPECT_TRUE(b->reversed());
        EXPECT_EQ(b->volume(), 0.5);
        EXPECT_TRUE(b->muted());
        EXPECT_EQ(b->loopMode(), kLoopModeHoldOnEnd);
        EXPECT_EQ(b->quantizer()->desiredClockName(), "Q Clock");
        EXPECT_TRUE(b->quantizer()->enabled());
        EXPECT_EQ(b->createSnapshot(), snap);
    }
    // A control missing from a snapshot goes back to its default; plain values of the earlier
    // layout still count.
    Ref<MediaPlayerAVF> c = MediaPlayerAVF::make();
    c->setVolume(0.1);
    c->setMuted(true);
    c->loadSnapshot(dict({{"rate", Value(0.25)}, {"pause", Value(true)}, {"loopMode", Value(int64_t(0))}}));
    EXPECT_EQ(c->rate(), 0.25);
    EXPECT_TRUE(c->paused());
    EXPECT_EQ(c->loopMode(), kLoopModeCutToBlack);
    EXPECT_EQ(c->volume(), 1.0);
    EXPECT_FALSE(c->muted());
    // A rate past the slider's range comes back whole.
    c->setRate(-9);
    Ref<MediaPlayerAVF> d = MediaPlayerAVF::make();
    d->loadSnapshot(c->createSnapshot());
    EXPECT_EQ(d->rate(), -9);
}

TEST_F(MovieControlsTest, TheClockPickerListsTheClocks) {
    Ref<MediaPlayerAVF> p = MediaPlayerAVF::make();
    EXPECT_EQ(MediaPlayerAVF::clockPickerTitles(),
              (std::vector<std::string>{"No clocks- you need to create one if you want to use this!"}));
    p->setValueForAttributeKey(Value(int64_t(0)), "qpClock");
    EXPECT_EQ(p->valueForAttributeKey("qpClock"), Value(int64_t(-1))) << "nothing to choose without clocks";

    FakeClocks clocks;
    EXPECT_EQ(MediaPlayerAVF::clockPickerTitles(), (std::vector<std::string>{"-", "Main", "Q Clock"}));
    struct Case {
        int64_t index;
        const char* name;
    } cases[] = {{1, "Main"}, {2, "Q Clock"}, {9, "Q Clock"}, {-1, "Q Clock"}, {0, ""}};
    for (const Case& c : cases) {
        p->setValueForAttributeKey(Value(c.index), "qpClock");
        EXPECT_EQ(p->quantizer()->desiredClockName(), c.name) << c.index;
    }
    EXPECT_EQ(p->valueForAttributeKey("qpClockControl"), dict({{"selectedItemName", Value("-")}}));
    // A stored clock that is not (yet) listed stays the desired one.
    p->loadSnapshot(dict({{"desiredClockName", Value("Later Clock")}}));
    EXPECT_EQ(p->quantizer()->desiredClockName(), "Later Clock");
    EXPECT_EQ(p->valueForAttributeKey("qpClock"), Value(int64_t(-1)));
}
