// Looper tracks driven tick by tick, and the looper with a clock at 120 BPM in 4/4 (a measure
// every 2 s of the fake control clock).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/top/ControlTick.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/plugins/looper/DataLooper.h"
#include "app/plugins/looper/DataLooperOptions.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/Pasteboard.h"
#include "tests/app/plugins/PluginsTestSupport.h"

namespace {
// What a node got last, read as a number (NaN for nothing).
double nodeNumber(const std::string& address) {
    // A missing node and a node that has received nothing both come back as NaN, which compares
    // equal to no number, so a check against an expected value fails instead of passing on a stray
    // 0.
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    auto value = node ? node->lastReceivedValue() : std::nullopt;
    return value ? value->calculateDoubleValue() : NAN;
}

// Stands in for the looper that normally answers a track's questions about recording. The tests
// flip the plain fields while the track is running, and the overrides report whatever the fields
// hold at the time of the call. The plugin name forms the first part of the track's node address,
// "/Looper Test/T".
struct Options : DataLooperTrackRecorder {
    bool wait = false, cont = false, truncate = true;
    // A fraction of a measure. With 0.5, a recording left at 1.2 is cut back to 1 measure, while
    // one left at 1.7 is filled up to 2.
    double threshold = 0.5;
    bool waitToStart() const override { return wait; }
    bool continueRecording() const override { return cont; }
    bool truncateFlag() const override { return truncate; }
    double truncateThreshold() const override { return threshold; }
    std::string pluginName() const override { return "Looper Test"; }
};

// Drives one bare track without a looper or a clock plugin: a test passes clock times in measures
// straight to applyClockTime and reads the result from the track or its node.
class TrackTest : public ::testing::Test {
protected:
    // The recorder supplies the first part of the node address and the name supplies the second,
    // so both have to be set before published() can find the node.
    void SetUp() override {
        options_ = std::make_shared<Options>();
        track_ = DataLooperTrack::make();
        track_->setRecorder(options_);
        track_->setName("T");
    }
    // Every track that a test makes by hand gets the same call before it is dropped.
    void TearDown() override { track_->prepareToBeDeleted(); }
    // Moves the slider as a user would and checks that the track's own sliderValue follows at
    // once, before any tick. The ASSERT leaves this helper only; the calling test carries on after
    // a failure.
    void slider(double v) {
        track_->valueSlider()->setDoubleValue(v);
        ASSERT_DOUBLE_EQ(track_->sliderValue(), v);
    }
    // Ticks from `from` to `to` measures of the clock in steps of 1/60 measure.
    void run(double from, double to) {
        // Each time is computed from the index rather than by adding up steps, so rounding errors
        // do not pile up over long runs. The 1e-9 margin leaves out the end itself: run(0, 10)
        // makes 600 ticks, the last at about 9.983.
        for (int i = 0; from + i / 60.0 < to - 1e-9; ++i) track_->applyClockTime(from + i / 60.0);
    }
    double published() const { return nodeNumber("/Looper Test/T"); }

    // Shared with the track as its recorder, so a changed field counts for the next decision the
    // track makes.
    std::shared_ptr<Options> options_;
    Ref<DataLooperTrack> track_;
};
}  // namespace

TEST_F(TrackTest, ANewTrackIsSoloAndPublishesItsSliderWhileTheClockMoves) {
    EXPECT_EQ(track_->mode(), DataLooperTrack::kSolo);
    EXPECT_EQ(track_->status(), 1);
    EXPECT_EQ(track_->trackLabel(), "T (solo)");
    EXPECT_EQ(track_->modePUB()->titleOfSelectedItem(), "Solo");
    EXPECT_EQ(track_->nodeAddress(), "/Looper Test/T");
    slider(0.25);
    track_->applyClockTime(0.3);
    EXPECT_DOUBLE_EQ(published(), 0.25);
    // The same time again publishes nothing.
    slider(0.75);
    track_->applyClockTime(0.3);
    EXPECT_DOUBLE_EQ(published(), 0.25);
    // Times that are not finite must leave the position alone; otherwise every later comparison
    // with the last time would be spoiled.
    for (double bad : {NAN, INFINITY, -INFINITY}) track_->applyClockTime(bad);
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0.3);
}

// lastTime() is the track's own position and not the clock's time. Entering another measure sets
// it to the measures counted so far plus the fraction of the new time: from 3.7 to 4.3 one start
// is counted and 0.3 is added, which gives 1.3. How many measures the clock jumped, or in which
// direction, makes no difference.
TEST_F(TrackTest, MeasureStartsAreCountedWhenTheClockEntersAnotherMeasure) {
    struct Case {
        double last, now, want;
    } cases[] = {
        {0.90, 1.10, 1.10},  // an ordinary start
        {3.7, 4.3, 1.3},     // a start below one half, in one tick
        {5.3, 0.0, 1.0},     // a restart of the clock
        {2.2, 7.6, 1.6},     // a gap of several measures counts one start
    };
    for (const Case& c : cases) {
        // Each case needs a new track, because the count of measures would carry over from the
        // case before.
        auto t = DataLooperTrack::make();
        t->applyClockTime(c.last);
        t->applyClockTime(c.now);
        EXPECT_DOUBLE_EQ(t->lastTime(), c.want) << c.last << " -> " << c.now;
        t->prepareToBeDeleted();
    }
    // Back inside one measure: skipped with one log line, not one per tick.
    logging::Capture log;
    // The ten ticks from 0.10 to 0.19 lie before 0.4 in the same measure, so they are neither a
    // start nor progress. The position holds at 0.4 until the clock passes it again at 0.5.
    track_->applyClockTime(0.4);
    for (int i = 0; i < 10; ++i) track_->applyClockTime(0.1 + i * 0.01);
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0.4);
    EXPECT_EQ(log.count("bailing"), 1u);
    track_->applyClockTime(0.5);
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0.5);
}

TEST_F(TrackTest, RecNewThenPlayLoopsTheRecording) {
    slider(0.2);
    track_->setMode(DataLooperTrack::kRecNew);
    // Entering Rec(New) stores the slider's value at position 0 straight away, before any tick, so
    // the loop has a value from its very beginning.
    EXPECT_EQ(track_->values(), (DataLooperTrackValues{{0, 0.2}}));
    EXPECT_EQ(track_->trackLabel(), "T (REC)");
    // The slider is at i/100 when the time is i/50, so each recorded value is half its position.
    // That makes the value expected at any loop position easy to work out.
    for (int i = 1; i < 100; ++i) {
        slider(i / 100.0);
        track_->applyClockTime(i / 50.0);  // two measures
    }
    track_->setMode(DataLooperTrack::kPlay);
    // Left at 1.98: filled to the end of the measure, a loop of 2.
    EXPECT_DOUBLE_EQ(track_->loopLength(), 2);
    const DataLooperTrackValues vals = track_->values();
    // Points must stay in time order, with equal times allowed. The filling at the end of the
    // measure must not break that order.
    for (size_t i = 1; i < vals.size(); ++i) ASSERT_LE(vals[i - 1].time, vals[i].time);
    // Going from recording to Play puts the position back to the loop's start.
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0);
    // The clock goes from 1.98 to 2.5 and enters one new measure, so the position becomes 1 + 0.5
    // = 1.5. The point stored there came from i = 75, with the value 0.75.
    track_->applyClockTime(2.5);  // a measure start: loop position 1.5
    EXPECT_NEAR(published(), 0.75, 1e-9);
    EXPECT_NEAR(track_->valueSlider()->doubleValue(), 0.75, 1e-9);
    // Playback moves the slider on screen to 0.75, but sliderValue() keeps the 0.99 that was last
    // set by hand. Live input and playback therefore stay apart.
    EXPECT_DOUBLE_EQ(track_->sliderValue(), 0.99);  // the slider follows playback only
}

TEST_F(TrackTest, LeavingARecordingTruncatesOrFillsTheLastMeasure) {
    struct Case {
        bool truncate;
        double leaveAt, wantLength;
    } cases[] = {{true, 1.2, 1}, {true, 1.7, 2}, {false, 1.2, 2}};
    for (const Case& c : cases) {
        options_->truncate = c.truncate;
        track_->setMode(DataLooperTrack::kSolo);
        // Ticking exactly on a measure puts each recording at the start of a measure, wherever the
        // previous case left the clock.
        track_->applyClockTime(100);  // a fresh measure of the clock
        track_->setMode(DataLooperTrack::kRecNew);
        // Begins one step after 100, since that tick has already been given. The extra 1e-6 is
        // more than the margin in run(), so the tick at the leaving time itself is included.
        run(100 + 1 / 60.0, 100 + c.leaveAt + 1e-6);
        track_->setMode(DataLooperTrack::kPlay);
        EXPECT_DOUBLE_EQ(track_->loopLength(), c.wantLength) << c.truncate << " " << c.leaveAt;
        // The last point must lie before the loop's end, not on it, since the end is also position
        // 0 of the next round.
        EXPECT_LT(track_->trackValsMaxDuration(), c.wantLength);
    }
}

// Solo lets the position grow without a loop to wrap it, so it stands at 10 or more when Rec(Add)
// begins. Recording has to start from inside the loop instead: two measures of ticks must give a
// loop of 2, not one that also spans the ten measures of Solo.
TEST_F(TrackTest, RecAddAfterSoloStartsInsideTheLoop) {
    track_->applyClockTime(0.0);
    run(0, 10);  // ten measures of Solo
    track_->applyClockTime(10.0);
    EXPECT_GE(track_->lastTime(), 10);
    track_->setMode(DataLooperTrack::kRecAdd);
    run(10 + 1 / 60.0, 12 - 1e-6);
    track_->setMode(DataLooperTrack::kPlay);
    EXPECT_DOUBLE_EQ(track_->loopLength(), 2);
}

TEST_F(TrackTest, RecOverReplacesThePassedPointsAlsoAcrossTheLoopEnd) {
    DataLooperTrackValues loop;
    for (int i = 0; i < 8; ++i) loop.push_back({i * 0.25, 0.0});
    // A point close to the end of the last measure, which lies on the path of the recording when
    // it crosses the loop end further down.
    loop.push_back({1.98, 0.0});
    ASSERT_TRUE(track_->editCompleteLoadTrackVals(loop));
    track_->setMode(DataLooperTrack::kPlay);
    track_->applyClockTime(0.0);
    track_->applyClockTime(0.9);  // at 0.9
    slider(1.0);
    track_->setMode(DataLooperTrack::kRecOver);
    track_->applyClockTime(0.95);
    // Two ticks while recording over write two points with the value 1.0, at 0.95 and 1.3. The old
    // points between 0.9 and 1.3 go, although no tick landed on them; if they stayed, playback
    // would jump back to 0 between the new values.
    track_->applyClockTime(1.3);  // 0.9 -> 1.3: points 1.0 and 1.25 replaced
    DataLooperTrackValues v = track_->values();
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& p) { return p.value == 1.0; }), 2);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& p) { return p.time == 1.0 || p.time == 1.25; }), 0);
    track_->applyClockTime(1.99);  // 1.99 -> wraps to 0.2 at the next start
    // This tick crosses the loop end. The old point at 0 is replaced by one with the slider's
    // value, and another is written at 0.2, so the new round starts with the recorded value and
    // not with the old one.
    track_->applyClockTime(2.2);
    v = track_->values();
    EXPECT_EQ(v.front(), (DataLooperTrackValue{0, 1.0}));
    EXPECT_NEAR(v[1].time, 0.2, 1e-9);
    EXPECT_EQ(v[1].value, 1.0);
    for (size_t i = 1; i < v.size(); ++i) ASSERT_LE(v[i - 1].time, v[i].time);
    // Edits are refused while the track records.
    logging::Capture log;
    EXPECT_FALSE(track_->editCompleteLoadTrackVals(loop));
    EXPECT_TRUE(log.contains("while it records"));
}

// With both options on, changes into and out of recording are held until the clock enters another
// measure. The label shows the pending change in the meantime.
TEST_F(TrackTest, WaitToStartAndContinueRecordingWaitForTheNextMeasure) {
    options_->wait = true;
    options_->cont = true;
    slider(0.4);
    track_->applyClockTime(0.5);
    track_->setMode(DataLooperTrack::kRecNew);
    EXPECT_EQ(track_->trackLabel(), "T (Waiting to REC)");
    track_->applyClockTime(0.7);
    // The tick at 0.7 falls in the waiting time: it adds no point to the one stored on entering
    // the mode, yet the slider is still published.
    EXPECT_EQ(track_->valueCount(), 1u);
    EXPECT_DOUBLE_EQ(published(), 0.4);
    track_->applyClockTime(1.1);  // the start: a second point at 0
    // Recording begins at the measure start with a point at position 0 and not at 0.1, where the
    // tick at 1.1 fell. The point from entering the mode stays, so two points share the time 0.
    EXPECT_EQ(track_->values(), (DataLooperTrackValues{{0, 0.4}, {0, 0.4}}));
    track_->applyClockTime(1.5);
    track_->setMode(DataLooperTrack::kPlay);
    // Play was asked for at 1.5, but the mode stays Rec(New) until the tick at 2.05 enters the
    // next measure.
    EXPECT_EQ(track_->mode(), DataLooperTrack::kRecNew);
    EXPECT_EQ(track_->trackLabel(), "T (REC, waiting to Stop)");
    track_->applyClockTime(1.9);
    track_->applyClockTime(2.05);
    EXPECT_EQ(track_->mode(), DataLooperTrack::kPlay);
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0);
    // Rec(Add) ending its wait publishes nothing empty.
    track_->setMode(DataLooperTrack::kRecAdd);
    track_->setMode(DataLooperTrack::kSolo);
    auto node = track_->node();
    ASSERT_TRUE(node);
    // The last message is kept and compared after the tick, since a number alone would not show
    // that the same value had been sent again.
    const Ref<OSCMessage> before = node->lastReceivedMessage();
    track_->applyClockTime(3.1);
    EXPECT_EQ(track_->mode(), DataLooperTrack::kSolo);
    EXPECT_EQ(node->lastReceivedMessage(), before);
}

TEST_F(TrackTest, LockedTracksRefuseRecordModesAndPlayOnceEndsInSolo) {
    track_->lockButton()->setBoolValue(true);
    // Choosing through the pop-up has to be refused in two places: the mode stays Solo, and the
    // pop-up's title goes back to Solo so that it does not show a mode the track is not in.
    track_->modePUB()->selectItemWithTitle(std::string("Rec(Over)"));
    EXPECT_EQ(track_->mode(), DataLooperTrack::kSolo);
    EXPECT_EQ(track_->modePUB()->titleOfSelectedItem(), "Solo");
    track_->lockButton()->setBoolValue(false);
    ASSERT_TRUE(track_->editCompleteLoadTrackVals({{0, 0.5}, {0.5, 0.5}}));
    track_->setMode(DataLooperTrack::kPlayOnceThenSolo);
    track_->applyClockTime(0.2);
    EXPECT_EQ(track_->mode(), DataLooperTrack::kPlayOnceThenSolo);
    // The last point is at 0.5, so the tick at 0.6 ends the single round without waiting for the
    // end of the measure. That tick does not move the position, which stays at 0.2.
    track_->applyClockTime(0.6);
    EXPECT_EQ(track_->mode(), DataLooperTrack::kSolo);
    EXPECT_DOUBLE_EQ(track_->lastTime(), 0.2);
}

TEST_F(TrackTest, SnapshotsRestoreARecordModeAsPlayWithSortedPoints) {
    // The points are given out of order on purpose; they have to come back sorted from the
    // snapshot.
    ASSERT_TRUE(track_->editCompleteLoadTrackVals({{0, 0.1}, {1.5, 0.9}, {1.0, 0.5}}));
    slider(0.3);
    track_->setMode(DataLooperTrack::kRecOver);
    Value snap = track_->createSnapshot();
    ASSERT_TRUE(snap["data"].isData());
    // Three points at sixteen bytes each. A change to the size of a record would also affect
    // stored snapshots.
    EXPECT_EQ(snap["data"].size(), 48u);
    auto again = DataLooperTrack::make();
    again->loadSnapshot(snap);
    // A restored track must not start recording over its points by itself, so Rec(Over) comes back
    // as Play.
    EXPECT_EQ(again->mode(), DataLooperTrack::kPlay);
    EXPECT_EQ(again->values(), (DataLooperTrackValues{{0, 0.1}, {1.0, 0.5}, {1.5, 0.9}}));
    EXPECT_DOUBLE_EQ(again->sliderValue(), 0.3);
    again->prepareToBeDeleted();
}

TEST_F(TrackTest, DraggingTheTrackOutBindsToItsNode) {
    // The dictionary holds one entry for each kind of receiver, so the drop target can take the
    // one that suits it. The payload further down carries a single class, the float receiver.
    const Value dict = track_->createDragSourceSnapDict();
    EXPECT_EQ(dict["BoolNodeReceiver"]["src"].toString(), "/Looper Test/T");
    EXPECT_EQ(dict["FloatNodeReceiver"]["src"].toString(), "/Looper Test/T");
    auto payload = track_->dataSourceDragPayload();
    ASSERT_TRUE(payload);
    auto drop = dragpayloads::decodeDataSource(*payload);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->className, "FloatNodeReceiver");
    EXPECT_EQ(drop->snapshot["src"].toString(), "/Looper Test/T");
    // This track has neither a name nor a recorder, so there is no address to bind to: the drag
    // yields no payload and leaves a log line.
    auto unnamed = DataLooperTrack::make();
    logging::Capture log;
    EXPECT_FALSE(unnamed->dataSourceDragPayload());
    EXPECT_TRUE(log.contains("sender nil, bailing"));
    unnamed->prepareToBeDeleted();
}

namespace {
// Runs a real looper from the clock plugin instead of feeding times to a track. The looper joins
// the same plugin list as the clock, so the tests can follow the path from the clock through the
// looper to the nodes.
class LooperTest : public pluginstest::ClockFixture {
protected:
    void SetUp() override {
        ClockFixture::SetUp();
        looper_ = DataLooper::make();
        list_->pluginArray()->lockAddObject(looper_);
    }
    // One control tick at s seconds of the fake clock: the clock, then the looper pass.
    void tickAt(double seconds) {
        advanceTo(seconds);
        ClockPlugin::startEvaluatingClocks();
    }
    Ref<DataLooper> looper_;
};
}  // namespace

TEST_F(LooperTest, ANewLooperFollowsTheClockAndPublishesItsTrack) {
    EXPECT_EQ(looper_->pluginName(), "Data Looper 1");
    ASSERT_EQ(looper_->trackCount(), 1u);
    auto track = looper_->trackAtIndex(0);
    EXPECT_EQ(track->name(), "Track 1");
    EXPECT_EQ(track->nodeAddress(), "/Data Looper 1/Track 1");
    // The looper takes up the existing clock by itself; nothing in the test picks one.
    EXPECT_EQ(looper_->clockReceiver()->desiredName(), clock_->pluginName());
    EXPECT_EQ(looper_->clockPopUp()->displayString(), clock_->pluginName()) << "its pop-up shows the clock";
    EXPECT_EQ(looper_->clockBeatsPerMeasure(), 4);
    EXPECT_EQ(looper_->clockPopUp()->uiItemDescription(), "Plugin 'Data Looper 1' -> Clock Picker Pop-Up Button");
    EXPECT_EQ(looper_->clockReceiver()->firstReceiver()->receiverDescription(),
              "Plugin 'Data Looper 1' -> Internal receiver for transport controls");
    track->valueSlider()->setDoubleValue(0.6);
    tickAt(0.0);
    tickAt(0.5);  // a quarter of a measure at 120 BPM
    // A measure lasts 2 seconds, so 0.5 s is 0.25 of a measure. The looper's clock time is in
    // measures, like the times the tracks get.
    EXPECT_NEAR(looper_->clockTime(), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(nodeNumber("/Data Looper 1/Track 1"), 0.6);
    // Renaming moves the nodes; deleting removes them.
    looper_->setPluginName("Gestures");
    EXPECT_TRUE(pluginstest::nodeExists("/Gestures/Track 1"));
    looper_->prepareToBeDeleted();
    EXPECT_FALSE(pluginstest::nodeExists("/Gestures"));
}

// The loopers' pass is the tick's last: a track driven from an LFO's pass publishes that
// tick's value, not the previous one.
TEST_F(LooperTest, TheLooperPassRunsAfterTheLFOAndSequencerPasses) {
    auto track = looper_->trackAtIndex(0);
    track->valueSlider()->setDoubleValue(0.2);
    tickAt(0.0);
    tickAt(0.05);
    ASSERT_DOUBLE_EQ(nodeNumber("/Data Looper 1/Track 1"), 0.2);
    // Each pass leaves its own value on the slider, so the published number tells the order: 0.2
    // if the looper ran first, 0.7 if it ran between the two, and 0.9 if it ran after both.
    controltick::lfoPass.install([&] { track->valueSlider()->setDoubleValue(0.7); });
    controltick::ssPass.install([&] { track->valueSlider()->setDoubleValue(0.9); });
    tickAt(0.1);
    // The installed functions hold a reference to the local track, so they must be removed before
    // the test returns.
    controltick::lfoPass.reset();
    controltick::ssPass.reset();
    EXPECT_DOUBLE_EQ(nodeNumber("/Data Looper 1/Track 1"), 0.9);
}

// The button that adds a track listens to the node of a track in the same looper. Publishing
// therefore adds to the list of tracks while the looper is in the middle of its pass over them,
// and the pass has to cope with that.
TEST_F(LooperTest, NewDrivenByATracksNodeAddsATrackAndTicksGoOn) {
    auto track = looper_->trackAtIndex(0);
    auto bind = std::dynamic_pointer_cast<BoolNodeReceiver>(looper_->newTrackButton()->createNewReceiver());
    ASSERT_TRUE(bind);
    // The generic snapshot is loaded first, and the source and the enabled state are set after it,
    // so that loading cannot overwrite them.
    bind->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    bind->setSrcString(track->nodeAddress());
    bind->setEnabled(true);
    track->valueSlider()->setDoubleValue(1.0);
    tickAt(0.0);
    tickAt(0.2);
    EXPECT_EQ(looper_->trackCount(), 2u);
    // The node still carries 1.0, so the button is held down and not pressed anew. The clock time
    // of 0.2 (0.4 s of a 2 s measure) shows that ticks went on after the track was added.
    tickAt(0.4);
    EXPECT_NEAR(looper_->clockTime(), 0.2, 1e-6);
    EXPECT_EQ(looper_->trackCount(), 2u);  // one press, held
}

TEST_F(LooperTest, NamesAndOptionsSurviveASnapshot) {
    auto first = looper_->trackAtIndex(0);
    auto second = looper_->makeNewTrack();
    ASSERT_TRUE(first->editCompleteLoadTrackVals({{0, 0.1}, {0.5, 0.2}}));
    ASSERT_TRUE(second->editCompleteLoadTrackVals({{0, 0.9}}));
    // A copy goes directly behind its source but takes the next free number, so the order becomes
    // Track 1, Track 3, Track 2. Names that were merely counted again on loading would not match
    // this order.
    auto copy = looper_->duplicateTrack(first);
    ASSERT_EQ(looper_->trackCount(), 3u);
    EXPECT_EQ(looper_->indexOfTrack(copy), 1);
    EXPECT_EQ(copy->name(), "Track 3");
    looper_->setTruncateFlag(false);
    looper_->setTruncateThreshold(0.25);
    looper_->setWaitToStart(true);
    const Value snap = looper_->createSnapshot();

    auto reopened = DataLooper::make();
    list_->pluginArray()->lockAddObject(reopened);
    reopened->loadSnapshot(snap);
    ASSERT_EQ(reopened->trackCount(), 3u);
    std::vector<std::string> names;
    for (auto& t : reopened->tracks()) names.push_back(t->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Track 1", "Track 3", "Track 2"}));
    EXPECT_EQ(reopened->trackNamed("Track 2")->values(), (DataLooperTrackValues{{0, 0.9}}));
    EXPECT_FALSE(reopened->truncateFlag());
    EXPECT_DOUBLE_EQ(reopened->truncateThreshold(), 0.25);
    EXPECT_TRUE(reopened->waitToStart());
    // Older files: no names, no truncation settings.
    Value old = snap;
    // The list and the state are changed separately and then set back into the dictionary that
    // holds them, from the inside out.
    Value::Array tracks = old["state"]["tracks"].asArray();
    for (Value& t : tracks) t.remove("name");
    Value state = old["state"];
    state.set("tracks", Value(tracks));
    state.remove("truncateFlag");
    old.set("state", state);
    // The load before left the flag false. It is set to true here to show that a snapshot without
    // the key does not turn it off.
    reopened->setTruncateFlag(true);
    reopened->loadSnapshot(old);
    names.clear();
    for (auto& t : reopened->tracks()) names.push_back(t->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
    EXPECT_TRUE(reopened->truncateFlag());
    // A track that is no dictionary is kept at its place for the next save.
    tracks.insert(tracks.begin() + 1, Value("a track"));
    state.set("tracks", Value(tracks));
    old.set("state", state);
    reopened->loadSnapshot(old);
    EXPECT_EQ(reopened->trackCount(), 3u);
    EXPECT_EQ(reopened->createSnapshot()["state"]["tracks"].at(1), Value("a track"));
}

// renameTrack returns the name the track ends up with. A refused text leaves the old name, and a
// name held by another track gets a number: "Track 2" becomes "Track 2 2". A slash would split the
// node address into further levels.
TEST_F(LooperTest, RenamesRefuseEmptyAndSlashAndStayUnique) {
    auto a = looper_->trackAtIndex(0);
    auto b = looper_->makeNewTrack();
    struct Case {
        std::string typed, want;
    } cases[] = {{"", "Track 1"}, {"a/b", "Track 1"}, {"Track 2", "Track 2 2"}, {"Lead", "Lead"}};
    for (const Case& c : cases) {
        // Puts the name back before each case, so that a refused rename has a known name to fall
        // back on.
        looper_->renameTrack(a, "Track 1");
        EXPECT_EQ(looper_->renameTrack(a, c.typed), c.want) << c.typed;
    }
    EXPECT_EQ(a->nodeAddress(), "/Data Looper 1/Lead");
    EXPECT_EQ(b->name(), "Track 2");
    // There are two tracks, so 5 is no valid place: the move reports false and changes nothing.
    EXPECT_FALSE(looper_->moveTrack(0, 5));
    EXPECT_TRUE(looper_->moveTrack(0, 1));
    EXPECT_EQ(looper_->trackAtIndex(1), a);
}

TEST_F(LooperTest, TheOptionsInspectorEditsTheInspectedLooper) {
    struct Case {
        const char* typed;
        // Results stay within 0 to 1: "2" becomes 1 and "-0.3" becomes 0. A fraction is worked
        // out, so "1/8" gives 0.125. Empty text and text that is no number differ: the first gives
        // 0, the second 1.
        double want;
    } cases[] = {{"2", 1}, {"-0.3", 0}, {"0.25", 0.25}, {"1/8", 0.125}, {"", 0}, {"abc", 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DataLooperOptionsInspector::thresholdForText(c.typed), c.want) << c.typed;

    // The inspector is a single shared instance, so whatever is inspected here has to be released
    // again at the end of the test.
    auto inspector = DataLooperOptionsInspector::instance();
    EXPECT_EQ(inspector->name(), "Data Looper Inspector");
    looper_->setInspected(true);
    EXPECT_EQ(inspector->inspectedLooper(), looper_);
    auto other = DataLooper::make();
    list_->pluginArray()->lockAddObject(other);
    other->setInspected(true);
    EXPECT_EQ(inspector->inspectedLooper(), other);
    // Inspecting a second looper takes the place of the first instead of joining it.
    EXPECT_EQ(inspector->inspectedObjects()->lockCount(), 1u);
    inspector->refresh();
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->rightJustifiedString()->string(), "(" + other->pluginName() + ")");
    other->setInspected(false);
    looper_->setInspected(true);
    looper_->makeNewTrack();
    EXPECT_EQ(inspector->numberOfRowsInTableView(nullptr), 2);
    // Row 1 is the second track. Editing its cell renames the track, and its node moves to the new
    // name as well.
    inspector->setObjectValue(nullptr, nullptr, 1, Value("Lead"));
    EXPECT_EQ(inspector->objectValueForTableColumn(nullptr, nullptr, 1), Value("Lead"));
    EXPECT_TRUE(pluginstest::nodeExists("/Data Looper 1/Lead"));
    inspector->setObjectValue(nullptr, nullptr, 1, Value("Track 1"));  // taken: numbered
    EXPECT_EQ(looper_->trackAtIndex(1)->name(), "Track 1 2");

    // The presets of new tracks: Solo and Rec(Over) only.
    const Value saved = DataLooperTrack::dataLooperTrackModePUBSnap();
    for (int i = 0; i < 5; ++i)
        if (inspector->presetButtons[i])
            inspector->presetButtons[i]->setState(i == 0 || i == 4 ? ui::ControlState::On : ui::ControlState::Off);
    if (inspector->presetButtons[0]) {
        // Rebuilds the presets from the buttons that are on. Buttons 0 and 4 give the two entries
        // below, in button order; the selected item is Play although neither entry has that name.
        inspector->presetButtonUsed(nullptr);
        const Value snap = DataLooperTrack::dataLooperTrackModePUBSnap();
        ASSERT_EQ(snap["prsts"].size(), 2u);
        EXPECT_EQ(snap["prsts"].at(0)["nam"].toString(), "Solo");
        EXPECT_EQ(snap["prsts"].at(1)["nam"].toString(), "R.Over");
        EXPECT_EQ(snap["selectedItemName"].toString(), "Play");
    }
    DataLooperTrack::setDataLooperTrackModePUBSnap(saved);
    looper_->setInspected(false);
    EXPECT_FALSE(inspector->inspectedLooper());
}

TEST_F(LooperTest, OlderProjectsDataRecorderLoadsAsALooper) {
    EXPECT_EQ(ProjPlugins::classNameForTypeName("Data Looper"), "DataLooper");
    EXPECT_EQ(ProjPlugins::classNameForTypeName("Data Recorder"), "DataLooper");
    // A stored recorder: its kind under the older name, a track without a name, older records.
    Value snap = looper_->createSnapshot();
    snap.set("kind", "DataRecorder");
    snap.set("name", "Gestures");
    Value state = snap["state"];
    state.set("tracks",
              Value::array({Value::dictionary({{"data", Value(looperdata::encode({{0, 0.25}, {1, 0.75}}))}})}));
    snap.set("state", state);
    // Clears the list first, so that the looper found below can only have come from the load.
    list_->deleteAllPlugins();
    list_->loadSnapshot(Value::dictionary({{"snapArray", Value::array({snap})}, {"RestPlugins", Value(1)}}));
    std::shared_ptr<DataLooper> made;
    for (auto& p : list_->pluginArray()->lockCreateArrayCopy())
        if (auto l = std::dynamic_pointer_cast<DataLooper>(p)) made = l;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->pluginName(), "Gestures");
    ASSERT_EQ(made->trackCount(), 1u);
    // A stored track without a name is numbered by its place, starting at 1.
    EXPECT_EQ(made->trackAtIndex(0)->name(), "Track 1");
    EXPECT_EQ(made->trackAtIndex(0)->values(), (DataLooperTrackValues{{0, 0.25}, {1, 0.75}}));
}

// A local preset saved with three tracks, recalled into a looper with one: three tracks in the
// saved order with their points; the looper's snapshot carries the presets.
TEST_F(LooperTest, LocalPresetsRecallTheTracks) {
    auto presets = looper_->localPresetControl();
    ASSERT_TRUE(presets);
    for (int i = 0; i < 2; ++i) looper_->makeNewTrack();
    // The first values are 0.1, 0.2 and 0.3, so a recall that mixed up the tracks would show in
    // the values as well as in the names.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(looper_->trackAtIndex(i)->editCompleteLoadTrackVals({{0, 0.1 * double(i + 1)}, {1, 0.5}}));
    auto preset = presets->plusButtonUsed();
    ASSERT_TRUE(preset);
    // Deletes from the back, since removing index 1 first would move the third track down to that
    // index.
    looper_->deleteTrackAtIndex(2);
    looper_->deleteTrackAtIndex(1);
    ASSERT_EQ(looper_->trackCount(), 1u);
    presets->presetTriggered(preset);
    // Runs what is waiting on the main queue, so that work the recall posted there is finished
    // before the tracks are counted.
    dispatch::drainMainQueue();
    ASSERT_EQ(looper_->trackCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(looper_->trackAtIndex(i)->name(), "Track " + std::to_string(i + 1));
        EXPECT_DOUBLE_EQ(looper_->trackAtIndex(i)->values().front().value, 0.1 * double(i + 1));
    }
    EXPECT_TRUE(looper_->createSnapshot()["lclPrsts"].isDictionary());
}

TEST_F(LooperTest, DraggedRowsReorderTheTracksAndForeignPayloadsAreRefused) {
    for (int i = 0; i < 3; ++i) looper_->makeNewTrack();
    looper_->setInspected(true);
    auto inspector = DataLooperOptionsInspector::instance();
    auto names = [&] {
        std::string out;
        // Cuts off the six characters of "Track " and leaves the number, so a whole order reads as
        // "1 2 3 4 ".
        for (auto& t : looper_->tracks()) out += t->name().substr(6) + " ";
        return out;
    };
    auto pb = ui::Pasteboard::pasteboardWithName("looper reorder test");
    // The cases build on each other. The target row is counted before the dragged row is taken
    // out: with 1 2 3 4, moving row 0 above row 3 puts it between 3 and 4 and gives 2 3 1 4.
    // Dropping a row above itself changes nothing.
    struct Case {
        long from, dropAbove;
        std::string want;
    } cases[] = {{0, 3, "2 3 1 4 "}, {3, 1, "2 4 3 1 "}, {2, 2, "2 4 3 1 "}};
    for (const Case& c : cases) {
        pb->clearContents();
        ASSERT_TRUE(inspector->writeRowsToPasteboard({c.from}, *pb));
        inspector->acceptDrop(*pb, c.dropAbove);
        EXPECT_EQ(names(), c.want) << c.from << " -> " << c.dropAbove;
    }
    // Outside input: a number past the list, another table's row, a keyed archive of a foreign class.
    const auto past = dragpayloads::encodeRow(9, inspector->trackTable.get(), looper_.get());
    // Row 1 does exist in this looper, so the payload can only be refused because it names no
    // matching table.
    const auto foreign = dragpayloads::encodeRow(1, nullptr, looper_.get());
    ASSERT_TRUE(past && foreign);
    for (const Value::Data& data :
         {*past, *foreign, Value::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, Value::Data(64, 0xFF)}) {
        pb->clearContents();
        // The data goes in under the inspector's own drag type, so a refusal has to come from its
        // content and not from a missing type.
        pb->declareTypes({DataLooperOptionsInspector::kDragType});
        pb->setData(data, DataLooperOptionsInspector::kDragType);
        EXPECT_FALSE(inspector->acceptDrop(*pb, 0));
    }
    EXPECT_EQ(names(), "2 4 3 1 ");
    looper_->setInspected(false);
}
