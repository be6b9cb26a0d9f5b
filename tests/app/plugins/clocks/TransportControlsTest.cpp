// The transport on a fake clock: every loop mode at both signs of the rate, the region and
// duration guards, pause, jumps, scratching and sync, and time mode 1 following a clock or a
// timecode plug-in through the receivers, which keep following a renamed or re-made clock.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "app/plugins/clocks/KXTransportControls.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/UniquePath.h"

using namespace pluginstest;

namespace {
// Base of the transport tests: it builds a new transport on top of the plug-in fixture for each
// one. A test that swaps transport_ for another must first call prepareToBeDeleted on the old one,
// because TearDown only reaches the transport held at the end.
class TransportTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        transport_ = KXTransportControls::make();
        transport_->setLoopModeMask(31);
    }
    void TearDown() override {
        // The transport is shut down before the base fixture, so it lets go while the plug-in list
        // and the fake clock are still up.
        transport_->prepareToBeDeleted();
        PluginsFixture::TearDown();
    }
    // One free-running step of `elapsed` seconds.
    void step(double elapsed) {
        // The order matters: the fake clock moves first, the transport then reads the elapsed time
        // from it, and draining the queue runs the main-thread work this has posted before the
        // caller checks anything.
        advanceTo(now_.load() + elapsed);
        transport_->advanceTime();
        dispatch::drainMainQueue();
    }
    Ref<KXTransportControls> transport_;
};

// Counts the time-change callbacks, so a test can check how often the transport reports and not
// only where the play head ends.
struct Recorder : TransportControlsDelegate {
    int changes = 0;
    void transCtrlTimeChanged() override { ++changes; }
};
}  // namespace

// Each case starts from a known time, rate and direction, lets one step pass and checks where the
// loop mode puts the play head within 0 to 4 seconds. The long steps overshoot the range more than
// once, so a mode that corrects by a single length would fail.
TEST_F(TransportTest, LoopModesAtBothRates) {
    ASSERT_EQ(transport_->timeMode(), 0);  // no clock: free-running
    transport_->setDurationInSeconds(4);
    // The direction of travel is the sign of the rate combined with the reverse flag, so rate -1
    // with reverse off and rate 1 with reverse on both run backwards. A bounce flips the flag and
    // leaves the rate's sign alone.
    struct Case {
        int64_t mode;
        double from, rate;
        bool reverse;
        double elapsed, to;
        bool reverseAfter;
    };
    using T = KXTransportControls;
    // The loop wraps by whole lengths: 3.5 + 9.5 = 13 becomes 1, and 0.5 - 9.5 = -9 becomes 3. The
    // reversing loop folds instead: 3.5 + 1 = 4.5 comes back to 3.5 with the direction flipped,
    // while 3.5 + 5.5 = 9 bounces at 4 and again at 0, ends at 1 and keeps its direction. The
    // other modes stop at the end they reach, so 3.5 + 2 gives 4.
    const Case cases[] = {
        {T::kLoop, 3.5, 1, false, 1.0, 0.5, false},         {T::kLoop, 3.5, 1, false, 9.5, 1.0, false},
        {T::kLoop, 0.5, -1, false, 1.0, 3.5, false},        {T::kLoop, 0.5, 1, true, 9.5, 3.0, true},
        {T::kReversingLoop, 3.5, 1, false, 1.0, 3.5, true}, {T::kReversingLoop, 3.5, 1, false, 5.5, 1.0, false},
        {T::kReversingLoop, 0.5, 1, true, 1.0, 0.5, false}, {T::kReversingLoop, 0.5, -1, false, 5.5, 3.0, false},
        {T::kOnce, 0.2, -1, false, 1.0, 0.0, false},        {T::kOnce, 3.5, 1, false, 1.0, 4.0, false},
        {T::kCutToBlack, 3.5, 2, false, 1.0, 4.0, false},   {T::kHold, 0.2, 1, true, 1.0, 0.0, true},
        {T::kLoop, 1.0, 0.5, false, 1.0, 1.5, false},
    };
    // The cases share one transport, so time, rate and direction are all set anew; a bounce in the
    // case before may have left the reverse flag changed.
    for (const auto& c : cases) {
        transport_->selectLoopMode(c.mode);
        transport_->setCurrentTime(c.from);
        transport_->rateSlider()->setValueWithRangedValue(c.rate, false);
        transport_->setReverse(c.reverse);
        step(0);  // restarts the stopwatch
        step(c.elapsed);
        EXPECT_NEAR(transport_->currentTime(), c.to, 1e-9) << c.mode << " from " << c.from << " rate " << c.rate;
        EXPECT_EQ(transport_->reverse(), c.reverseAfter) << c.mode << " from " << c.from;
        // The button has to show the flag after a bounce as well, when the transport has flipped
        // it without any press.
        EXPECT_EQ(transport_->reverseButton()->boolValue(), c.reverseAfter);
    }
    // A tag that is no mode leaves the time unbounded; a negative one counts as "Once".
    bool reverse = false;
    // The time 5 lies beyond the range 0 to 4, so the result shows whether a bound was applied:
    // mode 3 returns it untouched and mode -2 stops it at 4.
    EXPECT_DOUBLE_EQ(KXTransportControls::boundTime(5.0, 0, 4, 3, reverse), 5.0);
    EXPECT_DOUBLE_EQ(KXTransportControls::boundTime(5.0, 0, 4, -2, reverse), 4.0);
}

TEST_F(TransportTest, EmptyRegionsAndBadDurationsStayFinite) {
    transport_->setDurationInSeconds(10);
    // A region of length zero leaves nothing to take a remainder by, and a plain fmod would give
    // NaN. Both looping modes must keep the play head on the region's single point, whatever time
    // passes.
    transport_->setLoopRegion(2, 2);  // equal envelope ends
    for (int64_t mode : {KXTransportControls::kLoop, KXTransportControls::kReversingLoop}) {
        transport_->selectLoopMode(mode);
        transport_->setCurrentTime(2);
        step(0);
        step(3.3);
        EXPECT_DOUBLE_EQ(transport_->currentTime(), 2.0) << mode;
    }
    // Opens the region to the full duration again before the duration cases.
    transport_->setLoopRegion(0, 10);
    struct Case {
        const char* typed;
        bool accepted;
        double duration;
    };
    // The field takes arithmetic, so "2*4" is stored as 8. Zero, negative, unreadable and infinite
    // results are refused and leave the duration as it was. The rows build on one another: the
    // last two expect 8 because the accepted row before them set it.
    const Case cases[] = {{"0", false, 10}, {"-3", false, 10}, {"2*4", true, 8}, {"abc", false, 8}, {"1/0", false, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(transport_->measuresDurationUsed(c.typed), c.accepted) << c.typed;
        EXPECT_DOUBLE_EQ(transport_->durationInSeconds(), c.duration) << c.typed;
        EXPECT_DOUBLE_EQ(transport_->durationInMeasures(), c.accepted ? c.duration : transport_->durationInMeasures());
    }
    // Stored durations pass a guard as typed ones do. NaN and 0 are put into an otherwise good
    // snapshot, and both durations must stay at the 8 they held before the load.
    Value snap = transport_->createSnapshot();
    snap.set("durationInSeconds", Value(NAN));
    snap.set("durationInMeasures", Value(0.0));
    transport_->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(transport_->durationInSeconds(), 8);
    EXPECT_DOUBLE_EQ(transport_->durationInMeasures(), 8);
}

TEST_F(TransportTest, TheTimeSlidersEnvelopeIsTheLoopRegionAndTravelsInTheSnapshot) {
    transport_->setDurationInSeconds(4);
    transport_->selectLoopMode(KXTransportControls::kLoop);
    // The envelope handles set the model's envelope with output, as a drag does.
    const Ref<SliderUIObject>& slider = transport_->timeSlider();
    ASSERT_TRUE(slider && transport_->timeSliderView());
    EXPECT_EQ(transport_->timeSliderView()->slider(), slider);
    slider->setRangedMinEnv(1);
    slider->setRangedMaxEnv(3);
    EXPECT_DOUBLE_EQ(transport_->loopMin(), 1.0);
    EXPECT_DOUBLE_EQ(transport_->loopMax(), 3.0);
    // The region 1 to 3 is 2 seconds long, so 2.5 + 1 = 3.5 overshoots its end by 0.5 and lands at
    // 1 + 0.5 = 1.5. A wrap over the whole duration would have left 3.5.
    transport_->setCurrentTime(2.5);
    step(0);
    step(1.0);
    EXPECT_DOUBLE_EQ(transport_->currentTime(), 1.5) << "wrapped at the region's end";
    EXPECT_DOUBLE_EQ(slider->rangedValue(), 1.5) << "the play head shows it";
    // Another duration keeps the region's times, cut to the new range.
    transport_->setDurationInSeconds(8);
    EXPECT_DOUBLE_EQ(transport_->loopMin(), 1.0);
    EXPECT_DOUBLE_EQ(transport_->loopMax(), 3.0);
    // Shortening to 2 seconds cuts the region's end from 3 to 2. The test then sets a new region
    // rather than expecting the old end to return with the longer duration.
    transport_->setDurationInSeconds(2);
    EXPECT_DOUBLE_EQ(transport_->loopMax(), 2.0);
    transport_->setDurationInSeconds(8);
    transport_->setLoopRegion(2, 6);
    transport_->setCurrentTime(4.5);

    const Value snap = transport_->createSnapshot();
    // Loading into a second transport shows that the values come from the snapshot and are not
    // left over from the one that was saved.
    Ref<KXTransportControls> loaded = KXTransportControls::make();
    loaded->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(loaded->loopMin(), 2.0);
    EXPECT_DOUBLE_EQ(loaded->loopMax(), 6.0);
    EXPECT_DOUBLE_EQ(loaded->currentTime(), 4.5);
    // An earlier version's snapshot holds the time alone.
    Value older = snap;
    // Here the entry is a plain number, not the slider's saved state, and it must load as the
    // current time.
    older.set("timeSlider", Value(5.0));
    loaded->loadSnapshot(older);
    EXPECT_DOUBLE_EQ(loaded->currentTime(), 5.0);
    // TearDown knows only transport_, so a transport made inside a test has to be shut down there.
    loaded->prepareToBeDeleted();
}

// Each control is saved as its item snapshot, so its receivers come back with it; a save of an
// earlier version that holds bare values still loads them.
TEST_F(TransportTest, ControlsAreSavedAsItemSnapshotsAndBareValuesStillLoad) {
    using T = KXTransportControls;
    // Pairs each snapshot key with the control saved under it. The same list serves the saved and
    // the loaded transport, and the key also becomes the receiver's address, so a control restored
    // under the wrong key shows up as a mismatch.
    auto controlsOf = [](const T& t) {
        return std::vector<std::pair<const char*, Ref<KXUIObject>>>{
            {"loopModePUB", t.loopModePUB()},       {"scratchSlider", t.scratchSlider()},
            {"pauseButton", t.pauseButton()},       {"rateSlider", t.rateSlider()},
            {"reverseButton", t.reverseButton()},   {"jumpBackButton", t.jumpBackButton()},
            {"jumpFwdButton", t.jumpFwdButton()},   {"jumpTimeSlider", t.jumpTimeSlider()},
            {"quantizeButton", t.quantizeButton()}, {"syncButton", t.syncButton()},
            {"clockPickerPUB", t.clockPickerPUB()}};
    };
    // Every control gets an address of its own, such as /t/rateSlider; with a shared one, swapped
    // receivers would go unnoticed.
    for (const auto& [key, model] : controlsOf(*transport_))
        model->createNewReceiver()->setSrcString(std::string("/t/") + key);
    const Value snap = transport_->createSnapshot();
    Ref<KXTransportControls> loaded = KXTransportControls::make();
    loaded->loadSnapshot(snap);
    for (const auto& [key, model] : controlsOf(*loaded)) {
        EXPECT_TRUE(snap[key].isDictionary()) << key;
        Ref<KXNodeReceiver> r = model->receiverArray()->lockFirstObject();
        EXPECT_TRUE(r && r->srcString() == std::string("/t/") + key) << key;
    }

    // This dictionary holds only five of the keys, so loading must also cope with controls that
    // have no entry.
    Value older = Value::dictionary();
    older.set("rateSlider", Value(2.0));
    older.set("jumpTimeSlider", Value(3.0));
    older.set("pauseButton", Value(true));
    older.set("reverseButton", Value(true));
    older.set("loopModePUB", Value(int64_t(T::kOnce)));
    loaded->loadSnapshot(older);
    EXPECT_DOUBLE_EQ(loaded->rateSlider()->rangedValue(), 2.0);
    EXPECT_DOUBLE_EQ(loaded->jumpTimeSlider()->rangedValue(), 3.0);
    EXPECT_TRUE(loaded->paused());
    EXPECT_TRUE(loaded->reverse());
    EXPECT_EQ(loaded->loopModeTag(), T::kOnce);
    loaded->prepareToBeDeleted();
}

// A receiver switched on for the scratch slider starts a scratch (the play head pauses) and its
// values move the play head; switched off, the pause state comes back.
TEST_F(TransportTest, AReceiverOnTheScratchSliderScratches) {
    transport_->setDurationInSeconds(10);
    transport_->setCurrentTime(4);
    // A node of its own: one that held a value already would hand it over as the receiver binds.
    const std::string path = testenv::uniquePath("/scratch/in");
    // The node is created before the receiver is given its address, so there is something to bind
    // to when it is enabled.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    Ref<KXNodeReceiver> r = transport_->scratchSlider()->createNewReceiver();
    r->setSrcString(path);
    r->setEnabled(true);
    // The queue is drained after each change, because the effects of enabling and of messages may
    // still be waiting for the main thread when the call returns.
    dispatch::drainMainQueue();
    ASSERT_TRUE(transport_->scratching());
    EXPECT_TRUE(transport_->paused());
    auto msg = OSCMessage::createWithAddress(path);
    // The message carries a normalized value. The middle, 0.5, means no offset, and 0.75 is 0.5
    // away from it in ranged terms, so the play head goes from 4 to 4.5.
    msg->addFloat(0.75);  // ranged 0.5 from the middle
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    dispatch::drainMainQueue();
    EXPECT_NEAR(transport_->currentTime(), 4.5, 1e-6);
    r->setEnabled(false);
    dispatch::drainMainQueue();
    EXPECT_FALSE(transport_->scratching());
    EXPECT_FALSE(transport_->paused());
}

TEST_F(TransportTest, PauseJumpsScratchAndReset) {
    auto recorder = std::make_shared<Recorder>();
    transport_->setDelegate(recorder);
    transport_->setDurationInSeconds(10);
    transport_->setCurrentTime(1);
    transport_->pauseButton()->setBoolValueAndOutput(true, false);
    step(0);
    step(3);
    EXPECT_DOUBLE_EQ(transport_->currentTime(), 1);
    // The count runs from setDelegate on, so it includes the calls above as well as the two steps.
    // A new call placed before this line can change the number.
    EXPECT_EQ(recorder->changes, 2);
    transport_->pauseButton()->setBoolValueAndOutput(false, false);

    // Jumps wrap around the 10 second range: back 2 from 1 gives 9, then forward 2 gives 11, which
    // becomes 1, and another 2 gives 3.
    transport_->jumpTimeSlider()->setValueWithRangedValue(2, false);
    transport_->jumpBackUsed();
    EXPECT_DOUBLE_EQ(transport_->currentTime(), 9);
    transport_->jumpFwdUsed();
    transport_->jumpFwdUsed();
    EXPECT_DOUBLE_EQ(transport_->currentTime(), 3);

    // The slider's value when the scratch begins is the reference, so it is set before the
    // receiver is reported as enabled. Moving from 0.1 to 0.6 is an offset of 0.5, which takes the
    // time from 3 to 3.5; counted from zero it would have been 3.6.
    transport_->scratchSlider()->setValueWithRangedValue(0.1, false);
    transport_->scratchReceiverEnableDidChange(true);
    EXPECT_TRUE(transport_->pauseButton()->boolValue());
    transport_->scratchSlider()->setValueWithRangedValue(0.6, false);
    transport_->scratchUsed();
    EXPECT_NEAR(transport_->currentTime(), 3.5, 1e-9);
    // The transport was running before the scratch, so ending it must release the pause that the
    // scratch had set.
    transport_->scratchReceiverEnableDidChange(false);
    EXPECT_FALSE(transport_->pauseButton()->boolValue());

    // Without a clock there is no phase to match, so the button carries the other title and sends
    // the play head to 0.
    EXPECT_EQ(transport_->syncButton()->title(), "Reset");
    transport_->syncUsed();
    EXPECT_DOUBLE_EQ(transport_->currentTime(), 0);
}

TEST_F(TransportTest, FollowsAClockInMeasures) {
    // The fixture's transport was made while no clock existed. It is replaced after one has joined
    // the list, because the choice of the first clock is made on creation.
    transport_->prepareToBeDeleted();
    auto clock = ClockPlugin::make();
    list_->pluginArray()->lockAddObject(clock);
    transport_ = KXTransportControls::make();  // picks the first clock, sync on
    ASSERT_EQ(transport_->timeCodeClockReceiver()->timeMode(), TimeCodeClockReceiver::kClock);
    ASSERT_EQ(transport_->timeMode(), 1);
    EXPECT_EQ(transport_->durationUnitsTextField()->stringValue(), "M:");
    EXPECT_EQ(transport_->timeSliderName(), "Measures");
    EXPECT_EQ(transport_->syncButton()->title(), "Sync");
    EXPECT_DOUBLE_EQ(transport_->duration(), 2);

    // 120 BPM: a measure in 2 s. The clock's Time node moves the play head by measures.
    auto tick = [&](double t) {
        advanceTo(t);
        clock->clockDS()->clockDSProc();
        transport_->advanceTime();
    };
    tick(0.5);  // the first value only anchors
    EXPECT_NEAR(transport_->currentTime(), 0.25, 1e-6);
    tick(1.5);
    EXPECT_NEAR(transport_->currentTime(), 0.75, 1e-6);
    transport_->pauseButton()->setBoolValueAndOutput(true, false);
    // At 2.5 s the clock stands at 1.25 measures, yet the paused play head stays at 0.75. At 3 s,
    // with the pause over, it goes straight to 3 / 2 = 1.5 and does not resume from where it
    // stopped.
    tick(2.5);
    EXPECT_NEAR(transport_->currentTime(), 0.75, 1e-6);
    transport_->pauseButton()->setBoolValueAndOutput(false, false);
    tick(3.0);  // the progress made during the pause comes at once
    EXPECT_NEAR(transport_->currentTime(), 1.5, 1e-6);
    // 4.5 s is 2.25 measures, which wraps to 0.25 in the loop of 2.
    tick(4.5);  // looped inside 2 measures
    EXPECT_NEAR(transport_->currentTime(), 0.25, 1e-6);

    // Sync jumps to the clock's phase inside the loop: 5.5 measures in, 1.5 of 2.
    advanceTo(11);
    clock->clockDS()->clockDSProc();
    transport_->syncUsed();
    EXPECT_NEAR(transport_->currentTime(), 1.5, 1e-6);

    // The picker follows a rename, keeps a deleted clock's name and binds a new one of it.
    clock->setPluginName("Main");
    EXPECT_EQ(transport_->clockPickerPUB()->titleOfSelectedItem(), "Main");
    // Deleting the clock must not clear the wanted name, since that name is what lets a later
    // clock be recognised.
    list_->deleteAllPlugins();
    EXPECT_EQ(transport_->timeCodeClockReceiver()->desiredName(), "Main");
    auto again = ClockPlugin::make();
    list_->pluginArray()->lockAddObject(again);
    // The new clock joins the list first and takes the name afterwards, so the binding has to
    // react to the rename and not only to the list. The enabled second receiver shows that it is
    // bound again and not merely displayed.
    again->setPluginName("Main");
    EXPECT_EQ(transport_->clockPickerPUB()->titleOfSelectedItem(), "Main");
    EXPECT_TRUE(transport_->timeCodeClockReceiver()->secondReceiver()->enabled());
}

// Clocks made, renamed and deleted on another thread: the transport's and a clock follower's
// pickers follow on the main thread (the ui layer's check fails the test on a control touched
// off it), and the slider's name can be read meanwhile from any thread.
TEST_F(TransportTest, PickersFollowClocksChangedOnAnotherThread) {
    auto follower = ClockReceiver::make();
    auto picker = PopUpButtonUIObject::make();
    follower->setPopUpButton(picker);
    std::atomic<bool> reading{true};
    // Reads the name without a pause while the clocks change. From here to the join the test uses
    // EXPECT and not ASSERT: an early return would destroy a joinable std::thread, and that ends
    // the program.
    std::thread reader([&] {
        while (reading) EXPECT_FALSE(transport_->timeSliderName().empty());
    });
    auto contains = [](const Ref<PopUpButtonUIObject>& p, const std::string& title) {
        const auto titles = p->allItemNames();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    Ref<ClockPlugin> clock;
    // Joining at once makes the order certain: the clock is added and named before the main thread
    // goes on, and what remains is the work queued for the pickers.
    std::thread([&] {
        clock = addClock();
        clock->setPluginName("Elsewhere");
    }).join();
    // The pickers may change only on the main thread, so they are checked after its queue has run
    // and not straight after the join.
    dispatch::drainMainQueue();
    EXPECT_TRUE(contains(transport_->clockPickerPUB(), "Elsewhere"));
    EXPECT_TRUE(contains(picker, "Elsewhere"));
    transport_->quantizeButton()->setBoolValueAndOutput(true, false);
    transport_->quantizeUsed();
    std::thread([&] { list_->deleteAllPlugins(); }).join();
    dispatch::drainMainQueue();
    EXPECT_FALSE(contains(transport_->clockPickerPUB(), "Elsewhere"));
    EXPECT_FALSE(contains(picker, "Elsewhere"));
    // The flag must fall before the join, or the reader would loop forever and the join would
    // never return.
    reading = false;
    reader.join();
    follower->prepareToBeDeleted();
}

TEST_F(TransportTest, FollowsATimecodePlugInInSeconds) {
    auto space = OSCAddressSpace::mainAddressSpace();
    // Creates the plug-in's two nodes before it is announced, so they exist when the receivers
    // look for them.
    for (const char* leaf : {"/TC/FPS", "/TC/Timecode"}) space->findNodeForAddress(leaf, true);
    // Stands in for a timecode plug-in by listing one named "TC" with a rate of 25. The provider
    // is shared by all receivers, so the test resets it at the end to keep "TC" out of the tests
    // that follow.
    TimeCodeClockReceiver::timecodePlugins.install([] {
        return std::vector<std::pair<std::string, double>>{{"TC", 25}};
    });
    // The picker was filled when the transport was made, so it needs this notification to learn of
    // the new entry.
    NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
    ASSERT_GE(transport_->clockPickerPUB()->indexOfItemWithTitle("TC"), 0);
    transport_->clockPickerPUB()->selectItemWithTitle("TC", false);
    // The title is selected without output, so the handler is called by hand to make the receiver
    // act on the choice.
    transport_->timeCodeClockReceiver()->popUpButtonUsed();
    EXPECT_EQ(transport_->timeCodeClockReceiver()->timeMode(), TimeCodeClockReceiver::kTimecode);
    transport_->quantizeButton()->setBoolValueAndOutput(true, false);
    transport_->quantizeUsed();
    ASSERT_EQ(transport_->timeMode(), 1);
    EXPECT_TRUE(transport_->SMPTEMode());
    EXPECT_EQ(transport_->durationUnitsTextField()->stringValue(), "S:");

    // Delivers straight to the node, whose receivers then pass the value on. It travels as a
    // float; 30, 3 and 4.5 are exact in that type, so no rounding enters the checks.
    auto send = [&](const char* address, double v) {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addFloat(float(v));
        space->findNodeForAddress(address)->dispatchMessage(msg);
    };
    // A rate sent by the plug-in replaces the 25 it was listed with.
    send("/TC/FPS", 30);
    EXPECT_DOUBLE_EQ(transport_->SMPTEFPS(), 30);
    // Timecode arrives in seconds and is not scaled to measures: after 3 and then 4.5 the play
    // head stands at 4.5.
    send("/TC/Timecode", 3.0);
    transport_->advanceTime();
    send("/TC/Timecode", 4.5);
    transport_->advanceTime();
    EXPECT_NEAR(transport_->currentTime(), 4.5, 1e-6);
    TimeCodeClockReceiver::timecodePlugins.reset();
}

namespace {
// Takes the callbacks of both receiver kinds into the same lists, so one type serves either. A
// test that follows two receivers needs a separate instance for each, or their values would mix.
struct Follower : ClockReceiverDelegate, TimeCodeClockReceiverDelegate {
    std::vector<double> bpms, times;
    int changes = 0;
    void clockReceiverClockChanged(ClockReceiver*) override { ++changes; }
    void clockReceiverBpmUpdated(ClockReceiver*, double bpm) override { bpms.push_back(bpm); }
    void clockReceiverTimeUpdated(ClockReceiver*, double t) override { times.push_back(t); }
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver*) override { ++changes; }
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver*, double bpm) override { bpms.push_back(bpm); }
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver*, double) override {}
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver*, double t) override { times.push_back(t); }
};
using ReceiverTest = PluginsFixture;
}  // namespace

TEST_F(ReceiverTest, PickersBindToTheClocksNodes) {
    // Without plug-ins the first clock is "-": nothing bound, nothing passed on.
    auto follower = std::make_shared<Follower>();
    auto none = TimeCodeClockReceiver::make();
    none->setDelegate(follower);
    auto nonePicker = PopUpButtonUIObject::make();
    none->setPopUpButton(nonePicker);
    none->selectFirstClock();
    EXPECT_EQ(none->timeMode(), TimeCodeClockReceiver::kNone);
    EXPECT_FALSE(none->firstReceiver()->enabled());

    auto clock = ClockPlugin::make();
    list_->pluginArray()->lockAddObject(clock);
    // Set before the clock is selected, so the tempo passed on at binding is already the one
    // checked below.
    clock->clockDS()->setMeasureDuration(2.0);
    none->selectFirstClock();
    ASSERT_EQ(none->timeMode(), TimeCodeClockReceiver::kClock);
    // The clock has not been run yet: the tempo must arrive through the selection itself. Checking
    // the last entry leaves open how many updates the binding sends.
    ASSERT_FALSE(follower->bpms.empty());
    EXPECT_DOUBLE_EQ(follower->bpms.back(), 120);  // 4 beats in a 2 s measure

    auto receiver = ClockReceiver::make();
    auto plain = std::make_shared<Follower>();
    receiver->setDelegate(plain);
    auto picker = PopUpButtonUIObject::make();
    // Unlike the receiver above, this one gets no selectFirstClock call; attaching the picker is
    // enough to select the clock and bind to its nodes.
    receiver->setPopUpButton(picker);
    EXPECT_EQ(picker->titleOfSelectedItem(), clock->pluginName());
    EXPECT_EQ(receiver->firstReceiver()->srcString(), "/" + clock->pluginName() + "/BPM");
    // Half a second of a 2 second measure is 0.25, so the time passed on counts measures and not
    // seconds.
    advanceTo(0.5);
    clock->clockDS()->clockDSProc();
    ASSERT_FALSE(plain->times.empty());
    EXPECT_NEAR(plain->times.back(), 0.25, 1e-6);
    // Four beats in 4 seconds make 60 a minute, and the bound follower must hear of it without a
    // new selection.
    clock->clockDS()->setMeasureDuration(4.0);
    ASSERT_FALSE(plain->bpms.empty());
    EXPECT_NEAR(plain->bpms.back(), 60, 1e-6);

    // Each follower labels its two receivers for the control-source menus.
    receiver->setUIItemDescription("Plugin 'Loop'");
    none->setUIItemDescription("Plugin 'Cues'");
    // The plain receiver gives both of its inputs the same label, whereas the timecode one tells
    // them apart, as the next two checks show.
    for (const auto& r : {receiver->firstReceiver(), receiver->secondReceiver()})
        EXPECT_EQ(r->receiverDescription(), "Plugin 'Loop' -> Internal receiver for transport controls");
    EXPECT_EQ(none->firstReceiver()->receiverDescription(), "Plugin 'Cues' -> Receiver for timecode metadata");
    EXPECT_EQ(none->secondReceiver()->receiverDescription(), "Plugin 'Cues' -> Receiver for timecode");
    receiver->prepareToBeDeleted();
    none->prepareToBeDeleted();
}

// A name the plug-in base refuses moves nothing: neither a typed "" nor a stored empty or
// missing one.
TEST_F(ReceiverTest, RefusedNamesLeaveTheClocksNodesAndFollowers) {
    auto clock = ClockPlugin::make();
    list_->pluginArray()->lockAddObject(clock);
    const std::string name = clock->pluginName();
    auto receiver = ClockReceiver::make();
    receiver->setPopUpButton(PopUpButtonUIObject::make());
    ASSERT_EQ(receiver->firstReceiver()->srcString(), "/" + name + "/BPM");
    int changes = 0;
    // Observed only once the clock has joined the list and the picker is bound, so their own
    // notifications are not counted and the expected number is zero.
    auto token = NotificationCenter::defaultCenter().addObserver(KXClockPluginsChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++changes; });
    const Value stored[] = {Value(std::string()), Value()};
    clock->setPluginName("");
    for (const Value& bad : stored) {
        // Each round starts from a full, valid snapshot and spoils the name alone, so a refusal
        // can only be due to the name.
        Value snap = clock->createSnapshot();
        snap.set("name", bad);
        clock->loadSnapshot(snap);
    }
    EXPECT_EQ(clock->pluginName(), name);
    EXPECT_EQ(changes, 0);
    // The node must survive at its old address and no BPM node may appear outside the clock's own
    // branch; a rename that was begun and then dropped could fail either check.
    EXPECT_TRUE(nodeExists("/" + name + "/BPM"));
    EXPECT_FALSE(nodeExists("/BPM"));
    EXPECT_EQ(receiver->firstReceiver()->srcString(), "/" + name + "/BPM");
    receiver->prepareToBeDeleted();
}
