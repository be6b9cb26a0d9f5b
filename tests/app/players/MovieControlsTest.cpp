// The movie player's transport controls: control attributes, the player's snapshot keys, its
// item models and the clock picker.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/uiobjects/base/UIObjectViewProtocol.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace playertest;

namespace {

// Checks the movie transport controls through MediaPlayerAVF, either the one owned by the
// fixture's file player or bare players made without a movie. Tests with a movie load it first and
// then drive setters, buttons or item models and read the position, span or rate back. Snapshot
// tests put one player into a known state, pass its createSnapshot result to loadSnapshot on
// another and compare both the state and the snapshot written again. Clock names and clock timing
// come from static hooks on MovieQuantizer, so what one test installs has to be gone before the
// next test runs.
Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) { return Value::dictionary(entries); }

// Two clocks in the clocks' list order.
struct FakeClocks {
    // The hook is static, so every player in the process sees these names while the object lives.
    // The picker puts "-" in front of them, which makes "Main" index 1 and "Q Clock" index 2 in
    // the expectations below.
    FakeClocks() {
        MovieQuantizer::clockNames.install([] { return std::vector<std::string>{"Main", "Q Clock"}; });
    }
    // Takes the names away at the end of the scope, also when an ASSERT returns early.
    // TheClockPickerListsTheClocks starts by expecting no clocks and would fail if a list were
    // left behind.
    ~FakeClocks() { MovieQuantizer::clockNames.reset(); }
};

class MovieControlsTest : public PlayerTest {
protected:
    // Looked up from the file player on each call. The cast gives null for a source of another
    // type, and callers dereference the result unchecked.
    Ref<MediaPlayerAVF> movie() {
        return std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
    }
    // A load ends in two stages: the file player settles, then the movie source stops reporting
    // that it is loading. The second wait has to run the main queue, or a result delivered there
    // would never arrive. A failed settle skips it and returns false.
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
    // The receiver is part of the value compared at the end of the round trip, so a control that
    // restored its number but dropped its receivers would fail there.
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
    // Set before the load, because the load is what applies an item's stored attributes to the
    // player.
    for (const auto& [key, value] : stored.asDictionary()) item->setAttribute(value, key);
    ASSERT_TRUE(loadMovie(item));
    const double length = movie()->duration();
    // With a length of zero the expected in point, out point and position would all be 0, and the
    // checks below would pass without proving anything.
    ASSERT_GT(length, 1);

    double in = 0, out = 0;
    ASSERT_TRUE(movie()->selection(&in, &out));
    EXPECT_NEAR(in, 0.25 * length, 1e-6);
    EXPECT_NEAR(out, 0.75 * length, 1e-6);
    EXPECT_NEAR(movie()->currentTime(), in, 1e-6) << "a load starts at the in point";
    // The load left the position at the in point, not at the stored "val" of 0.5. Setting the
    // attribute again on the loaded movie moves it there, and the read-back loop below needs that
    // to find 0.5 in "timeControl".
    movie()->setValueForAttributeKey(stored["timeControl"], "timeControl");
    EXPECT_NEAR(movie()->currentTime(), 0.5 * length, 1e-6);
    // The slider position maps linearly onto the rate: -4 + 0.75 * 8 = 2.
    EXPECT_EQ(movie()->rate(), 2.0) << "0.75 of the rate slider's -4 ... 4";
    EXPECT_TRUE(movie()->paused());
    EXPECT_EQ(movie()->volume(), 0.25);
    EXPECT_TRUE(movie()->muted());
    EXPECT_EQ(movie()->loopMode(), kLoopModeReversingLoop);
    EXPECT_EQ(movie()->quantizer()->desiredClockName(), "Q Clock");
    EXPECT_TRUE(movie()->quantizer()->enabled());
    // The index counts the picker's titles, "-" included: "-" is 0, "Main" is 1 and "Q Clock" is
    // 2.
    EXPECT_EQ(movie()->valueForAttributeKey("qpClock"), Value(int64_t(2)));
    // Compares whole dictionaries, so the envelope limits of the time control and the receivers of
    // the rate control must come back along with the values.
    for (const auto& [key, value] : stored.asDictionary())
        EXPECT_EQ(movie()->valueForAttributeKey(key), value)
            << key << ": " << movie()->valueForAttributeKey(key).debugString();

    // Wrong forms change nothing: a non-dictionary is logged and skipped, unreadable members and
    // unknown titles are ignored.
    struct Bad {
        const char* key;
        Value value;
        // True where the value is not a dictionary at all. A dictionary with an unusable member is
        // passed over without this log line.
        bool logged;
    } bad[] = {{"rateControl", Value(2), true},
               {"loopControl", Value("Loop"), true},
               {"rateControl", dict({{"val", Value("fast")}}), false},
               {"volumeControl", dict({{"val", Value(std::nan(""))}}), false},
               {"loopControl", dict({{"selectedItemName", Value("Bounce")}}), false},
               {"qpClockControl", dict({{"selectedItemName", Value("Gone Clock")}}), false},
               {"pauseControl", dict({{"val", Value("yes")}}), false}};
    for (const Bad& b : bad) {
        // A fresh capture for each entry. "rateControl" occurs twice, first expecting the message
        // and then expecting none, so a shared log would fail the second one.
        logging::Capture log;
        movie()->setValueForAttributeKey(b.value, b.key);
        EXPECT_EQ(log.contains(std::string("attribute ") + b.key + " has a value of the wrong type"), b.logged)
            << b.key;
    }
    // These are the values the stored controls gave before the loop, so none of the bad entries
    // reset a control to its default either.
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
    // The vector comparison also fixes the order of the keys and fails on any extra key, so a new
    // control that is stored at its default shows up here.
    EXPECT_EQ(fresh.keys(), (std::vector<std::string>{"clockPickerButton", "loopMode"})) << fresh.debugString();
    EXPECT_EQ(fresh["loopMode"], dict({{"selectedItemName", Value("Loop")}}));

    // From here each setter moves a control off its default, which is what makes its key appear in
    // the snapshot. The rate of -0.5 sits at (-0.5 + 4) / 8 = 0.4375 on the slider.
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
        // The second case wraps the same dictionary under "qtSourceController", so both cases must
        // restore identical state.
        Value snap;
    } cases[] = {{"as written", snap}, {"older nesting", dict({{"qtSourceController", snap}})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
        // Starts from a rate that is neither the default nor the stored one, to show that loading
        // replaces a value already set.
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
        // Whichever nesting was read, the player writes the current layout again, so the result
        // equals the unwrapped snapshot in both cases.
        EXPECT_EQ(b->createSnapshot(), snap);
    }
    // A control missing from a snapshot goes back to its default; plain values of the earlier
    // layout still count.
    Ref<MediaPlayerAVF> c = MediaPlayerAVF::make();
    // Volume and mute are moved off their defaults and then left out of the snapshot below, so the
    // expected 1.0 and false can come only from the reset of missing controls.
    c->setVolume(0.1);
    c->setMuted(true);
    // Bare values under the keys "rate", "pause" and "loopMode" instead of control dictionaries.
    // Here the loop mode is a number, and 0 selects kLoopModeCutToBlack.
    c->loadSnapshot(dict({{"rate", Value(0.25)}, {"pause", Value(true)}, {"loopMode", Value(int64_t(0))}}));
    EXPECT_EQ(c->rate(), 0.25);
    EXPECT_TRUE(c->paused());
    EXPECT_EQ(c->loopMode(), kLoopModeCutToBlack);
    EXPECT_EQ(c->volume(), 1.0);
    EXPECT_FALSE(c->muted());
    // A rate past the slider's range comes back whole.
    c->setRate(-9);
    // On the slider -9 would be (-9 + 4) / 8 = -0.625, below its lower end. Getting -9 back shows
    // that neither writing nor reading the snapshot clamps the rate to -4 ... 4.
    Ref<MediaPlayerAVF> d = MediaPlayerAVF::make();
    d->loadSnapshot(c->createSnapshot());
    EXPECT_EQ(d->rate(), -9);
}

// The buttons and the clock and sound pop-ups are the player's own item models: they take the
// player's description, drive the player, and travel in its snapshot with their receivers.
TEST_F(MovieControlsTest, ButtonAndPopUpModelsKeepTheirReceiversInTheSnapshot) {
    FakeClocks clocks;
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make();
    a->setUIItemDescription("Layer 2");
    // The second member is the text each description has to begin with. For the pop-ups that
    // includes their own name after the player's.
    const std::pair<Ref<KXUIObject>, const char*> described[] = {
        {a->transportButton("playPauseButton"), "Layer 2"},
        {a->transportButton("muteButton"), "Layer 2"},
        {a->transportButton("setInBtn"), "Layer 2"},
        {a->transportButton("clockSyncButton"), "Layer 2"},
        {a->clockPickerButton(), "Layer 2, Clock Picker"},
        {a->audioOutputsPopUpButton(), "Layer 2, Audio Output"},
        {a->audioChannelsPopUpButton(), "Layer 2, Audio Channels"}};
    for (const auto& [model, description] : described) {
        ASSERT_TRUE(model) << description;
        // rfind with position 0 can match only at the start of the string, so this is a
        // starts-with test and text after the prefix is allowed.
        EXPECT_EQ(model->uiItemDescription().rfind(description, 0), 0u) << model->uiItemDescription();
    }
    // A value arriving at a model acts on the player; the player's state shows in the models.
    a->transportButton("muteButton")->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(a->muted());
    a->clockPickerButton()->selectItemWithTitle("Q Clock", true);
    EXPECT_EQ(a->quantizer()->desiredClockName(), "Q Clock");
    // The opposite direction from the mute button above: the setter is called on the player, and
    // the button model has to follow.
    a->setPaused(true);
    EXPECT_TRUE(a->transportButton("playPauseButton")->boolValue());

    a->transportButton("playPauseButton")->createNewReceiver()->setSrcString("/OSC/items/pause");
    // A push button such as this one has no value to store, so the receiver alone must bring its
    // key into the snapshot. The mute button below is the reverse case, stored for its value
    // without a receiver.
    a->transportButton("jumpBackButton")->createNewReceiver()->setSrcString("/OSC/items/back");
    a->audioOutputsPopUpButton()->createNewReceiver()->setSrcString("/OSC/items/output");
    const Value snap = a->createSnapshot();
    for (const char* key : {"playPauseButton", "muteButton", "jumpBackButton", "audioOutputsPopUpButton"})
        EXPECT_TRUE(snap.has(key)) << key;
    Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
    b->loadSnapshot(snap);
    EXPECT_TRUE(b->paused());
    EXPECT_TRUE(b->muted());
    EXPECT_EQ(b->quantizer()->desiredClockName(), "Q Clock");
    // The first entry spells out its pair type because the element type of the braced list cannot
    // be deduced from the nested braces that follow.
    for (const auto& [model, source] :
         {std::pair<Ref<KXUIObject>, const char*>{b->transportButton("playPauseButton"), "/OSC/items/pause"},
          {b->transportButton("jumpBackButton"), "/OSC/items/back"},
          {b->audioOutputsPopUpButton(), "/OSC/items/output"}}) {
        Ref<KXNodeReceiver> r = model->receiverArray()->lockFirstObject();
        ASSERT_TRUE(r) << source;
        EXPECT_EQ(r->srcString(), source);
    }
    // Compares the complete snapshots, which also covers the receivers and any key not checked one
    // by one above.
    EXPECT_EQ(b->createSnapshot(), snap) << b->createSnapshot().debugString();

    // A snapshot saved before the controls were item models holds their bare dictionaries.
    Ref<MediaPlayerAVF> c = MediaPlayerAVF::make();
    c->loadSnapshot(dict({{"playPauseButton", dict({{"val", Value(true)}})},
                          {"reverseButton", dict({{"val", Value(true)}})},
                          {"muteButton", dict({{"val", Value(true)}})},
                          {"clockPickerButton", dict({{"selectedItemName", Value("Main")}})},
                          {"quantizedPlaybackButton", dict({{"val", Value(true)}})},
                          {"audioOutputsPopUpButton", dict({{"selectedItemName", Value("<Default Output>")}})}}));
    EXPECT_TRUE(c->paused());
    EXPECT_TRUE(c->reversed());
    EXPECT_TRUE(c->muted());
    EXPECT_EQ(c->quantizer()->desiredClockName(), "Main");
    EXPECT_TRUE(c->quantizer()->enabled());
    EXPECT_EQ(c->audioPopUps().outputIndex, 0);
    // The dictionaries must reach the item models as well as the player's state, or a view of the
    // button would show the wrong position after such a load.
    EXPECT_TRUE(c->transportButton("reverseButton")->boolValue());
    EXPECT_EQ(c->clockPickerButton()->titleOfSelectedItem(), "Main");
}

TEST_F(MovieControlsTest, TheClockPickerListsTheClocks) {
    Ref<MediaPlayerAVF> p = MediaPlayerAVF::make();
    EXPECT_EQ(MediaPlayerAVF::clockPickerTitles(),
              (std::vector<std::string>{"No clocks- you need to create one if you want to use this!"}));
    // Without clocks the picker holds a single notice. Choosing its index 0 must not count as a
    // choice, so the index reads -1 afterwards.
    p->setValueForAttributeKey(Value(int64_t(0)), "qpClock");
    EXPECT_EQ(p->valueForAttributeKey("qpClock"), Value(int64_t(-1))) << "nothing to choose without clocks";

    // Installed only now, after the empty list was checked. The same call must then return the
    // clocks, so the titles have to be fetched anew and not kept from the first call.
    FakeClocks clocks;
    EXPECT_EQ(MediaPlayerAVF::clockPickerTitles(), (std::vector<std::string>{"-", "Main", "Q Clock"}));
    // The entries build on each other. Index 2 chooses "Q Clock", then 9 and -1 lie outside the
    // three titles and leave that choice alone, and 0 is the "-" entry, which clears the name. In
    // another order the expected names would differ.
    struct Case {
        int64_t index;
        const char* name;
    } cases[] = {{1, "Main"}, {2, "Q Clock"}, {9, "Q Clock"}, {-1, "Q Clock"}, {0, ""}};
    for (const Case& c : cases) {
        p->setValueForAttributeKey(Value(c.index), "qpClock");
        EXPECT_EQ(p->quantizer()->desiredClockName(), c.name) << c.index;
    }
    // The last entry of the loop left an empty name, and the picker shows that as "-".
    EXPECT_EQ(p->valueForAttributeKey("qpClockControl"), dict({{"selectedItemName", Value("-")}}));
    // A stored clock that is not (yet) listed stays the desired one.
    p->loadSnapshot(dict({{"desiredClockName", Value("Later Clock")}}));
    EXPECT_EQ(p->quantizer()->desiredClockName(), "Later Clock");
    // "Later Clock" is not among the titles, so no index can stand for it and -1 is reported. The
    // index alone therefore does not tell whether a clock is wanted; the desired name does.
    EXPECT_EQ(p->valueForAttributeKey("qpClock"), Value(int64_t(-1)));
}

namespace {

// 12 s at 29.97 fps, made once per build tree.
std::string ntscMovie() {
    // The rate is 30000/1001, about 29.97 fps, so a frame lasts about 0.0334 s. Twelve seconds are
    // not a whole number of frames, which is why the duration is checked to within 0.05. An empty
    // path means that the movie could not be made.
    return mediafix::make("jumps_2997.avi",
                          "ffmpeg -v error -y -f lavfi -i \"testsrc2=s=32x24:r=30000/1001:d=12\" -c:v mjpeg -q:v 8");
}

}  // namespace

TEST_F(MovieControlsTest, JumpsMoveByTheirUnitAndWrapInsideTheSpan) {
    const std::string path = ntscMovie();
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the movie";
    ASSERT_TRUE(loadMovie(itemAt(path, 1)));
    Ref<MediaPlayerAVF> m = movie();
    ASSERT_NEAR(m->nativeFPS(), 29.97, 0.01);
    ASSERT_NEAR(m->duration(), 12, 0.05);
    // While paused the position stays where a seek or a jump put it. The jump checks below allow
    // only 1e-9, which running playback would exceed.
    m->setPaused(true);
    EXPECT_EQ(m->jumpTimeUnit(), MediaPlayerAVF::kJumpSeconds);
    // The slider stores a normalised value whose default is 0.25, and the seconds range ends at 3:
    // 0.25 * 3 = 0.75.
    EXPECT_EQ(m->jumpValue(), 0.75) << "a quarter of 0 ... 3 s";

    // The slider's range and marks per unit.
    struct Unit {
        long unit;
        const char* name;
        double hi;
        std::vector<double> marks;
        bool enabled;
    } units[] = {{MediaPlayerAVF::kJumpFrames, "Frames", 90, {}, true},
                 {MediaPlayerAVF::kJumpSeconds, "Seconds", 3, {1, 2}, true},
                 {MediaPlayerAVF::kJumpBeats, "Beats", 12, {1, 2, 4, 8}, true},
                 {MediaPlayerAVF::kJumpTimeSliderMark, "Time Slider Mark", 3, {}, false}};
    for (const Unit& u : units) {
        m->jumpTimeUnitButtonUsed(u.unit);
        const MediaPlayerAVF::JumpSlider s = m->jumpSlider();
        EXPECT_EQ(s.name, u.name);
        // Jumping to marks needs no distance, so its slider is disabled and the upper limit of 3
        // in that table row is not compared.
        if (u.enabled) {
            EXPECT_EQ(s.hi, u.hi) << u.name;
        }
        EXPECT_EQ(s.marks, u.marks) << u.name;
        EXPECT_EQ(s.enabled, u.enabled) << u.name;
    }

    // A 4/4 clock of 2 s measures.
    MovieQuantizer::clockNamed.install([](const std::string& name) -> std::optional<QuantizeClock> {
        // Any other name, the empty one included, finds no clock. The "beats without a clock" row
        // depends on that to stay at 5.
        if (name != "Main") return std::nullopt;
        // A measure of 2 s with 4 beats makes a beat 0.5 s long, so a jump of 2 beats goes from 5
        // to 6.
        return QuantizeClock{2.0, 4, 0, 0};
    });
    const double frame = 1 / m->nativeFPS();
    // Numeric jumps wrap by the length of the in/out span. In 2 ... 10, 9 + 3 = 12 is 2 past the
    // out point and lands at 2 + 2 = 4, while 3 - 3 = 0 is 2 before the in point and lands at 10 -
    // 2 = 8. In 2 ... 3 a jump of 3 covers three whole spans and returns to 2.5.
    struct Jump {
        const char* what;
        long unit;
        double value;
        const char* clock;
        // Chapter times for the mark jumps. A mark at the current position does not count: from 5
        // with marks 3, 5 and 7, forward gives 7 and back gives 3.
        std::vector<double> marks;
        double in, out, from;
        bool forward;
        // Without marks the target is the end or start of the whole movie, not of the span: the
        // last two rows expect the duration and 0 although the span is 2 ... 10.
        double to;
    } jumps[] = {
        {"seconds forward", MediaPlayerAVF::kJumpSeconds, 1, "", {}, 0, 12, 5, true, 6},
        {"seconds past the out point wrap to the in side", MediaPlayerAVF::kJumpSeconds, 3, "", {}, 2, 10, 9, true, 4},
        {"seconds before the in point wrap to the out side",
         MediaPlayerAVF::kJumpSeconds,
         3,
         "",
         {},
         2,
         10,
         3,
         false,
         8},
        {"many spans at once", MediaPlayerAVF::kJumpSeconds, 3, "", {}, 2, 3, 2.5, true, 2.5},
        {"in equal to out: no jump", MediaPlayerAVF::kJumpSeconds, 3, "", {}, 4, 4, 4, true, 4},
        {"frames", MediaPlayerAVF::kJumpFrames, 15, "", {}, 0, 12, 5, true, 5 + 15 * frame},
        {"frames back", MediaPlayerAVF::kJumpFrames, 30, "", {}, 0, 12, 5, false, 5 - 30 * frame},
        {"beats of the clock", MediaPlayerAVF::kJumpBeats, 2, "Main", {}, 0, 12, 5, true, 6},
        {"beats without a clock", MediaPlayerAVF::kJumpBeats, 2, "", {}, 0, 12, 5, true, 5},
        {"the next mark", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {3, 5, 7}, 0, 12, 5, true, 7},
        {"past the last mark: the first", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {3, 5, 7}, 0, 12, 8, true, 3},
        {"the previous mark", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {3, 5, 7}, 0, 12, 5, false, 3},
        {"before the first mark: the last", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {3, 5, 7}, 0, 12, 2, false, 7},
        {"no marks: the end", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {}, 2, 10, 5, true, m->duration()},
        {"no marks: the start", MediaPlayerAVF::kJumpTimeSliderMark, 0, "", {}, 2, 10, 5, false, 0},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.what);
        // Built and set for every row, even when it stays empty, so the chapters of the row before
        // cannot become jump targets in this one.
        Value marks = Value::array();
        for (double t : j.marks) marks.push_back(dict({{"time", Value(t)}, {"title", Value("c")}}));
        m->setChapters(marks);
        m->setQuantizeClockName(j.clock);
        m->setSelection(j.in, j.out);
        // Comes after the new selection, so that the jump starts from the row's own position
        // whatever the change of span did to the old one.
        m->seekToTime(j.from);
        // The unit goes first because the value is placed on that unit's range: 15 lies within the
        // 90 of frames but far outside the 3 of seconds. Rows with the value 0 jump to marks and
        // set no distance.
        m->jumpTimeUnitButtonUsed(j.unit);
        if (j.value) m->setJumpValue(j.value);
        m->jumpButtonUsed(j.forward);
        EXPECT_NEAR(m->currentTime(), j.to, 1e-9);
    }
    // The hook is static and would otherwise serve later tests. The loop above uses EXPECT and no
    // ASSERT, so a failed row still gets here.
    MovieQuantizer::clockNamed.reset();

    // A player that is not the file player's current source does not jump.
    Ref<MediaPlayerAVF> loose = MediaPlayerAVF::make();
    loose->jumpButtonUsed(true);
    EXPECT_EQ(loose->currentTime(), 0);
}

TEST_F(MovieControlsTest, InOutButtonsMoveTheSpanEnds) {
    ASSERT_TRUE(loadMovie(itemAt(ntscMovie(), 1)));
    Ref<MediaPlayerAVF> m = movie();
    const double length = m->duration();
    m->setPaused(true);
    using B = MediaPlayerAVF::InOutButton;
    // The steps run on one player, and each starts from the span the step before left. Setting in
    // at 9 while out is 8 gives 8 ... 8: the in point stops at the out point instead of pushing
    // it. The reset buttons ignore the position, so ResetIn at 5 gives 0.
    struct Step {
        B button;
        double at, in, out;
    } steps[] = {{B::SetIn, 3, 3, length}, {B::SetOut, 8, 3, 8}, {B::SetIn, 9, 8, 8},
                 {B::ResetIn, 5, 0, 8},    {B::SetOut, 1, 0, 1}, {B::ResetOut, 1, 0, length}};
    for (const Step& s : steps) {
        m->seekToTime(s.at);
        m->inOutBtnUsed(s.button);
        // No step expects -1, so an end that the call failed to fill in would show.
        double in = -1, out = -1;
        ASSERT_TRUE(m->selection(&in, &out));
        EXPECT_EQ(in, s.in) << int(s.button) << " at " << s.at;
        EXPECT_EQ(out, s.out) << int(s.button) << " at " << s.at;
    }
}

TEST_F(MovieControlsTest, JumpAndInOutControlsTravelInSnapshots) {
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make();
    a->jumpTimeUnitButtonUsed(MediaPlayerAVF::kJumpFrames);
    // The default is 0.25. A value at its default would leave "jumpTimeSlider" out of the snapshot
    // and give the next checks nothing to compare.
    a->setJumpNormalisedValue(0.5);
    Value snap = a->createSnapshot();
    EXPECT_EQ(snap["jumpTimeUnitButton"], dict({{"selectedItemName", Value("Frames")}}));
    EXPECT_EQ(snap["jumpTimeSlider"], dict({{"val", Value(0.5)}}));
    for (const char* key : {"jumpFwdButton", "jumpBackButton", "setInBtn", "resetInBtn", "setOutBtn", "resetOutBtn",
                            "clockSyncButton", "audioOutputsPopUpButton", "audioChannelsPopUpButton"})
        EXPECT_FALSE(snap.has(key)) << key << " is at its default";

    // A receiver on a push button is all it stores, and it comes back.
    for (const char* key : {"jumpFwdButton", "setOutBtn", "clockSyncButton"})
        a->transportButton(key)->createNewReceiver()->setSrcString("/midi/note/60");
    snap = a->createSnapshot();
    for (const char* key : {"jumpFwdButton", "setOutBtn", "clockSyncButton"}) EXPECT_TRUE(snap.has(key)) << key;
    Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
    b->loadSnapshot(snap);
    EXPECT_EQ(b->jumpTimeUnit(), MediaPlayerAVF::kJumpFrames);
    EXPECT_EQ(b->jumpNormalisedValue(), 0.5);
    EXPECT_EQ(b->createSnapshot(), snap) << b->createSnapshot().debugString();
    // Missing from a snapshot, the jump controls go back to their defaults; so they do on a reset.
    b->loadSnapshot(dict({}));
    EXPECT_EQ(b->jumpTimeUnit(), MediaPlayerAVF::kJumpSeconds);
    EXPECT_EQ(b->jumpNormalisedValue(), 0.25);
    // The receivers copied over from the first player must be gone as well, since any one of them
    // would add its button's key here.
    EXPECT_EQ(b->createSnapshot().keys(), (std::vector<std::string>{"clockPickerButton", "loopMode"}));
    a->resetToDefault();
    EXPECT_EQ(a->jumpTimeUnit(), MediaPlayerAVF::kJumpSeconds);
    EXPECT_EQ(a->jumpNormalisedValue(), 0.25);
}

TEST_F(MovieControlsTest, TheScratchSliderScrubsWhileItHoldsThePause) {
    ASSERT_TRUE(loadMovie(itemAt(ntscMovie(), 1)));
    Ref<MediaPlayerAVF> m = movie();
    const Ref<ScratchSliderControl>& scratch = m->scratchSlider();
    ASSERT_TRUE(scratch);
    // The span bounds the scrubbing, so 10 and 2 are the limits the last two cases run into.
    m->setSelection(2, 10);
    // 90 points are one second, so -180 goes back from 5 to 3. The 900 points ask for 9 + 10 = 19
    // and are held at 10, and the -45 after them moves straight to 9.5: travel beyond a limit is
    // dropped, not saved up to be undone first.
    struct Case {
        const char* what;
        bool pausedBefore;
        double from;
        std::vector<double> drags;  // points of horizontal travel per event
        double to;
    } cases[] = {
        {"90 points are one second", false, 5, {45, 45}, 6},
        {"back", true, 5, {-180}, 3},
        {"held at the out point", false, 9, {900, -45}, 9.5},
        {"held at the in point", true, 3, {-900}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the mouse goes down, because the gesture takes note of the pause state at
        // that moment and returns to it on release. The cases cover both states.
        m->setPaused(c.pausedBefore);
        m->seekToTime(c.from);
        scratch->mouseDown();
        EXPECT_TRUE(m->paused()) << "playback holds while scrubbing";
        for (double dx : c.drags) scratch->mouseDragged(dx);
        EXPECT_NEAR(m->currentTime(), c.to, 1e-9);
        scratch->mouseUp();
        EXPECT_EQ(m->paused(), c.pausedBefore) << "the pause state the gesture found";
    }
    // A disabled model, or a drag without a mouse down, moves nothing.
    m->setPaused(false);
    m->seekToTime(5);
    scratch->mouseDragged(90);
    // With the model disabled, the mouse down must not start a gesture. Had it done so, it would
    // have paused the movie and the drag of 90 points would have moved it from 5 to 6.
    scratch->sliderUIObject()->setEnabled(false);
    scratch->mouseDown();
    scratch->mouseDragged(90);
    scratch->mouseUp();
    EXPECT_EQ(m->currentTime(), 5);
    EXPECT_FALSE(m->paused());
    scratch->sliderUIObject()->setEnabled(true);
}

namespace {
// A view of a slider that, asked once to redraw, runs a call on a thread of its own first: it
// stands for the render thread acting between a set of the slider and the set's action.
class BetweenSetAndAction : public UIObjectViewProtocol {
    // The constructor is protected, so the factory needs this friendship to build the object.
    friend struct ::ObjectFactory;

public:
    static Ref<BetweenSetAndAction> make(std::function<void()> fn) {
        Ref<BetweenSetAndAction> view = makeObject<BetweenSetAndAction>();
        view->fn_ = std::move(fn);
        return view;
    }
    Ref<KXUIObject> myObject() const override { return object_.lock(); }
    void setMyObject(const Ref<KXUIObject>& object) override { object_ = object; }
    void setSpritesNeedUpdate() override {
        // The exchange clears the flag before the thread starts. The call may set the slider and
        // so get here again, and it must then find the flag down, or it would start another
        // thread. Joining holds the setter until the call is done, which makes the order certain:
        // set, upkeep, action.
        if (armed.exchange(false)) std::thread(fn_).join();
    }
    void setNeedsRender() override {}
    // Atomic because the test's thread and the thread started above can both get to it.
    std::atomic<bool> armed{false};

protected:
    BetweenSetAndAction() = default;

private:
    // Weak, so that the view does not keep its slider alive.
    WeakRef<KXUIObject> object_;
    std::function<void()> fn_;
};
}  // namespace

// A click on a paused movie's time slider seeks to the time the click set, although the render
// thread's upkeep, following the movie, sets the slider back to the old time before the click's
// action runs.
TEST_F(MovieControlsTest, AClickOnTheTimeSliderSeeksToItsTimeWhileTheRenderThreadFollowsTheMovie) {
    ASSERT_TRUE(loadMovie(itemAt(ntscMovie(), 1)));
    Ref<MediaPlayerAVF> m = movie();
    m->setPaused(true);
    m->seekToTime(2);
    const double length = m->duration();
    // Half of the length is then more than 4, clearly apart from the old position of 2, so a seek
    // to the wrong one of the two times cannot pass.
    ASSERT_GT(length, 8);
    const Ref<SliderUIObject>& slider = m->timeSlider();
    auto render = BetweenSetAndAction::make([m] { m->renderUpkeep(); });
    slider->addView(render);
    // Armed only after the view was added, so a redraw asked for by adding it cannot use up the
    // single run.
    render->armed = true;
    slider->setDoubleValueAndOutput(0.5, true, true);  // the click
    // Shows that the upkeep really ran in between. Otherwise the checks below would pass without
    // the situation they are meant for.
    EXPECT_FALSE(render->armed) << "the render thread did not run between the set and its action";
    // The upkeep has set the slider back towards 2 by the time the action runs. An action that
    // read its time from the slider would end there, so the clicked time has to be carried
    // separately.
    EXPECT_NEAR(m->currentTime(), 0.5 * length, 1e-6);
    EXPECT_NEAR(slider->rangedValue(), 0.5 * length, 1e-6) << "the slider shows where the movie went";
    slider->removeView(render);
}

TEST_F(MovieControlsTest, TheScratchSliderIsStoredOnlyWhenNotAtItsDefault) {
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make();
    // Pairs with the check after the receiver is added: the key appears because of the receiver,
    // since the slider's value is not touched in this test.
    EXPECT_FALSE(a->createSnapshot().has("scratchSlider"));
    a->scratchSlider()->sliderUIObject()->createNewReceiver()->loadSnapshot(dict({{"src", Value("/OSC/scratch")}}));
    const Value snap = a->createSnapshot();
    ASSERT_TRUE(snap["scratchSlider"].isDictionary()) << snap.debugString();

    Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
    b->loadSnapshot(snap);
    EXPECT_EQ(b->createSnapshot()["scratchSlider"], snap["scratchSlider"]);
    // Missing from a snapshot it goes back to its default.
    b->loadSnapshot(dict({}));
    EXPECT_FALSE(b->createSnapshot().has("scratchSlider"));
    // Described like the player; gone with it.
    a->setUIItemDescription("Layer 2");
    EXPECT_NE(a->scratchSlider()->sliderUIObject()->uiItemDescription().find("Layer 2"), std::string::npos);
    a->prepareToBeDeleted();
    // The player object is still referenced here, so its slider can be asked. It must have been
    // marked as deleted together with the player.
    EXPECT_TRUE(a->scratchSlider()->sliderUIObject()->deleted());
}

TEST_F(MovieControlsTest, TheLoopModeAndJumpUnitPopUpModelsSetAndShowTheirValues) {
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make();
    const Ref<PopUpButtonUIObject>& popUp = a->loopModePopUpButton();
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Loop");
    // A choice (a view, a receiver) sets the mode; a mode set in code shows in the pop-up.
    popUp->selectItemWithTitle(std::string("Hold On End"));
    EXPECT_EQ(a->loopMode(), kLoopModeHoldOnEnd);
    a->setLoopMode(kLoopModeReversingLoop);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Reversing Loop");
    // The same for the jump unit.
    EXPECT_EQ(a->jumpTimeUnitButton()->titleOfSelectedItem(), "Seconds");
    a->jumpTimeUnitButton()->selectItemWithTitle(std::string("Beats"));
    EXPECT_EQ(a->jumpTimeUnit(), MediaPlayerAVF::kJumpBeats);
    a->jumpTimeUnitButtonUsed(MediaPlayerAVF::kJumpFrames);
    EXPECT_EQ(a->jumpTimeUnitButton()->titleOfSelectedItem(), "Frames");

    // Its receivers travel under "loopMode" and come back.
    popUp->indexReceiver()->loadSnapshot(dict({{"src", Value("/OSC/loop/index")}}));
    const Value snap = a->createSnapshot();
    EXPECT_EQ(snap["loopMode"]["selectedItemName"], Value("Reversing Loop"));
    Ref<MediaPlayerAVF> b = MediaPlayerAVF::make();
    b->loadSnapshot(snap);
    EXPECT_EQ(b->loopMode(), kLoopModeReversingLoop);
    EXPECT_EQ(b->createSnapshot()["loopMode"], snap["loopMode"]);
    // A title it does not list keeps the mode.
    b->loadSnapshot(dict({{"loopMode", dict({{"selectedItemName", Value("Bounce")}})}}));
    // The player was on this mode already, so the unknown title neither changed it nor sent it
    // back to "Loop", the default. The pop-up has to agree with the mode.
    EXPECT_EQ(b->loopMode(), kLoopModeReversingLoop);
    EXPECT_EQ(b->loopModePopUpButton()->titleOfSelectedItem(), "Reversing Loop");
}
