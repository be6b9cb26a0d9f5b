// The clock's outside sources and tempo buttons on a fake clock: a MIDI clock through the
// MIDI manager's loopback backend, audio beat tracking of a click track made by ffmpeg through
// a null audio device, tap tempo, nudge, double and half speed, and the bad input each refuses
// or clamps.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/devices/J5MIDIManager.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/plugins/clocks/ClockPluginMeasureDial.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/Log.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gfx/Context.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
using ClockSourcesTest = ClockFixture;

// Feeds raw MIDI bytes through a real manager into the clock's receivers. Time comes from the
// fixture's fake clock, so tempo follows exactly from how far ticks() moves it.
class MIDIClockTest : public ClockFixture {
protected:
    void SetUp() override {
        ClockFixture::SetUp();
        auto b = std::make_unique<midi::LoopbackMIDIBackend>();
        // The raw pointer is taken before ownership moves into the manager below. It serves only
        // to inject bytes and is good for as long as the manager keeps the backend.
        backend_ = b.get();
        // The third name is the one that counts here: inject() takes it and the node paths contain
        // it, as in "/MIDI/Box: Beat/clock".
        backend_->addSource({"Beat", "Box", "Box: Beat"});
        manager_ = J5MIDIManager::make(std::move(b), OSCAddressSpace::mainAddressSpace());
        // The source's nodes exist once it has sent each kind.
        for (uint8_t status : {0xF8, 0xFA, 0xFC, 0xFB}) send({status});
        // Song position carries two data bytes, unlike the single-byte messages above, so it is
        // sent on its own.
        send({0xF2, 0, 0});
        ds_->setMode(ClockDS::kModeMIDISlave);
        // Binds the clock's receivers to the source's nodes, which is why every kind of message
        // had to be sent first.
        ds_->setReceiversWithMIDINodeNamed("Box: Beat");
    }
    void TearDown() override {
        // The manager is shut down while the fixture's clock and address space are still there.
        manager_->prepareToBeDeleted();
        ClockFixture::TearDown();
    }
    void send(std::vector<uint8_t> bytes) { backend_->inject("Box: Beat", bytes); }
    // n clock ticks at `bpm` (24 a beat) from the fake clock's current time.
    void ticks(int n, double bpm) {
        // Time moves before each tick, so the first tick lies one full interval after the current
        // time. At 120 BPM that is 60 / 120 / 24 = 0.0208 s.
        for (int i = 0; i < n; ++i) {
            advanceTo(now_.load() + 60.0 / bpm / 24);
            send({0xF8});
        }
    }
    // Not owned: the manager holds the backend.
    midi::LoopbackMIDIBackend* backend_ = nullptr;
    Ref<J5MIDIManager> manager_;
};
}  // namespace

TEST_F(MIDIClockTest, FollowsTempoStartStopContinueAndSongPosition) {
    EXPECT_EQ(ds_->lastMIDIClockDeviceName(), "Box: Beat");
    EXPECT_EQ(ds_->clockMsgReceiver()->srcString(), "/MIDI/Box: Beat/clock");
    // Gives the clock a tempo different from the source's, so that reaching 120 can only come from
    // the ticks.
    ds_->setMeasureDuration(2.4);  // 100 BPM before the source speaks
    send({0xFA});
    EXPECT_FLOAT_EQ(value("Running"), 1.0f);
    // 96 ticks make a measure of 4 beats, so this is four measures, or 8 s at 120 BPM.
    ticks(96 * 4, 120);
    EXPECT_NEAR(value("BPM"), 120.0, 0.5);
    // A measure is complete at position 1.0 but is counted only when the next tick comes. After
    // 384 ticks three are counted; the 385th makes it four and leaves the position at 1/96.
    EXPECT_EQ(ds_->measuresElapsed(), 3);
    EXPECT_NEAR(ds_->measurePosition(), 1.0, 1e-9);  // the 96th tick of the fourth measure
    ticks(1, 120);
    EXPECT_EQ(ds_->measuresElapsed(), 4);
    EXPECT_NEAR(ds_->measurePosition(), 1.0 / 96, 1e-9);

    // Stop holds the place; continue runs on without a reset, after a long pause.
    send({0xFC});
    EXPECT_FLOAT_EQ(value("Running"), 0.0f);
    // 100 s pass without a tick. If the clock took that gap for time between ticks, the BPM would
    // collapse after the continue.
    advanceTo(now_.load() + 100);
    send({0xFB});
    EXPECT_FLOAT_EQ(value("Running"), 1.0f);
    EXPECT_EQ(ds_->measuresElapsed(), 4);
    ticks(24, 120);
    EXPECT_NEAR(value("BPM"), 120.0, 0.5) << "the pause was measured as a division";

    // Song position 37 sixteenths: measure 2 (from 0), position 5/16.
    send({0xF2, 37, 0});
    // The two data bytes are 7-bit values, low one first: 37 + 128 * 0 = 37 sixteenths. With 16 to
    // a measure that is 2 measures and 5 left over.
    EXPECT_EQ(ds_->measuresElapsed(), 2);
    EXPECT_NEAR(ds_->measurePosition(), 0.3125, 1e-6);

    // A clock at 90 BPM is followed within two beats.
    ticks(48, 90);
    // The tolerance narrows from 1.0 to 0.2 over the next two beats, because the measured tempo
    // settles on the new one gradually.
    EXPECT_NEAR(value("BPM"), 90.0, 1.0);
    ticks(48, 90);
    EXPECT_NEAR(value("BPM"), 90.0, 0.2);
}

TEST_F(MIDIClockTest, TicksWithOneTimeStampKeepAFiniteTempo) {
    send({0xFA});
    ticks(24, 120);
    // Taken after one full beat, so it is a measured tempo that the burst must leave alone.
    const double before = value("BPM");
    // One packet of many ticks: every division boundary comes at the same time.
    for (int i = 0; i < 96; ++i) send({0xF8});
    // With no time between boundaries, a tempo worked out as beats over time would divide by zero.
    // The last good tempo has to stay, to the last digit.
    EXPECT_TRUE(std::isfinite(value("BPM")));
    EXPECT_DOUBLE_EQ(value("BPM"), before);
    EXPECT_GT(ds_->measureDuration(), 0.0);
    // Back in internal mode the engine still advances.
    ds_->setMode(ClockDS::kModeInternal);
    // A bad duration left behind by the burst would show here, where the engine advances by the
    // measure duration instead of by ticks.
    advanceTo(now_.load() + 0.5);
    ds_->clockDSProc();
    EXPECT_TRUE(std::isfinite(ds_->measurePosition()));
}

// ---- tap tempo and the tempo buttons

namespace {
// Works on the controller and BPM field that belong to the clock's own panel. Taps are timed by
// the fake clock, so a case can place them exactly, even backwards.
class TapTempoTest : public ClockFixture {
protected:
    void SetUp() override {
        ClockFixture::SetUp();
        tap_ = clock_->outlets().tapTempo;
        field_ = clock_->outlets().bpmTextField;
        // A fatal failure in SetUp keeps the test body from running, so the cases can use both
        // without checking again.
        ASSERT_TRUE(tap_ && field_);
    }
    // The time is set before the button is used, as the tap is stamped with the current time.
    void tapAt(std::initializer_list<double> times) {
        for (double t : times) {
            advanceTo(t);
            tap_->tapTempoButtonUsed();
        }
    }
    Ref<ClockPluginTapTempoController> tap_;
    Ref<ui::TextField> field_;
};
}  // namespace

TEST_F(TapTempoTest, TapsSetTempoAndPhase) {
    ds_->setMeasureDuration(2.4);
    struct Case {
        const char* what;
        std::vector<double> taps;
        double bpm, position;
    };
    // 100 BPM is the tempo each case starts from, so it means the taps changed nothing; position
    // -1 means no check. Four taps 0.5 s apart give 120 BPM and a 2 s measure. With the first tap
    // as the downbeat, the fourth lies 1.5 s in, at 0.75.
    const Case cases[] = {
        {"three taps only record", {10, 10.5, 11}, 100, -1},
        {"the fourth sets 120 on beat 4", {10, 10.5, 11, 11.5}, 120, 0.75},
        {"a burst 1 ms apart is refused", {10, 10.001, 10.002, 10.003, 10.004}, 100, -1},
        {"a long pause starts again", {10, 10.5, 11, 20, 20.5, 21}, 100, -1},
        {"a clock step back starts again", {10, 10.5, 11, 9, 9.5, 10}, 100, -1},
        {"after a pause, four more taps", {10, 10.5, 20, 20.5, 21, 21.5}, 120, 0.75},
    };
    for (const auto& c : cases) {
        // A new controller for each case, so taps of the case before cannot count towards the four
        // needed here.
        auto fresh = ClockPluginTapTempoController::make();
        fresh->setClockPlugin(clock_);
        tap_ = fresh;
        ds_->setMeasureDuration(2.4);
        double last = 0;
        for (double t : c.taps) {
            advanceTo(t);
            tap_->tapTempoButtonUsed();
            last = t;
        }
        EXPECT_NEAR(ds_->bpm(), c.bpm, 1e-6) << c.what;
        if (c.position >= 0) {
            // The position is read at the moment of the last tap. The engine works it out only
            // when its pass runs, so the pass is called by hand.
            advanceTo(last);
            ds_->clockDSProc();
            EXPECT_NEAR(ds_->measurePosition(), c.position, 1e-6) << c.what;
        }
    }
    // With 3 beats a measure the thirteenth kept tap drops the three oldest; the phase stays.
    ds_->setBeatsPerMeasure(3);
    tap_ = ClockPluginTapTempoController::make();
    tap_->setClockPlugin(clock_);
    // Taps from 40 s to 46 s. A whole measure is dropped at once, 13 - 3 = 10, so the oldest kept
    // tap is again a downbeat. The last tap is 6 s after the first, which is four measures of 1.5
    // s, hence position 0.
    for (int i = 0; i < 13; ++i) tapAt({40 + 0.5 * i});
    EXPECT_EQ(tap_->tapCount(), 10u);
    EXPECT_NEAR(ds_->bpm(), 120, 1e-6);
    ds_->clockDSProc();
    EXPECT_NEAR(ds_->measurePosition(), 0, 1e-6) << "the thirteenth tap is a downbeat";
    ds_->setBeatsPerMeasure(4);
    // Outside internal mode taps are not even recorded.
    ds_->setMode(ClockDS::kModeMIDISlave);
    // These taps lie before the earlier ones. Had they been recorded, the step back would have
    // started the list again and the count would no longer be 10.
    const size_t kept = tap_->tapCount();
    tapAt({30, 30.5});
    EXPECT_EQ(tap_->tapCount(), kept);
}

TEST_F(TapTempoTest, NudgeDoubleAndHalfWriteTheFieldOnTheMainThread) {
    struct Case {
        const char* typed;
        // A pointer to the button's action, so that one loop runs all four buttons the same way.
        void (ClockPluginTapTempoController::*button)();
        double field;
    };
    // A nudge moves by 0.1 and ends on a whole tenth: from 120.04 it goes up to 120.1 and down to
    // 119.9. Double and half apply the factor to the typed tempo.
    const Case cases[] = {
        {"120.04", &ClockPluginTapTempoController::nudgeFasterButtonUsed, 120.1},
        {"120.04", &ClockPluginTapTempoController::nudgeSlowerButtonUsed, 119.9},
        {"100", &ClockPluginTapTempoController::doubleSpeedButtonUsed, 200},
        {"100", &ClockPluginTapTempoController::halfSpeedButtonUsed, 50},
    };
    for (const auto& c : cases) {
        field_->setStringValue(c.typed);
        // As a MIDI or OSC mapping calls it: on another thread.
        std::thread([&] { ((*tap_).*c.button)(); }).join();
        // The thread has been joined, so the action is over, yet the field is unchanged: the write
        // is waiting in the main queue until the drain below.
        EXPECT_EQ(field_->stringValue(), c.typed) << "written off the main thread";
        dispatch::drainMainQueue();
        EXPECT_NEAR(tap_->lastBPM(), c.field, 1e-9) << c.typed;
        // The field's action set the clock's tempo.
        EXPECT_NEAR(ds_->bpm(), c.field, 0.01) << c.typed;
    }
    // Double and half do nothing while a source drives the clock.
    ds_->setMode(ClockDS::kModeMIDISlave);
    field_->setStringValue("100");
    tap_->doubleSpeedButtonUsed();
    dispatch::drainMainQueue();
    EXPECT_EQ(field_->stringValue(), "100");
}

TEST_F(TapTempoTest, BadTempoEntriesAreRefusedOrClamped) {
    struct Case {
        const char* typed;
        double bpm;
    };
    // Numbers too small or too large move to the nearest limit, so "0" gives 1. A negative number,
    // a word, nan or inf is refused, and the 100 BPM set before each entry stays.
    const Case cases[] = {
        {"0", 1}, {"1e9", ClockDS::kMaxBPM}, {"-5", 100}, {"fast", 100}, {"nan", 100}, {"inf", 100},
    };
    for (const auto& c : cases) {
        ds_->setMeasureDuration(2.4);
        field_->setStringValue(c.typed);
        clock_->setClockWithBPM();
        EXPECT_NEAR(ds_->bpm(), c.bpm, 1e-6) << c.typed;
    }
    // Both counts share the same limits: 0 is raised to the lowest and 1000 lowered to the
    // highest.
    for (int beats : {0, 1000}) {
        ds_->setBeatsPerMeasure(beats);
        EXPECT_EQ(ds_->beatsPerMeasure(), beats == 0 ? ClockDS::kMinBeats : ClockDS::kMaxBeats);
        ds_->setDivisions(beats);
        EXPECT_EQ(ds_->divisions(), beats == 0 ? ClockDS::kMinBeats : ClockDS::kMaxBeats);
    }
    // The loop left both counts at their upper limit. Ordinary values are set before the snapshot,
    // so a clamped count could not be mistaken for a kept one.
    ds_->setBeatsPerMeasure(4);
    ds_->setDivisions(2);
    ds_->setMeasureDuration(2.4);
    Value preset = clock_->createLocalPresetSnapshot();
    // Only these two entries are spoiled, after the snapshot was taken. NaN fails every
    // comparison, so a plain range check could let it through; the load must keep the clock's own
    // values instead.
    preset.set("measureDuration", Value(NAN));
    preset.set("beatsPerMeasure", Value(NAN));
    clock_->loadLocalPresetSnapshot(preset);
    EXPECT_DOUBLE_EQ(ds_->measureDuration(), 2.4);
    EXPECT_EQ(ds_->beatsPerMeasure(), 4);
}

// ---- audio beat tracking

namespace {
// A click track made by ffmpeg: 5 ms bursts of a 1 kHz tone at `bpm`, mono float at 44.1 kHz.
std::vector<float> clickTrack(double bpm, double seconds) {
    // A folder of its own, so that a track left by another run is not read by mistake.
    const std::string path = testenv::makeTempFolder("click") + "/click.f32";
    char cmd[512];
    // The tone sounds while t modulo the beat length is under 5 ms. At 128 BPM a beat is 60 / 128
    // = 0.46875 s, so a burst starts every 0.46875 s, the first one at 0.
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -v error -y -f lavfi -i \"aevalsrc='if(lt(mod(t\\,%.6f)\\,0.005)\\,0.8*sin(2*PI*1000*t)\\,0)'"
                  ":s=44100:d=%g\" -f f32le -ac 1 '%s'",
                  60.0 / bpm, seconds, path.c_str());
    // A failed or missing ffmpeg gives an empty track, which the caller's size check reports.
    if (std::system(cmd) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    // The file is headerless 32-bit floats, low byte first, read straight into memory; this takes
    // a machine with the same byte order. Reading stops at the first incomplete sample.
    float s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    return samples;
}
}  // namespace

TEST_F(ClockSourcesTest, ZeroziduzLocksToAClickTrackAndPausesOnSilence) {
    const std::vector<float> click = clickTrack(128, 10);
    // The tracking loop below uses up 8 s of the track and the downbeat part goes on from there,
    // so a track cut short would turn into silence too early.
    ASSERT_GT(click.size(), size_t(44100 * 9)) << "ffmpeg could not make the click track";
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    const uint32_t input = backend->addDevice({0, "Line In", "", 1, 0, 44100, 512});
    backend->setDefaultInputDevice(input);
    AudioDeviceBackend::setCurrent(backend);
    // The generator holds both of these by reference. The device therefore has to be stopped
    // before the test returns, which the switch to internal mode at the end does.
    size_t at = 0;
    bool silent = false;
    // Once silent is set, or the track is used up, the input gives zeros and the read position
    // stays where it is.
    backend->setInputGenerator(input, [&](float* out, uint32_t frames, double) {
        for (uint32_t i = 0; i < frames; ++i) out[i] = silent || at >= click.size() ? 0.0f : click[at++];
    });
    // The input is chosen before the mode, because entering the mode starts the device, as the
    // next check shows.
    ds_->setAudioInputDeviceUniqueID("Line In");
    ds_->setMode(ClockDS::kModeZeroziduz);
    ASSERT_TRUE(backend->isRunning(input));
    EXPECT_EQ(ds_->wavebrainDeviceName(), "Line In");
    // 8 s of audio, the control clock stepped with it.
    const uint32_t cycles = uint32_t(8.0 * 44100 / 512);
    for (uint32_t k = 0; k < cycles; ++k) {
        // Each buffer moves the clock by its own length, 512 / 44100 = 11.6 ms, so audio time and
        // control time stay in step.
        advanceTo(now_.load() + 512.0 / 44100);
        backend->runCycles(input, 1);
    }
    EXPECT_NEAR(value("BPM"), 128.0, 1.0);
    EXPECT_FLOAT_EQ(value("Running"), 1.0f);

    // A downbeat mid-measure starts the next measure, and the tracker's next buffers keep it.
    for (int k = 0; k < 400 && !(ds_->measurePosition() > 0.3 && ds_->measurePosition() < 0.7); ++k) {
        // One buffer is about 0.006 of a 1.875 s measure, so the clock cannot jump over the window
        // from 0.3 to 0.7. The limit of 400 only ends the loop if the position never gets there.
        advanceTo(now_.load() + 512.0 / 44100);
        backend->runCycles(input, 1);
    }
    ASSERT_GT(ds_->measurePosition(), 0.3);
    // Read before the downbeat, so the check can ask for exactly one measure more.
    const int measures = ds_->measuresElapsed();
    ds_->downBeat();
    // Two buffers add about 0.012 of a measure, well below the 0.05 allowed. A tracker that put
    // its old phase back would land past 0.3 again.
    for (int k = 0; k < 2; ++k) {
        advanceTo(now_.load() + 512.0 / 44100);
        backend->runCycles(input, 1);
    }
    EXPECT_EQ(ds_->measuresElapsed(), measures + 1);
    EXPECT_LT(ds_->measurePosition(), 0.05);

    // Below the threshold the clock pauses and holds its place.
    ds_->setWavebrainPauseOnSilenceDelayThresh(0.5);
    silent = true;
    // 100 buffers are about 1.16 s of silence.
    for (int k = 0; k < 100; ++k) {
        advanceTo(now_.load() + 512.0 / 44100);
        backend->runCycles(input, 1);
    }
    EXPECT_FLOAT_EQ(value("Running"), 0.0f);
    // With the threshold set, tracking starts paused until the input is loud enough.
    ds_->setMode(ClockDS::kModeInternal);
    // Internal mode runs whatever the input does, so the pause does not outlast audio tracking.
    // Going back to tracking pauses at once, before a single buffer has come.
    EXPECT_FLOAT_EQ(value("Running"), 1.0f);
    ds_->setMode(ClockDS::kModeZeroziduz);
    EXPECT_FLOAT_EQ(value("Running"), 0.0f);

    ds_->setMode(ClockDS::kModeInternal);
    // Leaving the mode stops the input, so the generator is not called once the test's locals are
    // gone.
    EXPECT_FALSE(backend->isRunning(input));
    AudioDeviceBackend::setCurrent(nullptr);
}

TEST_F(ClockSourcesTest, ZeroziduzFollowsItsInputAcrossUnplugAndReturn) {
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    const uint32_t line = backend->addDevice({0, "Line In", "", 2, 0, 48000, 256});
    // Not const, as the device gets its id anew when it is plugged in again.
    uint32_t usb = backend->addDevice({0, "USB", "", 1, 0, 48000, 256});
    backend->setDefaultInputDevice(line);
    AudioDeviceBackend::setCurrent(backend);
    ds_->setAudioInputDeviceUniqueID("USB");
    ds_->setMode(ClockDS::kModeZeroziduz);
    EXPECT_EQ(ds_->wavebrainDeviceName(), "USB");
    {
        // The capture lives only in this block, around the one step that is expected to log.
        logging::Capture log;
        backend->removeDevice(usb);
        EXPECT_TRUE(log.contains("err: Device used for Zeroziduz unplugged – USB"));
    }
    EXPECT_EQ(ds_->wavebrainDeviceName(), "Line In");  // the default, while the chosen one is away
    usb = backend->addDevice({0, "USB", "", 1, 0, 48000, 256});
    // The choice itself was not replaced by the fallback: when the device returns, the clock goes
    // back to it without being asked.
    EXPECT_EQ(ds_->wavebrainDeviceName(), "USB");
    EXPECT_TRUE(backend->isRunning(usb));
    // Just one input runs at a time; the fallback is stopped when the chosen device takes over.
    EXPECT_FALSE(backend->isRunning(line));
    ds_->setMode(ClockDS::kModeInternal);
    EXPECT_FALSE(backend->isRunning(usb));
    AudioDeviceBackend::setCurrent(nullptr);
}

// A tempo button mapped to a MIDI note: the note arrives on the input thread, the BPM field
// changes on the main thread, and the mapping is kept in the clock's preset.
TEST_F(MIDIClockTest, MappedNudgeButtonHopsToTheMainThread) {
    // The fixture starts in MIDI slave mode, where the tempo is the source's. Internal mode lets
    // the field set it.
    ds_->setMode(ClockDS::kModeInternal);
    const ClockPlugin::Outlets& o = clock_->outlets();
    // A note-off makes the node without pressing anything, and nothing is mapped to it yet.
    send({0x80, 60, 0});  // the note's node exists once it has been played
    Ref<ButtonUIObject> nudge = clock_->buttonModel("nudgeTempoFasterButton");
    ASSERT_TRUE(nudge);
    // The receiver goes on the button's model, which is also what the preset saves. It is given
    // its address before it is enabled.
    Ref<KXNodeReceiver> mapping = nudge->createNewReceiver();
    mapping->setSrcString("/MIDI/ch. 1/note [60]");
    mapping->setEnabled(true);
    o.bpmTextField->setStringValue("120.00");
    // Note-on for the same note on channel 1, sent and finished on a second thread. The button's
    // action has run by the time of the join, but its write to the field has not.
    std::thread([&] { send({0x90, 60, 127}); }).join();
    EXPECT_EQ(o.bpmTextField->stringValue(), "120.00") << "written on the MIDI thread";
    dispatch::drainMainQueue();
    EXPECT_NEAR(ds_->bpm(), 120.1, 1e-6);

    const Value preset = clock_->createLocalPresetSnapshot();
    // Only a button with a mapping is written. The tap button has none, so the preset has no entry
    // for it.
    ASSERT_TRUE(preset.has("nudgeTempoFasterButton"));
    EXPECT_FALSE(preset.has("tapTempoButton"));
    auto other = addClock();
    other->loadLocalPresetSnapshot(preset);
    Ref<ButtonUIObject> copied = other->buttonModel("nudgeTempoFasterButton");
    // The count guards the next line, which uses the first receiver without a check, and also
    // shows that the load added it only once.
    ASSERT_TRUE(copied && copied->receiverArray()->count() == 1);
    EXPECT_EQ(copied->receiverArray()->lockFirstObject()->srcString(), "/MIDI/ch. 1/note [60]");
}

TEST_F(ClockSourcesTest, TheZeroziduzSwitchShowsOneSharedTintedImageThatARedrawRenews) {
    // Made without addClock(), so this test also has to take it down itself at the end.
    Ref<ClockPlugin> other = ClockPlugin::make();
    // Both panels are built, so the later redraw has two clocks to reach.
    for (const Ref<ClockPlugin>& clock : {clock_, other}) clock->ensurePanel();
    Ref<ButtonUIObject> model = clock_->buttonModel("zeroziduzActiveButton");
    ASSERT_TRUE(model);
    // A copy that keeps the old strip alive. The renewed image therefore cannot take its address,
    // which makes the later inequality meaningful.
    const ButtonImageTiles::Shown shown = model->imageTile();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.strip, ClockPlugin::sharedZeroziduzImage());
    EXPECT_EQ(shown.tileSize, gfx::Size(24, 18));
    // Compared by identity: both clocks show one image and not two equal ones.
    EXPECT_EQ(other->buttonModel("zeroziduzActiveButton")->imageTile().strip, shown.strip);
    EXPECT_EQ(clock_->outlets().zeroziduzActiveButton->myObject(), model) << "the panel shows it";
    // Each tile is the glyph (a bar at x 10..11 from y 2) in the button's off, transition and
    // on text colours, over transparent black.
    const auto colors = ButtonUIObject::stateTextColors(model->getRelevantColorDict());
    ASSERT_TRUE(colors);
    // The three tiles lie side by side, 24 wide, so the glyph is sampled at x = 10, 34 and 58.
    // Each tile's corner must have alpha 0, the low byte of the value.
    for (int tile = 0; tile < 3; ++tile) {
        EXPECT_EQ(shown.strip->rgbaAt(tile * 24 + 10, 4), (*colors)[size_t(tile)].withAlpha(1).rgba8()) << tile;
        EXPECT_EQ(shown.strip->rgbaAt(tile * 24, 0) & 0xFF, 0u) << tile;
    }
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    // The redraw notice only leads to new images once the main queue has run.
    dispatch::drainMainQueue();
    Ref<ui::Image> renewed = ClockPlugin::sharedZeroziduzImage();
    ASSERT_TRUE(renewed);
    // The strip is replaced by a new image instead of being drawn over, so each clock's button has
    // to be given the new one.
    EXPECT_NE(renewed, shown.strip);
    for (const Ref<ClockPlugin>& clock : {clock_, other})
        EXPECT_EQ(clock->buttonModel("zeroziduzActiveButton")->imageTile().strip, renewed);
    other->prepareToBeDeleted();
}

TEST_F(ClockSourcesTest, ARightDragFromTheDialOffersItsMeasurePositionToSlidersAndButtons) {
    Ref<ClockPluginMeasureDial> dial = clock_->outlets().measureDial;
    ASSERT_TRUE(dial);
    const std::string position = clock_->stringOfMeasurePositionDataSource();
    ASSERT_FALSE(position.empty());
    std::vector<Value::Data> started;
    // Records the dragged data in place of a real drag session. The hook is static and refers to
    // this test's vector, so it is reset as soon as the gestures are done.
    ClockPluginMeasureDial::dragStarting.install([&](ClockPluginMeasureDial&, const Ref<ui::Pasteboard>& pb) {
        if (auto data = pb->dataForType(kKXDataSourceDragType)) started.push_back(*data);
        return true;
    });
    using ui::EventType;
    // One press and one move, both with the same modifiers, sent to the handlers of the chosen
    // button. No release is sent; draggingSessionEnded() ends a drag instead.
    auto gesture = [&](bool right, uint32_t modifiers) {
        const ui::Event press =
            ui::Event::mouseEvent(right ? EventType::RightMouseDown : EventType::LeftMouseDown, {10, 10}, modifiers);
        const ui::Event moved = ui::Event::mouseEvent(
            right ? EventType::RightMouseDragged : EventType::LeftMouseDragged, {30, 20}, modifiers);
        if (right) {
            dial->rightMouseDown(press);
            dial->rightMouseDragged(moved);
        } else {
            dial->mouseDown(press);
            dial->mouseDragged(moved);
        }
    };
    gesture(false, 0);
    // A right press without a move. It must not leave the dial ready to drag, or the left drag
    // that follows would start one.
    dial->rightMouseDown(ui::Event::mouseEvent(EventType::RightMouseDown, {10, 10}));
    gesture(false, 0);
    EXPECT_TRUE(started.empty()) << "a plain drag starts nothing, also after a right click";
    gesture(true, 0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(dial->actingAsDSDragSource());
    // The first session is still open here, so a second gesture is ignored until the dial has been
    // told that it ended.
    gesture(true, 0);
    EXPECT_EQ(started.size(), 1u) << "one drag at a time";
    dial->draggingSessionEnded(ui::kDragOperationCopy);
    EXPECT_FALSE(dial->actingAsDSDragSource());
    // Starting again also shows that the end of the first session made the dial ready for another.
    gesture(false, ui::kControlKeyMask);
    ASSERT_EQ(started.size(), 2u) << "a Control-drag is a right drag";
    dial->draggingSessionEnded(ui::kDragOperationNone);
    ClockPluginMeasureDial::dragStarting.reset();

    // Each kind of control takes the receiver of its own kind, bound to the measure position.
    std::optional<Value> dict = KXUIObjectControl::decodeDataSourceDrag(started[0]);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->size(), 2u);
    Ref<SliderUIObject> slider = SliderUIObject::make();
    Ref<ButtonUIObject> button = ButtonUIObject::make();
    // The same data goes to both controls and says nothing about a receiver type. Each control
    // picks its own: float for the slider, bool for the button.
    slider->dataSourceDropHappened(*dict);
    button->dataSourceDropHappened(*dict);
    // Fatal, because the lines below use the first receiver without a check.
    ASSERT_EQ(slider->receiverArray()->count(), 1u);
    ASSERT_EQ(button->receiverArray()->count(), 1u);
    EXPECT_EQ(slider->receiverArray()->lockFirstObject()->srcString(), position);
    EXPECT_EQ(button->receiverArray()->lockFirstObject()->srcString(), position);
    EXPECT_TRUE(std::dynamic_pointer_cast<FloatNodeReceiver>(slider->receiverArray()->lockFirstObject()));
    EXPECT_TRUE(std::dynamic_pointer_cast<BoolNodeReceiver>(button->receiverArray()->lockFirstObject()));
    // Neither control belongs to a clock or panel, so both are taken down here.
    for (const Ref<KXUIObject>& item : std::initializer_list<Ref<KXUIObject>>{slider, button})
        item->prepareToBeDeleted();
}

TEST_F(ClockSourcesTest, InAudioTrackingModeTheDialShowsTheWavesumPicture) {
    Ref<ClockPluginMeasureDial> dial = clock_->outlets().measureDial;
    ASSERT_TRUE(dial);
    Ref<ui::Image> wave = ClockPluginMeasureDial::wavesumImage();
    ASSERT_TRUE(wave);
    // The same object both times, so dials can share the picture without loading it again.
    EXPECT_EQ(wave, ClockPluginMeasureDial::wavesumImage()) << "read once";
    // The dial drawn into a bitmap: the picture's centre line crosses the dial's centre in white.
    auto drawn = [&](bool tracking) {
        dial->setZeroziduz(tracking);
        const gfx::Rect b = dial->bounds();
        Ref<ui::Image> image = ui::Image::make(int(b.width()), int(b.height()));
        {
            // The context is closed with its block, so drawing has ended before the pixel is read.
            std::unique_ptr<gfx::Context> ctx = gfx::Context::forImage(image);
            dial->drawRect(b, *ctx);
        }
        const gfx::Rect r = dial->dialRect();
        // Image rows count from the top while the dial's rectangle counts from the bottom, so y is
        // flipped.
        return image->rgbaAt(int(r.midX()), int(b.height() - r.midY()));
    };
    // The same pixel with and without tracking. The difference shows that the white comes from the
    // picture and not from the plain dial.
    const uint32_t plain = drawn(false), tracking = drawn(true);
    EXPECT_NE(plain, tracking);
    // The shifts pick red, green and blue from the packed value and leave out alpha, the low byte.
    // Above 0xE0, or 224 of 255, counts as white, which allows for smoothed edges.
    for (int shift : {24, 16, 8}) EXPECT_GT(int(tracking >> shift & 0xFF), 0xE0) << std::hex << tracking;
    // The dial goes back to its plain state, as it belongs to the fixture's clock.
    dial->setZeroziduz(false);
}
