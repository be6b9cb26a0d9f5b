// The cue list's timeline on a fake clock: values published at and between cues, the end of a
// timeline played once (also with a start above 0), pausing at cues, the lap of a loop, the
// tempo rate kept on resume, the jumps by receiver (clamped, NaN refused), by name and number,
// next and previous with a group open or a filter on, jumps from other threads beside the pass,
// the slider marks redrawn only when they change, the transport's button models (driven by a
// receiver, saved with the list, the sync button titled by the source followed) and the time
// slider's model (range, marks, display, a receiver on it, its snapshot, a pass beside a move of it),
// and a slaved source going back resuming a list that had reached its end.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/control/datasources/BuiltInDS.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
class FakeClock : public KXGLKitClock {
public:
    static Ref<FakeClock> make() { return makeObject<FakeClock>(); }
    double now() const override { return t.load(); }
    std::atomic<double> t{1000};

protected:
    FakeClock() = default;
    friend struct ::ObjectFactory;
};

// A node's last value read as a double (nodes of doubles included); NaN without one.
double doubleAt(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    if (!node) return NAN;
    auto value = node->lastReceivedValue();
    return value ? value->calculateDoubleValue() : NAN;
}

// Jumps ask "DSProc" for their evaluation: wait until the queue ran what was asked so far.
void drainDSProc() {
    if (auto queue = BuiltInDS::dsProcQueue()) queue->sync([] {});
}

class CueTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        clock = FakeClock::make();
        CuesPlugin::setClockForNewLists(clock);
        list = CuesPlugin::make();
        float1 = "/" + list->pluginName() + "/Float 1";
    }
    void TearDown() override {
        list->prepareToBeDeleted();
        CuesPlugin::setClockForNewLists(nullptr);
    }
    // Moves the clock on and runs one pass.
    double tickAt(double seconds) {
        clock->t = 1000 + seconds;
        list->threadProc();
        return pluginstest::nodeValue(float1);
    }
    Ref<FakeClock> clock;
    Ref<CuesPlugin> list;
    std::string float1;
};
}  // namespace

TEST_F(CueTimeline, PublishesAtAndBetweenCues) {
    list->setLoopMode(1);
    EXPECT_NEAR(tickAt(0), 0.0, 1e-6);
    const double between = tickAt(7.5);
    EXPECT_GT(between, 0.0);
    EXPECT_LT(between, 0.25);
    EXPECT_NEAR(tickAt(15), 0.25, 1e-6);
    EXPECT_NEAR(tickAt(30), 0.5, 1e-6);
    EXPECT_EQ(list->currentCueForTarget("Float 1"), list->cues()[2]);
    EXPECT_EQ(list->nextCueForTarget("Float 1"), list->cues()[3]);
    EXPECT_NEAR(pluginstest::nodeValue("/" + list->pluginName() + "/Control/Time"), 30, 1e-4);
    EXPECT_NEAR(doubleAt("/" + list->pluginName() + "/Control/Normalized Time"), 0.5, 1e-6);
    EXPECT_NEAR(tickAt(60), 1.0, 1e-6);
    EXPECT_TRUE(list->reachedEnd());
    EXPECT_TRUE(list->paused());
    EXPECT_TRUE(list->pauseButton()->boolValue()) << "the pause button shows the stop";
    // Resuming starts again from the timeline start.
    list->setPaused(false);
    EXPECT_FALSE(list->reachedEnd());
    EXPECT_NEAR(tickAt(60), 0.0, 1e-6);
}

TEST_F(CueTimeline, TheEndOfATimelinePlayedOnceIsReachedWhateverItsStart) {
    struct Case {
        double start;
        bool cues;
        bool wantEnd;
    } cases[] = {{0, true, true}, {10, true, true}, {0, false, false}};
    for (const auto& cs : cases) {
        list->prepareToBeDeleted();
        clock->t = 1000;
        list = CuesPlugin::make();
        if (!cs.cues) list->deleteCues(list->cues());
        list->setLoopMode(1);
        list->setStartTime(cs.start);
        list->resortAndFilterCuesArray();
        list->timeCalc()->seekToTime(cs.start);
        for (double t = 0; t <= 80; t += 5) {
            clock->t = 1000 + t;
            list->threadProc();
        }
        EXPECT_EQ(list->reachedEnd(), cs.wantEnd) << cs.start;
        EXPECT_FALSE(std::isnan(list->currentTime()));
    }
}

TEST_F(CueTimeline, PausesAtCuesAndLapsFirstReachTheEnd) {
    list->setAutoPauseAtCues(true);
    tickAt(1);
    EXPECT_FALSE(list->paused());
    const double at16 = tickAt(16);
    EXPECT_TRUE(list->paused());
    EXPECT_GT(at16, 0.25);        // published that tick
    EXPECT_EQ(tickAt(20), at16);  // then held

    list->setAutoPauseAtCues(false);
    list->setPaused(false);
    tickAt(50);                     // the timeline at 46: resumed at 20 from 16
    const double lap = tickAt(70);  // 66: past the 60 s end, a new lap at 6
    EXPECT_EQ(list->loopCount(), 1u);
    EXPECT_LT(lap, 0.25);
}

TEST_F(CueTimeline, ResumingKeepsTheTempoOfMeasures) {
    list->setTimeSignatureMode(CueTimeSignatureMode::Measures);
    list->setClockBPM(120);
    list->setClockBeatsPerMeasure(4);
    EXPECT_NEAR(list->timeCalc()->rate(), 0.5, 1e-9);
    list->setPaused(true);
    EXPECT_EQ(list->timeCalc()->rate(), 0);
    list->setPaused(false);
    EXPECT_NEAR(list->timeCalc()->rate(), 0.5, 1e-9);
    list->setTimeSignatureMode(CueTimeSignatureMode::Seconds);
    EXPECT_NEAR(list->timeCalc()->rate(), 1.0, 1e-9);
}

TEST_F(CueTimeline, JumpsByReceiverNameAndNumber) {
    list->setLoopMode(1);
    auto* byFloat = list->setByFloatReceiver().get();
    auto* byIndex = list->setByIndexReceiver().get();
    struct Case {
        FloatNodeReceiver* receiver;
        double value;
        double wantTime;
    } cases[] = {
        {byFloat, 0.5, 30}, {byFloat, 1.0, 60}, {byFloat, -3, 0},
        {byIndex, 3, 45},   {byIndex, 99, 60},  {byIndex, 1.7, 15},
    };
    for (const auto& cs : cases) {
        list->floatReceiverValueReceived(cs.receiver, cs.value);
        drainDSProc();
        EXPECT_NEAR(list->timeCalc()->calculateCurrentTimeInSeconds(), cs.wantTime, 1e-6) << cs.value;
        EXPECT_NEAR(list->currentTime(), cs.wantTime, 1e-6) << "evaluated at the jump";
    }
    {
        logging::Capture log;
        list->floatReceiverValueReceived(byFloat, NAN);
        drainDSProc();
        EXPECT_TRUE(log.contains("err: a cue jump to nan was ignored"));
    }
    EXPECT_NEAR(list->currentTime(), 15, 1e-6);
    list->cues()[1]->setCueName(std::string("Verse"));
    list->stringReceiverValueReceived(nullptr, "Verse");
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 15, 1e-6);
    list->stringReceiverValueReceived(nullptr, "Cue 4");
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 45, 1e-6);
    list->stringReceiverValueReceived(nullptr, "Cue x");
    list->stringReceiverValueReceived(nullptr, "nothing");
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 45, 1e-6);
    // A cue's own receiver.
    list->cues()[0]->boolReceiverToggleReceived(nullptr);
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 0, 1e-6);
    for (int i = 0; i < 200; ++i) {
        list->jumpToRandomCue();
        drainDSProc();
        const double t = list->currentTime();
        EXPECT_TRUE(t == 0 || t == 15 || t == 30 || t == 45 || t == 60) << t;
    }
}

TEST_F(CueTimeline, TheLabelShowsTheModeAndThePrefix) {
    list->setTimeSignatureMode(CueTimeSignatureMode::Beats);
    list->setTimeDisplayMode(0);
    list->publishCuesForTime(1.5);
    EXPECT_EQ(list->timeLabelText(), "+7.00");
    list->setTimeSignatureMode(CueTimeSignatureMode::Seconds);
    list->setTimeDisplayMode(1);
    list->publishCuesForTime(20);
    EXPECT_EQ(list->timeLabelText(), "@15.00");
    list->setTimeDisplayMode(4);
    list->publishCuesForTime(20);
    EXPECT_EQ(list->timeLabelText(), "-10.00");
    EXPECT_EQ(list->descriptionTextString(), "Cue 3");
    list->setTimeDisplayMode(0);
    list->publishCuesForTime(20);
    EXPECT_EQ(list->descriptionTextString(), "Cue 2");
}

// The marks under the slider are drawn again when the cues or the start move them, not on
// every tick.
TEST_F(CueTimeline, TheSliderMarksAreRedrawnOnlyWhenTheyChange) {
    const Ref<ui::View> marks = list->panelControls().sliderMarks;
    ASSERT_TRUE(marks);
    double t = 0;
    auto ticks = [&] {
        for (int i = 0; i < 3; ++i) tickAt(t += 0.5);
        dispatch::drainMainQueue();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool redrawn;
    } cases[] = {
        {"ticks alone", [] {}, false},
        {"a cue added",
         [&] {
             list->createCueAtTime(50);
             list->resortAndFilterCuesArray();
         },
         true},
        {"the start moved", [&] { list->setStartTime(5); }, true},
    };
    for (const auto& c : cases) {
        ticks();
        marks->grab();
        ASSERT_FALSE(marks->needsDisplay()) << c.name;
        c.change();
        ticks();
        EXPECT_EQ(marks->needsDisplay(), c.redrawn) << c.name;
    }
}

// The next and previous jumps go on from the cue the outline last followed, counted in the list
// of cues: an open group above it adds rows, a filter takes rows away.
TEST_F(CueTimeline, NextAndPreviousGoOnFromTheFollowedCueWithAGroupOpenOrAFilterOn) {
    list->setLoopMode(1);
    auto outline = list->outlineView();
    ASSERT_TRUE(outline);
    std::vector<Ref<CueValue>> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(list->createCueAtTime(5));
        members.back()->setTargetName(std::string("Float 1"));
    }
    list->resortAndFilterCuesArray();
    outline->reloadData();
    std::set<long> rows;
    for (auto& m : members) rows.insert(outline->rowForItem(m));
    outline->selectRowIndexes(rows, false);
    list->groupChosenCues();
    dispatch::drainMainQueue();
    const auto all = list->cues();
    ASSERT_EQ(all.size(), 6u);
    ASSERT_TRUE(all[1]->isGroup());
    ASSERT_EQ(outline->rowForItem(all[3]), 6) << "the open group's members lie above the cue at 30 s";

    // Followed at 32 s, the cue at 30 s: next goes to 45 s.
    tickAt(32);
    dispatch::drainMainQueue();
    list->jumpToNextCue();
    drainDSProc();
    dispatch::drainMainQueue();
    EXPECT_NEAR(list->currentTime(), 45, 1e-6);

    // Only the cue at 45 s passes the filter, the outline's first row: 5 s into it, previous goes
    // to its start, and from there to the cue before it.
    all[4]->setCueName(std::string("Chorus"));
    list->setSearchText("Chorus");
    tickAt(37);
    dispatch::drainMainQueue();
    ASSERT_EQ(outline->rowForItem(all[4]), 0);
    EXPECT_EQ(list->currentCueForTarget("Float 1"), all[4]);
    list->jumpToPreviousCue();
    drainDSProc();
    dispatch::drainMainQueue();
    EXPECT_NEAR(list->currentTime(), 45, 1e-6);
    list->jumpToPreviousCue();
    drainDSProc();
    dispatch::drainMainQueue();
    EXPECT_NEAR(list->currentTime(), 30, 1e-6);
}

TEST_F(CueTimeline, JumpsFromOtherThreadsBesideThePass) {
    std::atomic<bool> stop{false};
    std::thread jumper([&] {
        for (int i = 0; i < 300 && !stop; ++i)
            list->floatReceiverValueReceived(list->setByIndexReceiver().get(), i % 5);
    });
    std::thread slider([&] {
        for (int i = 0; i < 300 && !stop; ++i) list->timeSliderUsed((i % 60) + 0.5);
    });
    for (int i = 0; i < 300; ++i) tickAt(i * 0.2);
    stop = true;
    jumper.join();
    slider.join();
    const double v = tickAt(100);
    EXPECT_TRUE(v >= 0 && v <= 1) << v;
}

// The transport is made of button models: a press on the pause toggle pauses, the list's own
// pauses show on it without firing it, the previous and next buttons jump, an OSC receiver of the
// next button drives it from outside, and the states and receivers come back from a snapshot.
TEST_F(CueTimeline, TheTransportButtonsAreModelsThatReceiversDriveAndSnapshotsKeep) {
    const Ref<ButtonUIObject> pause = list->pauseButton(), next = list->nextCueButton();
    ASSERT_TRUE(pause && next && list->prevCueButton() && list->randCueButton() && list->syncButton());
    EXPECT_EQ(pause->buttonType(), ButtonUIObject::kToggle);
    EXPECT_EQ(next->buttonType(), ButtonUIObject::kMomentary);
    EXPECT_EQ(list->syncButton()->title(), "<<") << "no sync source";
    tickAt(5);
    pause->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(list->paused());
    const double held = tickAt(5), later = tickAt(9);
    EXPECT_EQ(held, later) << "paused by the button";
    list->setPaused(false);
    EXPECT_FALSE(pause->boolValue());
    list->setAutoPauseAtCues(true);
    tickAt(30);  // the timeline from 5 to 26, past the cue at 15
    EXPECT_TRUE(list->paused());
    EXPECT_TRUE(pause->boolValue()) << "a pause at a cue shows on the button";
    list->setAutoPauseAtCues(false);

    // The next-cue button from the first cue (paused): the cue at 15 s, published.
    list->jumpToCueAtIndex(0);
    drainDSProc();
    next->setBoolValueAndOutput(true, true);
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 15, 1e-9);
    EXPECT_NEAR(pluginstest::nodeValue(float1), 0.25, 1e-6);
    list->prevCueButton()->setBoolValueAndOutput(true, true);
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 0, 1e-9) << "from a cue's very start, the one before";

    // A receiver on the next button: a message to its node jumps on.
    auto receiver = std::dynamic_pointer_cast<BoolNodeReceiver>(next->createNewReceiver());
    ASSERT_TRUE(receiver);
    receiver->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    const std::string path = "/cue-transport-" + list->pluginName() + "/next";
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    auto msg = OSCMessage::createWithAddress(path);
    msg->addBOOL(true);
    node->dispatchMessage(msg);
    drainDSProc();
    EXPECT_NEAR(list->currentTime(), 15, 1e-9) << "the receiver pressed the next button";

    // Saved and loaded: the pause stays on and the next button keeps its receiver.
    const Value snap = list->createSnapshot();
    for (const char* key : {"syncButton", "pauseButton", "nextCueButton", "prevCueButton", "randCueButton"})
        EXPECT_TRUE(snap[key].isDictionary()) << key;
    auto copy = CuesPlugin::make();
    EXPECT_FALSE(copy->paused());
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->paused());
    EXPECT_TRUE(copy->pauseButton()->boolValue());
    EXPECT_EQ(copy->nextCueButton()->receiverArray()->lockCount(), 1u);
    copy->prepareToBeDeleted();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/cue-transport-" + list->pluginName());
}

// The time slider is a slider model: its range is the timeline and its marks the cue times, the
// pass shows the time on it without its action, a jump shows the cue's time, a receiver on it
// moves the time, and a snapshot keeps it (receiver included) and loads it without moving the
// time. The window's slider control shows this model.
TEST_F(CueTimeline, TheTimeSliderIsAModelThatShowsAndMovesTheTime) {
    const Ref<SliderUIObject> slider = list->timeSlider();
    ASSERT_TRUE(slider);
    ASSERT_TRUE(list->panelControls().timeSlider);
    EXPECT_EQ(list->panelControls().timeSlider->slider(), slider);
    EXPECT_EQ(slider->minRange(), 0);
    EXPECT_EQ(slider->maxRange(), 60);
    auto markTimes = [&] {
        std::vector<double> out;
        for (const auto& m : slider->markArray()->lockCreateArrayCopy()) out.push_back(m->markValue());
        return out;
    };
    EXPECT_EQ(markTimes(), (std::vector<double>{0, 15, 30, 45, 60}));
    // A cue past the end stretches the range; the marks follow the cues, none without automatic marks.
    list->createCueAtTime(80);
    list->resortAndFilterCuesArray();
    EXPECT_EQ(slider->maxRange(), 80);
    EXPECT_EQ(markTimes(), (std::vector<double>{0, 15, 30, 45, 60, 80}));
    list->deleteCues({list->cues().back()});
    EXPECT_EQ(markTimes(), (std::vector<double>{0, 15, 30, 45, 60}));
    list->setAutoSliderMarks(false);
    EXPECT_EQ(markTimes().size(), 5u) << "the marks are left alone without automatic marks";
    list->setAutoSliderMarks(true);

    // The pass shows its time; the slider's action does not run (it would move the sync time).
    list->setLoopMode(1);
    tickAt(7.5);
    EXPECT_NEAR(slider->rangedValue(), 7.5, 1e-9);
    EXPECT_EQ(list->syncTime(), 0);
    // A cue's jump shows the cue's time at once.
    list->jumpToCue(list->cues()[3]);
    EXPECT_NEAR(slider->rangedValue(), 45, 1e-9);
    drainDSProc();
    EXPECT_EQ(list->currentTime(), 45);
    EXPECT_EQ(list->currentCueForTarget("Float 1"), list->cues()[3]);

    // A receiver on the slider: a message to its node moves the time there.
    auto receiver = slider->createNewReceiver();
    ASSERT_TRUE(receiver);
    const std::string path = "/cue-slider-" + list->pluginName() + "/time";
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    auto send = [&](const Ref<OSCNode>& to, float v) {
        auto msg = OSCMessage::createWithAddress(to->fullName());
        msg->addFloat(v);
        to->dispatchMessage(msg);
        drainDSProc();
    };
    send(node, 0.25f);
    EXPECT_NEAR(list->currentTime(), 15, 1e-6) << "a quarter of 0 ... 60";
    EXPECT_NEAR(list->syncTime(), 15, 1e-6);
    EXPECT_NEAR(pluginstest::nodeValue(float1), 0.25, 1e-6);

    // Saved with its receiver. Loaded without its action: a list whose slider stood at 15 s leaves
    // the copy's time alone; the loaded receiver drives the copy.
    const Value snap = list->createSnapshot();
    ASSERT_TRUE(snap["timeSlider"].isDictionary()) << snap.debugString();
    ASSERT_EQ(snap["timeSlider"]["rcvrs"].asArray().size(), 1u);
    Value quiet = snap, quietSlider = snap["timeSlider"];
    quietSlider.remove("rcvrs");
    quiet.set("timeSlider", quietSlider);
    auto copy = CuesPlugin::make();
    copy->loadSnapshot(quiet);
    EXPECT_EQ(copy->syncTime(), 0) << "the load ran the slider's action";
    EXPECT_EQ(copy->timeSlider()->receiverArray()->lockCount(), 0u);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->timeSlider()->receiverArray()->lockCount(), 1u);
    receiver->setEnabled(false);
    send(node, 0.5f);
    EXPECT_NEAR(copy->currentTime(), 30, 1e-6);
    EXPECT_NEAR(list->currentTime(), 15, 1e-6) << "the disabled receiver of the first list";

    // Named after its list, and torn down with it.
    copy->setUIItemDescription("Copied List");
    EXPECT_EQ(copy->timeSlider()->uiItemDescription(), "Copied List -> 'Time' Slider");
    const Ref<SliderUIObject> copied = copy->timeSlider();
    copy->prepareToBeDeleted();
    EXPECT_TRUE(copied->deleted());
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/cue-slider-" + list->pluginName());
}

namespace {
// A view of a slider whose first redraw after it is armed runs a step on another thread and
// waits for it: the step comes after a value is set on the slider and before its action.
class StepDuringRedraw : public uitest::FakeView {
    friend struct ::ObjectFactory;

public:
    static Ref<StepDuringRedraw> make() { return makeObject<StepDuringRedraw>(); }
    void setSpritesNeedUpdate() override {
        if (armed.exchange(false)) std::thread(step).join();
    }
    std::function<void()> step;
    std::atomic<bool> armed{false};

protected:
    StepDuringRedraw() = default;
};
}  // namespace

// A pass on "DSProc" between a value set on the time slider (by a drag or the panel) and the
// slider's action: the action moves the time to the value set, not to the time the pass shows,
// and the pass's older time is not shown after the move.
TEST_F(CueTimeline, APassBetweenASliderValueAndItsActionLeavesTheMove) {
    list->setLoopMode(1);
    tickAt(7.5);
    const Ref<SliderUIObject> slider = list->timeSlider();
    auto view = StepDuringRedraw::make();
    view->step = [&] { list->threadProc(); };
    slider->addView(view);
    view->armed = true;
    slider->setValueWithRangedValue(20);
    EXPECT_FALSE(view->armed) << "the pass ran inside the slider's change";
    drainDSProc();
    dispatch::drainMainQueue();
    EXPECT_NEAR(list->currentTime(), 20, 1e-9);
    EXPECT_NEAR(slider->rangedValue(), 20, 1e-9);
    slider->removeView(view);
}

// The slider shows times in the list's time-signature mode: SMPTE at the display frame rate,
// measures with the beats per measure and divisions, plain numbers otherwise; its range starts
// at the start time.
TEST_F(CueTimeline, TheTimeSliderShowsTheTimeSignature) {
    const Ref<SliderUIObject> slider = list->timeSlider();
    EXPECT_TRUE(slider->SMPTEMode()) << "SMPTE at first";
    EXPECT_EQ(slider->SMPTEFPS(), 30);
    list->setDisplayFPS(24);
    list->setClockBeatsPerMeasure(3);
    list->setClockDivisions(2);
    struct Case {
        CueTimeSignatureMode mode;
        const char* shown;  // 30.5 on the slider
    } cases[] = {
        {CueTimeSignatureMode::SMPTE, "00:00:30.12"}, {CueTimeSignatureMode::Measures, "31:2:2"},
        {CueTimeSignatureMode::Seconds, "30.50"},     {CueTimeSignatureMode::Beats, "30.50"},
        {CueTimeSignatureMode::Index, "30.50"},
    };
    for (const auto& c : cases) {
        list->setStartTime(0);
        list->setTimeSignatureMode(c.mode);
        EXPECT_EQ(slider->minRange(), 0) << int(c.mode);
        EXPECT_EQ(slider->SMPTEMode(), c.mode == CueTimeSignatureMode::SMPTE) << int(c.mode);
        EXPECT_EQ(slider->clockMode(), c.mode == CueTimeSignatureMode::Measures) << int(c.mode);
        EXPECT_EQ(slider->displayStringForNormalizedValue(slider->convertRangedToVal(30.5)), c.shown) << int(c.mode);
    }
    EXPECT_EQ(slider->SMPTEFPS(), 24);
    EXPECT_EQ(slider->clockDivisions(), 3);
    EXPECT_EQ(slider->clockSubDivisions(), 2);
    list->setStartTime(5);
    EXPECT_EQ(slider->minRange(), 5);
}

namespace {
using CueFollowing = pluginstest::PluginsFixture;

// Picks the entry of that title in the list's sync pop-up.
void follow(CuesPlugin& list, const std::string& title) {
    auto picker = list.clockReceiver()->popUpButton();
    ASSERT_TRUE(picker);
    ASSERT_GE(picker->indexOfItemWithTitle(title), 0) << title;
    picker->selectItemWithTitle(title, false);
    list.clockReceiver()->popUpButtonUsed();
}

// A timecode plug-in "TC" at 25 fps offered to the sync pop-ups while it lives.
struct TimecodeTC {
    TimecodeTC() {
        auto space = OSCAddressSpace::mainAddressSpace();
        for (const char* leaf : {"/TC/FPS", "/TC/Timecode"}) space->findNodeForAddress(leaf, true);
        TimeCodeClockReceiver::timecodePlugins.install([] {
            return std::vector<std::pair<std::string, double>>{{"TC", 25}};
        });
        NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
    }
    ~TimecodeTC() { TimeCodeClockReceiver::timecodePlugins.reset(); }
    static void send(const char* address, double v) {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addFloat(float(v));
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address)->dispatchMessage(msg);
    }
};
}  // namespace

TEST_F(CueTimeline, ASlavedSourceGoingBackResumesAListThatReachedItsEnd) {
    list->setLoopMode(1);
    tickAt(60);
    ASSERT_TRUE(list->reachedEnd());
    ASSERT_TRUE(list->paused());
    TimecodeTC tc;
    follow(*list, "TC");
    list->setSlaveToSync(true);
    TimecodeTC::send("/TC/Timecode", 20);
    TimecodeTC::send("/TC/Timecode", 15);
    EXPECT_FALSE(list->reachedEnd());
    EXPECT_FALSE(list->paused()) << "a paused list would ignore the source from now on";
    EXPECT_FALSE(list->pauseButton()->boolValue());
    list->threadProc();
    EXPECT_NEAR(list->currentTime(), 15, 1e-3);
}

TEST_F(CueFollowing, AClockMovesTheTimelineInMeasures) {
    auto clock = addClock();
    clock->clockDS()->setMeasureDuration(2.0);  // 120 BPM in 4/4
    auto list = CuesPlugin::make();
    list_->pluginArray()->lockAddObject(list);
    follow(*list, clock->pluginName());
    EXPECT_EQ(list->syncButton()->title(), "Sync");
    EXPECT_EQ(list->timeCodeClockReceiverMode(), TimeCodeClockReceiver::kClock);
    EXPECT_EQ(list->timeSignatureMode(), CueTimeSignatureMode::Measures);
    EXPECT_TRUE(list->useClockTime());
    EXPECT_NEAR(list->clockBPM(), 120, 1e-6);
    auto step = [&](double seconds) {
        advanceTo(seconds);
        clock->clockDS()->clockDSProc();
        list->threadProc();
    };
    step(0);
    const double start = list->syncTime();
    step(2);  // one measure
    EXPECT_NEAR(list->syncTime() - start, 1, 1e-6);
    list->setPaused(true);
    step(6);
    EXPECT_NEAR(list->syncTime() - start, 1, 1e-6) << "a paused list ignores the clock";
    list->setPaused(false);
    step(8);
    EXPECT_NEAR(list->syncTime() - start, 2, 1e-6);
    list->setSlaveToSync(true);
    list->setSyncOffset(2);
    step(10);
    EXPECT_NEAR(list->currentTime(), 10.0 / 2 + 2, 1e-3) << "the clock's measures plus the offset";
    // Back to no source: the own timeline again.
    // The sync button: the source's time plus the offset.
    list->setSlaveToSync(false);
    list->syncButton()->setBoolValueAndOutput(true, true);
    EXPECT_NEAR(list->syncTime(), 10.0 / 2 + 2, 1e-3);
    follow(*list, "-");
    EXPECT_EQ(list->syncButton()->title(), "<<");
    EXPECT_EQ(list->timeCodeClockReceiverMode(), TimeCodeClockReceiver::kNone);
    EXPECT_FALSE(list->useClockTime());
}

TEST_F(CueFollowing, ATimecodePlugInMovesTheTimelineInSMPTE) {
    TimecodeTC tc;
    auto list = CuesPlugin::make();
    list_->pluginArray()->lockAddObject(list);
    NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
    follow(*list, "TC");
    EXPECT_EQ(list->syncButton()->title(), "Sync");
    EXPECT_EQ(list->timeCodeClockReceiverMode(), TimeCodeClockReceiver::kTimecode);
    EXPECT_EQ(list->timeSignatureMode(), CueTimeSignatureMode::SMPTE);
    EXPECT_FALSE(list->useClockTime());
    EXPECT_DOUBLE_EQ(list->displayFPS(), 25) << "the plug-in's frame rate";

    const auto send = &TimecodeTC::send;
    send("/TC/FPS", 30);
    EXPECT_DOUBLE_EQ(list->displayFPS(), 30);
    auto step = [&](double timecode) {
        send("/TC/Timecode", timecode);
        list->threadProc();
    };
    step(3);
    const double start = list->syncTime();
    step(4.5);
    EXPECT_NEAR(list->syncTime() - start, 1.5, 1e-6);
    EXPECT_NEAR(list->currentTime(), list->syncTime(), 1e-6);
    list->setPaused(true);
    step(8);
    EXPECT_NEAR(list->syncTime() - start, 1.5, 1e-6) << "a paused list ignores the timecode";
    list->setPaused(false);
    step(9);
    EXPECT_NEAR(list->syncTime() - start, 2.5, 1e-6);
    // Slaved with an offset: the timecode plus the offset, the cues' values at that time.
    list->setSlaveToSync(true);
    list->setSyncOffset(2);
    step(28);
    EXPECT_NEAR(list->currentTime(), 30, 1e-3);
    EXPECT_NEAR(pluginstest::nodeValue("/" + list->pluginName() + "/Float 1"), 0.5, 1e-6);
    // The timecode going back takes the timeline back with it.
    step(13);
    EXPECT_NEAR(list->currentTime(), 15, 1e-3);
    EXPECT_NEAR(pluginstest::nodeValue("/" + list->pluginName() + "/Float 1"), 0.25, 1e-6);
}
