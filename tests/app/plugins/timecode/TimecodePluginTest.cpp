// The timecode plug-in on a hand-stepped clock: its generated source, reference times and
// nodes, snapshots (older ones and bad numbers), a decimal node as source, MIDI timecode in
// and out through the MIDI manager's loopback backend, and an OSC output read by liblo's
// oscdump on 127.0.0.1.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/devices/DeviceOutputs.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/clocks/ClockReceivers.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/plugins/timecode/TimecodeSettings.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/midi/MIDIParser.h"
#include "platform/midi/MTCAssembler.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/audio/LTCSupport.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
// Time moves only when a test stores into t, so expected times are exact and no test sleeps to let
// this clock advance. The field is atomic, so a read from another thread during step() is no data
// race.
class HandClock : public KXGLKitClock {
    friend struct ::ObjectFactory;

public:
    static Ref<HandClock> make() { return makeObject<HandClock>(); }
    double now() const override { return t.load(); }
    // It starts well away from 0: the first tick of a generated source publishes 0 with the clock
    // at 100, which shows that the raw clock value is not what is handed on.
    std::atomic<double> t{100};

protected:
    HandClock() = default;
};

// Base of the tests here. Every plug-in made through addTimecode() shares clock_, so one step()
// moves them all by the same amount.
class TimecodeFixture : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        clock_ = HandClock::make();
    }
    // The plug-in must be in the list's array, not just constructed, because the tests delete,
    // save and reload plug-ins through list_. The first one added is named "Timecode 1", and
    // several tests spell that name out in node addresses.
    Ref<TimecodePlugin> addTimecode() {
        auto p = TimecodePlugin::make(clock_);
        list_->pluginArray()->lockAddObject(p);
        return p;
    }
    // The separate load and store are enough because only the test's own thread moves the clock.
    void step(double seconds) { clock_->t = clock_->t.load() + seconds; }
    // NaN when the node is missing or has received nothing.
    static double value(const Ref<TimecodePlugin>& p, const std::string& leaf) {
        // The address is built from the current plug-in name, so the helper keeps working after a
        // rename. NaN fails every EXPECT_NEAR and EXPECT_EQ, so a missing node can't pass for a
        // time of 0.
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + p->pluginName() + "/" + leaf);
        auto v = node ? node->lastReceivedValue() : std::nullopt;
        return v ? v->calculateDoubleValue() : NAN;
    }
    static std::string text(const Ref<TimecodePlugin>& p, const std::string& leaf) {
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + p->pluginName() + "/" + leaf);
        auto v = node ? node->lastReceivedValue() : std::nullopt;
        return v ? v->stringValue() : std::string("<none>");
    }
    Ref<HandClock> clock_;
};

// Full-frame timecode (F0 7F 7F 01 01 hh mm ss ff F7), rate code 3 (30 fps) unless given.
std::vector<uint8_t> fullFrame(int h, int m, int s, int f, int rate = 3) {
    // The hour byte carries the rate code above its five hour bits. Rate 3 with hour 1 gives 3 <<
    // 5 | 1 = 0x61, and rate 1 with hour 0 gives 0x20.
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t(rate << 5 | h), uint8_t(m), uint8_t(s), uint8_t(f), 0xF7};
}
// The eight quarter frames naming h:m:s:f at 30 fps, in the order given.
std::vector<uint8_t> quarterFrames(int h, int m, int s, int f, std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7}) {
    // Pieces run from the frame's low nibble up to the hour's high bit, which shares its nibble
    // with the rate code. For 0:00:10:00 piece 2 is 10, piece 3 is 0 and piece 7 is 6, the code 3
    // shifted left by one.
    const int nibbles[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, (h >> 4) | (3 << 1)};
    std::vector<uint8_t> out;
    // Each piece goes out as 0xF1 and one data byte with the piece number in its high nibble, so
    // piece 2 of 10 seconds is F1 2A. A shorter or shuffled order gives an incomplete or swapped
    // set.
    for (int piece : order) out.insert(out.end(), {0xF1, uint8_t(piece << 4 | nibbles[piece])});
    return out;
}
}  // namespace

TEST_F(TimecodeFixture, GeneratedTimePublishesItsNodesAndRelatesToReferenceTimes) {
    auto p = addTimecode();
    EXPECT_EQ(p->pluginName(), "Timecode 1");
    EXPECT_EQ(p->rxr()->type(), TimecodePluginReceiver::kGenerated);
    EXPECT_EQ(p->dataSourceAddressPath(), "/Timecode 1/Timecode");
    for (const char* leaf : {"Timecode", "Time since last ref", "Last ref index", "Last ref name", "FPS"})
        EXPECT_TRUE(nodeExists("/Timecode 1/" + std::string(leaf))) << leaf;
    EXPECT_EQ(TimecodePlugin::findTimecodeNamed("Timecode 1"), p);
    // The first entry is "-" while at least one timecode exists. The end of this test checks the
    // other case, where a hint takes its place.
    EXPECT_EQ(TimecodePlugin::menuRepOfTimecodePlugins()->itemAtIndex(0)->title(), "-");
    EXPECT_EQ(TimeCodeClockReceiver::timecodePlugins().size(), 1u);

    // No reference times: zeros and "".
    p->threadProc();
    // This first tick comes before any step, so the difference of 2.5 after the next one is the
    // clock's movement alone.
    EXPECT_DOUBLE_EQ(value(p, "Timecode"), 0);
    step(2.5);
    p->threadProc();
    EXPECT_NEAR(value(p, "Timecode"), 2.5, 1e-9);
    EXPECT_EQ(value(p, "Time since last ref"), 0);
    EXPECT_EQ(text(p, "Last ref name"), "");

    // Names from 1 up, the smallest free one again after a delete.
    auto a = p->createRefTime(), b = p->createRefTime();
    EXPECT_EQ(a->name(), "Ref Time 1");
    EXPECT_EQ(b->name(), "Ref Time 2");
    a->setTime(10);
    b->setTime(4);
    // Setting times does not prove any order, so the list is sorted before indexes are used.
    // Sorting puts b (4 s) at 0 and a (10 s) at 1. Deleting index 1 therefore removes a and frees
    // the name "Ref Time 1".
    p->sortRefTimes();
    EXPECT_EQ(p->refTimes()->lockObjectAtIndex(0), b);
    p->deleteRefTimeAtIndex(1);
    auto third = p->createRefTime();
    EXPECT_EQ(third->name(), "Ref Time 1");
    third->setTime(10);
    p->sortRefTimes();
    EXPECT_FALSE(p->isRefTimeNameUnique("Ref Time 2"));
    // No name at all counts as not unique, just like a taken one.
    EXPECT_FALSE(p->isRefTimeNameUnique(std::nullopt));
    // Indexes below 0 or past the end are ignored, so both reference times remain.
    p->deleteRefTimeAtIndex(-1);
    p->deleteRefTimeAtIndex(7);
    ASSERT_EQ(p->refTimes()->lockCount(), 2u);

    // One seek and what the nodes and the pop-up must then show. Index 0 is published both for the
    // first reference time and for none, so only the empty name and the pop-up's -1 tell these
    // apart.
    struct Case {
        double seek;
        double sinceRef;
        double index;
        const char* name;
        int32_t shown;  // the pop-up's entry
    } cases[] = {
        {12.0, 2.0, 1, "Ref Time 1", 1}, {2.0, 0, 0, "", -1},  // before the first reference time: none shown
        {4.0, 0, 0, "Ref Time 2", 0},                          // at it
        {7.5, 3.5, 0, "Ref Time 2", 0},  {12.0, 2.0, 1, "Ref Time 1", 1},
    };
    // The rows also jump backwards, from 12 to 2, so a reference time that was already passed must
    // be dropped again. At 12 the last one is at 10, which gives 2 s since it and index 1. The
    // final row leaves the time at 12 for the steps below.
    for (const Case& c : cases) {  // "Ref Time 2" at 4 s, "Ref Time 1" at 10 s
        p->rxr()->seekToTime(c.seek);
        p->threadProc();
        EXPECT_NEAR(value(p, "Timecode"), c.seek, 1e-9) << c.seek;
        EXPECT_NEAR(value(p, "Time since last ref"), c.sinceRef, 1e-9) << c.seek;
        EXPECT_EQ(value(p, "Last ref index"), c.index) << c.seek;
        EXPECT_EQ(text(p, "Last ref name"), c.name) << c.seek;
        EXPECT_EQ(p->refTimesModel()->selectedItemIndex(), c.shown) << c.seek;
    }
    // The offset adds to what is handed on, not to the time taken.
    p->rxr()->setOffsetTimeInSeconds(100);
    p->threadProc();
    // 12 s taken plus the offset of 100 gives 112 s, which is 1 minute 52 and so "00:01:52:00".
    // The text includes the offset, while lastReceivedTimeInSeconds() does not.
    EXPECT_NEAR(value(p, "Timecode"), 112, 1e-9);
    EXPECT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), 12, 1e-9);
    EXPECT_EQ(*p->rxr()->smpteString(), "00:01:52:00");

    // Paused, the time stands; reset goes back to the selected reference time.
    p->playPauseButtonUsed(true);
    EXPECT_TRUE(p->rxr()->paused());
    step(3);
    p->threadProc();
    EXPECT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), 12, 1e-9);
    // Index 0 is "Ref Time 2" at 4 s in the sorted list, so reset must land on 4 and not on the
    // later one that was showing at 12 s.
    p->refTimesModel()->selectItemAtIndex(0, false);
    p->resetButtonUsed();
    p->threadProc();
    EXPECT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), 4, 1e-9);
    // Before the first reference time none is shown, so reset goes to the clock's start.
    p->rxr()->setOffsetTimeInSeconds(0);
    // 1.5 s lies before the earliest reference time at 4 s, so after the tick the pop-up has no
    // selection and reset has to fall back to the start time.
    p->rxr()->seekToTime(1.5);
    p->threadProc();
    p->resetButtonUsed();
    p->threadProc();
    EXPECT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), p->rxr()->startTimeInSeconds(), 1e-9);

    // Deleted: its nodes go and the pickers no longer list it.
    p->prepareToBeDeleted();
    EXPECT_FALSE(nodeExists("/Timecode 1"));
    EXPECT_TRUE(TimeCodeClockReceiver::timecodePlugins().empty());
    EXPECT_EQ(TimecodePlugin::menuRepOfTimecodePlugins()->itemAtIndex(0)->title(),
              "No timecode- Add one in Workspace Inspector / Plugins.");
}

TEST_F(TimecodeFixture, ARefusedNameLeavesTheNodesWhereTheyAre) {
    auto p = addTimecode();
    p->threadProc();
    // Both the empty name and the plug-in's own current name are refused. A rename to "" that went
    // through would leave the nodes without their plug-in part, at "/Timecode", which is why that
    // address is checked.
    for (const std::string name : {"", "Timecode 1"}) {
        p->setPluginName(name);
        EXPECT_EQ(p->pluginName(), "Timecode 1");
        EXPECT_TRUE(nodeExists("/Timecode 1/Timecode")) << "'" << name << "'";
        EXPECT_FALSE(nodeExists("/Timecode")) << "'" << name << "'";
    }
    // An accepted name moves the whole branch: the old address disappears and the data source path
    // follows.
    p->setPluginName("Show");
    EXPECT_TRUE(nodeExists("/Show/Timecode"));
    EXPECT_FALSE(nodeExists("/Timecode 1"));
    EXPECT_EQ(p->dataSourceAddressPath(), "/Show/Timecode");
}

TEST_F(TimecodeFixture, SnapshotsRoundTripAndBadNumbersReadAsSaneOnes) {
    auto p = addTimecode();
    p->rxr()->setDisplayFPS(25);
    p->rxr()->setOffsetTimeInSeconds(1.5);
    p->rxr()->setStartTimeInSeconds(3);
    p->createRefTime()->setTime(2);
    // A new output starts as MTC, so the type is changed to give the round trip a value that a
    // default could not supply by chance.
    p->createSender()->setType(TimecodePluginSender::kOSC);
    const Value snap = p->createSnapshot();
    // Reference times are written under "refTimes1". The older key "refTimes" is read differently,
    // as the legacy cases below show.
    EXPECT_TRUE(snap["state"]["refTimes1"].isArray());
    EXPECT_TRUE(snap["state"].has("senders"));

    auto q = addTimecode();
    // Loading into a second plug-in, rather than back into p, means that every value found there
    // must have come from the snapshot.
    q->loadSnapshot(snap);
    EXPECT_EQ(q->rxr()->displayFPS(), 25);
    EXPECT_DOUBLE_EQ(q->rxr()->offsetTimeInSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(q->rxr()->startTimeInSeconds(), 3);
    EXPECT_EQ(q->refTimes()->lockCount(), 1u);
    ASSERT_EQ(q->senders()->lockCount(), 1u);
    EXPECT_EQ(q->senders()->lockObjectAtIndex(0)->type(), TimecodePluginSender::kOSC);
    // A local preset brings the source back, and the list is kept with the project.
    Ref<KXUIObjectPreset> preset = q->localPresets()->plusButtonUsed();
    ASSERT_TRUE(preset);
    // The offset and the list are both changed after the preset is stored, so the checks below can
    // only pass if triggering it brought them back. The main queue is drained first so that work
    // queued there has run.
    q->rxr()->setOffsetTimeInSeconds(9);
    q->deleteRefTimeAtIndex(0);
    q->localPresets()->presetTriggered(preset);
    dispatch::drainMainQueue();
    EXPECT_DOUBLE_EQ(q->rxr()->offsetTimeInSeconds(), 1.5);
    EXPECT_EQ(q->refTimes()->lockCount(), 1u);
    auto r = addTimecode();
    r->loadSnapshot(q->createSnapshot());
    EXPECT_EQ(r->localPresets()->presetNames().size(), 1u);
    // Without outputs the preset has reference times but no "senders".
    EXPECT_FALSE(addTimecode()->createLocalPresetSnapshot().has("senders"));

    // A display rate outside 1...240 reads as 30, so texts and the older start time stay finite.
    struct Case {
        double displayFPS;
        int64_t shown;
        double legacyStart;
    } cases[] = {{0, 30, 10 + 1 / 30.0}, {-4, 30, 10 + 1 / 30.0}, {1e9, 30, 10 + 1 / 30.0}, {25, 25, 10.04}};
    // The older keys "startTime" and "refTimes" are read one display frame later than written. At
    // 25 fps a start of 10 becomes 10.04 and a reference time of 5 becomes 5.04. A rate read as 30
    // adds 1/30 s instead, so the replaced rate has to be in force before these times are
    // converted.
    for (const Case& c : cases) {
        r = addTimecode();
        Value rxr = Value::dictionary({{"displayFPS", Value(c.displayFPS)}, {"startTime", Value(10.0)}});
        Value refs = Value::array({Value::dictionary({{"n", Value("Old")}, {"t", Value(5.0)}})});
        r->loadLocalPresetSnapshot(Value::dictionary({{"rxr", rxr}, {"refTimes", refs}}));
        EXPECT_EQ(r->rxr()->displayFPS(), c.shown) << c.displayFPS;
        EXPECT_NEAR(r->rxr()->startTimeInSeconds(), c.legacyStart, 1e-9) << c.displayFPS;
        EXPECT_NEAR(r->refTimes()->lockObjectAtIndex(0)->time(), 5 + 1.0 / double(c.shown), 1e-9);
        // "00:00:01:00" has no frames part, so it is one second at any usable rate and the same
        // 1.0 holds for all rows.
        const double offset =
            strings::timeInSecondsForSMPTEString(std::string("00:00:01:00"), double(r->rxr()->displayFPS()));
        r->rxr()->setOffsetTimeInSeconds(offset);
        EXPECT_DOUBLE_EQ(r->rxr()->offsetTimeInSeconds(), 1.0) << c.displayFPS;
        EXPECT_NE(r->rxr()->smpteString()->find("00:00:"), std::string::npos);
    }
    // Typed SMPTE text: what is no time is refused (with a log line), never read as some other.
    struct Text {
        const char* text;
        std::optional<double> seconds;
    } texts[] = {
        {"00:00:01:00", 1.0},
        {"01:02:03;04", 3723 + 4 / 30.0},
        {" -00:00:02.15 ", -2.5},
        {"5", 5 / 30.0},
        {"99:99:99:99", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"00:00:00:30", std::nullopt},
        {"1::2", std::nullopt},
        {"1:2:3:4:5", std::nullopt},
    };
    for (const Text& t : texts) {
        const auto got = TimecodePluginReceiver::secondsForSMPTEText(t.text, 30, "test");
        // Whether there is a result is asserted first, because both optionals are dereferenced
        // below and a mismatch must end the test before that.
        ASSERT_EQ(got.has_value(), t.seconds.has_value()) << t.text;
        if (got) {
            EXPECT_NEAR(*got, *t.seconds, 1e-9) << t.text;
        }
    }
}

TEST_F(TimecodeFixture, ADecimalNodeDrivesItButNeverItsOwnOutput) {
    auto p = addTimecode();
    auto source = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/test/seconds", true);
    source->setNodeType(kOSCNodeTypeNumber);
    p->rxr()->setType(TimecodePluginReceiver::kDataSource);
    // Taking its own output as source would feed each published time back in as the next input, so
    // the address is refused and the source stays something else.
    p->rxr()->floatRxr()->setSrcString("/Timecode 1/Timecode");
    EXPECT_NE(p->rxr()->floatRxr()->srcString(), "/Timecode 1/Timecode");
    p->rxr()->floatRxr()->setSrcString("/test/seconds");
    p->rxr()->floatRxr()->setEnabled(true);
    p->rxr()->setOffsetTimeInSeconds(2);
    auto msg = OSCMessage::createWithAddress("/test/seconds");
    msg->addDouble(42.5);
    // No threadProc() follows: a value from a node is handed on as it arrives. 42.5 plus the
    // offset of 2 gives 44.5.
    source->dispatchMessage(msg);
    EXPECT_NEAR(value(p, "Timecode"), 44.5, 1e-9);
    // A switch to the generated source leaves the node.
    p->rxr()->setType(TimecodePluginReceiver::kGenerated);
    // With the address cleared, later messages to the old node have nothing here to drive.
    EXPECT_EQ(p->rxr()->floatRxr()->srcString(), kNoSrcChosen);
}

namespace {
// Adds a MIDI manager on the loopback backend, with one source that tests inject into and one
// destination whose bytes they read back. Static hooks give the settings and the receiver their
// device list and frame rate, and they outlive a test unless reset.
class TimecodeMIDITest : public TimecodeFixture {
protected:
    void SetUp() override {
        TimecodeFixture::SetUp();
        auto b = std::make_unique<midi::LoopbackMIDIBackend>();
        // The raw pointer is taken before ownership moves into the manager. It stays usable only
        // as long as the manager keeps the backend.
        backend_ = b.get();
        backend_->addSource({"TC", "Desk", "Desk: TC"});
        backend_->addDestination({"Out", "Desk", "Desk: Out"});
        manager_ = J5MIDIManager::make(std::move(b), OSCAddressSpace::mainAddressSpace());
        ClockSettingsInspector::midiSources.install([] {
            return std::vector<std::pair<std::string, std::string>>{{"TC", "Desk: TC"}};
        });
        // The hook is static, so it holds the manager weakly and does not keep it alive. Once the
        // manager is gone the rate reads as 0.
        WeakRef<J5MIDIManager> weak = manager_;
        TimecodePluginReceiver::mtcFrameRate.install([weak](const std::string& name) {
            auto m = weak.lock();
            return m ? m->mtcFrameRate(name) : 0.0;
        });
        send(fullFrame(0, 0, 1, 0));  // the source's timecode node exists once it has sent some
    }
    // The hooks and the shared outputs are dropped first, since they lead to the manager and would
    // otherwise carry over into the next test. The manager itself is shut down last, after the
    // base fixture has cleaned up.
    void TearDown() override {
        ClockSettingsInspector::midiSources.reset();
        TimecodePluginReceiver::mtcFrameRate.reset();
        SenderOutputs::setShared(nullptr);
        TimecodeFixture::TearDown();
        manager_->prepareToBeDeleted();
    }
    void send(const std::vector<uint8_t>& bytes) { backend_->inject("Desk: TC", bytes); }
    midi::LoopbackMIDIBackend* backend_ = nullptr;
    Ref<J5MIDIManager> manager_;
};
}  // namespace

TEST_F(TimecodeMIDITest, MTCQuarterFramesAndFullFramesGiveTheTimeAndGarbageTheLastGoodOne) {
    auto p = addTimecode();
    p->rxr()->setType(TimecodePluginReceiver::kMTC);
    // No device was chosen by hand: switching to MTC takes the one source there is.
    EXPECT_EQ(p->rxr()->midiDeviceName(), "Desk: TC");
    // A full frame is a time by itself, so 1:02:03:04 reads at once as 3723 + 4/30. Quarter frames
    // count only as a complete set in order, so the other rows have to leave the time at 1.0.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        double expected;  // seconds; 1.0 is the good time each case starts from
    } cases[] = {
        {"full frame", fullFrame(1, 2, 3, 4), 3723 + 4 / 30.0},
        {"quarter frames (a set names a time two frames old)", quarterFrames(0, 0, 10, 0), 10 + 2 / 30.0},
        {"quarter frames out of order", quarterFrames(0, 0, 10, 0, {0, 1, 3, 2, 4, 5, 6, 7}), 1.0},
        {"half a set", quarterFrames(0, 0, 10, 0, {0, 1, 2, 3}), 1.0},
        {"a lone status byte and stray data", {0xF1, 0x45, 0x13, 0x7F, 0xF1}, 1.0},
        {"a truncated full frame", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02}, 1.0},
        {"a full frame with a wrong length", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0xF7}, 1.0},
    };
    // The good frame sent first also checks recovery from the row before. A lone 0xF1 still
    // waiting for its data byte, or a full frame without its end, must not swallow the message
    // that follows.
    for (const Case& c : cases) {
        send(fullFrame(0, 0, 1, 0));
        ASSERT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), 1.0, 1e-9);
        send(c.bytes);
        EXPECT_NEAR(p->rxr()->lastReceivedTimeInSeconds(), c.expected, 1e-9) << c.what;
        EXPECT_NEAR(value(p, "Timecode"), c.expected, 1e-9) << c.what;
    }
    // The text uses the source's frame rate.
    send(fullFrame(0, 0, 2, 5, 1));
    EXPECT_DOUBLE_EQ(p->rxr()->sourceSMPTEFPS(), 25);
    EXPECT_EQ(*p->rxr()->smpteString(), "00:00:02:05");
}

TEST_F(TimecodeMIDITest, JamSyncKeepsTheTimeRunningWhenMTCStops) {
    auto p = addTimecode();
    p->rxr()->setType(TimecodePluginReceiver::kMTC);
    // Without jam sync ticks hand on nothing.
    send(fullFrame(0, 0, 20, 0));
    // The clock moves on and a tick runs, yet the value stays at 20, because only arriving
    // timecode counts in this mode.
    step(1);
    p->threadProc();
    EXPECT_NEAR(value(p, "Timecode"), 20, 1e-9);
    // With it, an arriving value hands on nothing itself; each tick hands on the running clock.
    p->rxr()->setJamSync(true);
    // The published value stays at the old 20 until the tick. In this mode only ticks publish, so
    // the output is not driven from two places.
    send(fullFrame(0, 0, 30, 0));
    EXPECT_NEAR(value(p, "Timecode"), 20, 1e-9);
    p->threadProc();
    EXPECT_NEAR(value(p, "Timecode"), 30, 1e-9);
    // Nothing more arrives after 30, so 32 can only come from the hand clock's two seconds.
    step(2);  // MTC stops; the time runs on
    p->threadProc();
    EXPECT_NEAR(value(p, "Timecode"), 32, 1e-9);
}

TEST_F(TimecodeMIDITest, MTCOutputIsReadBackByTheLoopbackAsTheSameTime) {
    auto outputs = devices::DeviceOutputs::make(manager_, nullptr, nullptr);
    // The shared outputs must be in place before createSender(), which picks its destination from
    // them. Only the MIDI part is given, as this test needs no other.
    SenderOutputs::setShared(outputs);
    auto p = addTimecode();
    auto out = p->createSender();
    ASSERT_EQ(out->type(), TimecodePluginSender::kMTC);
    ASSERT_TRUE(out->midiSender());
    EXPECT_EQ(out->midiSender()->outputLabel(), "Desk: Out");
    ASSERT_TRUE(out->mtcClock());
    EXPECT_EQ(out->mtcSMPTEFormat(), 3);

    // A new port rebuilds the clock (from 0, until the next value jams it).
    backend_->addSource({"Back", "Desk", "Desk: Back"});
    // The port is added before this seek, since a rebuild afterwards would put the output's clock
    // back to 0. The one tick then jams the rebuilt clock exactly once.
    p->rxr()->seekToTime(600.5);
    p->threadProc();
    EXPECT_EQ(out->mtcJamCount(), 1);
    // What the destination got, fed back in as another desk's timecode, reads as that time: the
    // full frame at once, then quarter frames from the clock's thread.
    auto reader = addTimecode();
    reader->rxr()->setType(TimecodePluginReceiver::kMTC);
    // Moves everything sent so far from the destination into the "Back" source. Clearing keeps the
    // same bytes from being read twice.
    auto feedBack = [&] {
        std::vector<uint8_t> bytes = backend_->sentTo("Desk: Out");
        backend_->clearSent();
        backend_->inject("Desk: Back", bytes);
    };
    // The first pass gives "Desk: Back" some timecode, and a source's MTC node exists only once it
    // has sent some. Only then can the reader be bound to that node. The second pass delivers what
    // was sent in the meantime.
    feedBack();
    reader->rxr()->floatRxr()->setSrcString("/MIDI/Desk: Back/MTC");
    feedBack();
    // A second, independent reading of the same bytes, so that a failure can be told apart as one
    // of the output or of the reading plug-in. The parser's callback refers to check, which is
    // therefore declared first.
    midi::MTCAssembler check;
    midi::Parser parser([&](const midi::Message& m) { check.take(m); });
    // Waiting for a time later than this one makes sure that the running clock produced it, not
    // just the position it was jammed to.
    const double start = out->mtcClock()->currentTime();
    ASSERT_TRUE(devtest::waitFor(
        [&] {
            std::vector<uint8_t> bytes = backend_->sentTo("Desk: Out");
            backend_->clearSent();
            parser.feed(bytes.data(), bytes.size());
            backend_->inject("Desk: Back", bytes);
            return check.seconds() > start;
        },
        10000));
    // A set is committed two frames after it began, so it reads within a set of the clock.
    const double clockNow = out->mtcClock()->currentTime();
    EXPECT_GE(check.seconds(), 600.5 - 1 / 30.0);
    EXPECT_LE(check.seconds(), clockNow + 3 / 30.0);
    EXPECT_NEAR(reader->rxr()->lastReceivedTimeInSeconds(), check.seconds(), 3 / 30.0);

    // A clock trailing by less than the tolerance runs on; one ahead, or trailing further, is jammed.
    struct Case {
        double clock, t;
        bool rejam;
    } cases[] = {{10.001, 10, true}, {9.990, 10, false}, {10.050, 10, true}, {9.980, 10, true}, {10, 10, true}};
    // The rows place the tolerance between 10 and 20 ms: 9.990 for 10 runs on and 9.980 is jammed.
    // A clock exactly at the value is jammed too.
    for (const Case& c : cases)
        EXPECT_EQ(TimecodePluginSender::mtcNeedsRejam(c.clock, c.t), c.rejam) << c.clock << " for " << c.t;
    // An output that is deleted stops its clock.
    p->deleteSenderAtIndex(0);
    // out keeps the object alive after its removal from the list, so its state can still be read
    // here.
    EXPECT_TRUE(out->deleted());
    EXPECT_FALSE(out->mtcClock());
}

TEST_F(TimecodeMIDITest, MTCLabelsFollowTheDropFrameRule) {
    // The format is not the rate code in the message: format 5 is sent as code 2, which makes the
    // hour byte 0x40. At 29.97 fps 60.1 s is frame 1801, one past minute 1's first frame. That
    // first frame is labelled 2, so this one is labelled 3.
    struct Case {
        double seconds;
        int64_t format;
        std::vector<uint8_t> time;  // hh (with the rate code) mm ss ff
    } cases[] = {
        {60.0, 5, {0x40, 0, 59, 28}},   // 29.97 drop-frame: 1 798 frames
        {60.1, 5, {0x40, 1, 0, 3}},     // labels 0 and 1 of minute 1 are skipped
        {3661.5, 3, {0x61, 1, 1, 15}},  // 30
        {10.5, 1, {0x20, 0, 10, 12}},   // 25
        {1.0, 0, {0x00, 0, 1, 0}},      // 24
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> msg = MTCClock::fullFrameMessage(c.seconds, c.format);
        ASSERT_EQ(msg.size(), 10u);
        // Bytes 5 to 8 are hours, minutes, seconds and frames. The five before them are the fixed
        // start of the message and the last one ends it.
        EXPECT_EQ(std::vector<uint8_t>(msg.begin() + 5, msg.begin() + 9), c.time) << c.seconds;
        // Read back, the frame's start is within a frame of the time.
        midi::MTCAssembler back;
        back.take(midi::Message{0xF0, 0, 0, 0, msg});
        // Times are cut down to the frame's start, never rounded up. 10.5 s at 25 fps is frame
        // 12.5, is sent as frame 12 and reads back as 10.48.
        EXPECT_LE(back.seconds(), c.seconds + 1e-9) << c.seconds;
        EXPECT_GT(back.seconds(), c.seconds - 1 / MTCClock::runRate(c.format)) << c.seconds;
    }
}

TEST_F(TimecodeFixture, ANodeSetByOscsendDrivesItAndAnOSCOutputIsReadByOscdump) {
    // The process number in the file name keeps test runs at the same time from writing to one
    // file.
    devtest::OscDump dump(::testing::TempDir() + "/tc-oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t port = dump.port();
    ASSERT_TRUE(dump.started());
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    auto osc = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    // A port found free can be taken by another process before it is bound, so a refused port is
    // replaced by a new one, up to 20 times.
    for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(devtest::freeUDPPort(), "test");
    ASSERT_TRUE(input);
    ASSERT_TRUE(osc->createNewOutputToAddress("127.0.0.1", port, "dump"));
    SenderOutputs::setShared(devices::DeviceOutputs::make(nullptr, osc, nullptr));

    auto p = addTimecode();
    auto out = p->createSender();
    out->setType(TimecodePluginSender::kOSC);
    ASSERT_TRUE(out->oscSender());
    EXPECT_EQ(out->oscSender()->outputLabel(), "dump");
    out->oscSender()->setMsgAddress("/show/tc");
    // This offset belongs to the output and is added on top of the plug-in's time. The plug-in's
    // own "Timecode" node does not show it.
    out->setOffsetTimeInSeconds(2);

    // The generated clock first; oscdump may still be binding, so values alternate (a repeat
    // would not be sent again).
    int sends = 0;
    EXPECT_TRUE(dump.sendUntilPrinted(
        [&] {
            // 5.0 and 5.5 leave as 7.0 and 7.5 with the output's offset of 2. The text waited for
            // stops after "7." so that it matches either.
            p->rxr()->seekToTime(++sends % 2 ? 5.0 : 5.5);
            p->threadProc();
        },
        "/show/tc f 7."))
        << dump.contents();

    // Then the node of an OSC input that liblo's oscsend sets; the output adds its own offset.
    p->rxr()->setType(TimecodePluginReceiver::kDataSource);
    p->rxr()->floatRxr()->setSrcString("/OSC/test/oscsend");
    p->rxr()->floatRxr()->setEnabled(true);
    ASSERT_EQ(devtest::oscsend(input->port(), "/test/oscsend", "f", "42.5"), 0);
    // The message comes over a real socket, so its arrival is polled for. The node shows 42.5,
    // while the output sends 44.5 with its own offset.
    EXPECT_TRUE(devtest::waitFor([&] { return value(p, "Timecode") == 42.5; }, 10000)) << value(p, "Timecode");
    EXPECT_TRUE(devtest::waitFor([&] { return dump.contents().find("/show/tc f 44.5") != std::string::npos; }, 10000))
        << dump.contents();
    // The shared outputs hold the OSC manager, so they are released before it is shut down.
    dump.stop();
    SenderOutputs::setShared(nullptr);
    osc->prepareToBeDeleted();
}

TEST_F(TimecodeFixture, TheSettingsShowTheSourceOutputsAndReferenceTimes) {
    auto p = addTimecode();
    // The inspector is shared by the whole process, so it is pointed at this plug-in now and
    // released with uninspectAll() at the end.
    auto inspector = TimecodePluginSettingsInspector::shared();
    inspector->inspectThisObject(p->pluginSettings());
    ASSERT_EQ(inspector->plugin(), p);
    inspector->refresh();
    auto& src = *inspector->rxrCtrlr();
    EXPECT_EQ(src.typePUB()->itemTitles(), (std::vector<std::string>{"MTC", "LTC", "Data Source", "Generated"}));
    // Tabs and source types count from 1 in the order of the pop-up, so the fourth entry, the
    // generated source, is tab 4.
    EXPECT_EQ(src.sourceTab(), 4);
    EXPECT_TRUE(src.displayRateShown());
    // A display rate of 25 shows and reads the offset in 25ths and goes to the "FPS" node.
    src.smpteDisplayPUB()->selectItemWithTitle("25");
    src.smpteDisplayPUBUsed();
    EXPECT_EQ(p->rxr()->displayFPS(), 25);
    EXPECT_EQ(value(p, "FPS"), 25);
    // At 25 fps the 5 frames are 0.2 s, which gives 1.2. Had the rate still been 30, the result
    // would be 1.1667.
    src.offsetTimeField()->setStringValue("00:00:01:05");
    src.offsetTimeFieldUsed();
    EXPECT_NEAR(p->rxr()->offsetTimeInSeconds(), 1.2, 1e-9);
    // Refused text changes nothing, and the field returns to the offset in force. The plug-in
    // writes the frames after a dot, though they were typed after a colon.
    for (const char* bad : {"99:99:99:99", "abc"}) {
        src.offsetTimeField()->setStringValue(bad);
        src.offsetTimeFieldUsed();
        EXPECT_NEAR(p->rxr()->offsetTimeInSeconds(), 1.2, 1e-9) << bad;
        EXPECT_EQ(src.offsetTimeField()->stringValue(), "00:00:01.05") << bad;
    }
    // Walks through all four sources. The display rate is offered only from index 2 on, for the
    // data source and the generated time, since MTC and LTC bring a frame rate of their own.
    for (long kind = 0; kind < 4; ++kind) {
        src.typePUB()->selectItemAtIndex(kind);
        src.typePUBUsed();
        dispatch::drainMainQueue();
        EXPECT_EQ(p->rxr()->type(), kind + 1);
        EXPECT_EQ(src.sourceTab(), kind + 1);
        EXPECT_EQ(src.displayRateShown(), kind >= 2) << kind;
        if (kind == 2) {  // the node picker binds the data source
            EXPECT_TRUE(src.dsPUB()->prepareMenu());
            src.oscNodeChosen(std::optional<std::string>("/test/picked"));
            EXPECT_EQ(p->rxr()->floatRxr()->srcString(), "/test/picked");
        }
    }
    EXPECT_EQ(src.audioStatusLabel()->stringValue().rfind("Waiting for LTC", 0), 0u);
    // The device notifications, posted from another thread, rebuild the pop-ups on the main one.
    const std::thread::id mainThread = std::this_thread::get_id();
    // The lock is needed for the failing case: if a rebuild ran on the posting thread, it could
    // write the list while the main thread does so too.
    std::mutex readersLock;
    std::vector<std::thread::id> midiReaders;
    // The hook refers to locals of this test, so it is reset before they go, and ahead of the next
    // ASSERT, which could leave the test early.
    ClockSettingsInspector::midiSources.install([&] {
        std::lock_guard guard(readersLock);
        midiReaders.push_back(std::this_thread::get_id());
        return std::vector<std::pair<std::string, std::string>>{{"TC", "Desk: TC"}};
    });
    std::thread poster([] {
        NotificationCenter::defaultCenter().post("JEXO5MIDISetupChangedNotification");
        NotificationCenter::defaultCenter().post("OSCOutPortsChangedNotification");
    });
    // Joining before the drain makes sure that both notifications have been posted when the main
    // queue is emptied.
    poster.join();
    dispatch::drainMainQueue();
    ClockSettingsInspector::midiSources.reset();
    EXPECT_EQ(src.midiPUB()->itemTitles(), std::vector<std::string>{"Desk: TC"});
    // Without this check the loop below would also pass if no rebuild had happened at all.
    ASSERT_FALSE(midiReaders.empty());
    for (const auto& id : midiReaders) EXPECT_EQ(id, mainThread);

    // Outputs: the minus bar without a selection deletes nothing.
    auto press = [](const Ref<KXSprite>& s) {
        const gfx::Point at(s->rect().midX(), s->rect().midY());
        s->receivedEvent(kKXSpriteMouseDown, at, 0);
        s->receivedEvent(kKXSpriteMouseUp, at, 0);
    };
    inspector->senderBottomBar()->updateSprites();
    press(inspector->senderBottomBar()->newButton());
    ASSERT_EQ(p->senders()->lockCount(), 1u);
    EXPECT_EQ(inspector->senderCell()->kindTab(), 0);
    // This fixture sets up no MIDI manager, so the pop-up shows its placeholder instead of a
    // destination.
    EXPECT_EQ(inspector->senderCell()->midiDstPUB()->itemTitles(),
              std::vector<std::string>{"No MIDI outputs available!"});
    inspector->senderCell()->typePUB()->selectItemAtIndex(2);
    inspector->senderCell()->typePUBUsed();
    EXPECT_EQ(p->senders()->lockObjectAtIndex(0)->type(), TimecodePluginSender::kOSC);
    EXPECT_EQ(inspector->senderCell()->kindTab(), 2);
    inspector->senderTV()->deselectAll();
    press(inspector->senderBottomBar()->deleteButton());
    EXPECT_EQ(p->senders()->lockCount(), 1u);

    // Reference times: an edited time moves the row and keeps it selected.
    inspector->refTimesBottomBar()->updateSprites();
    for (int i = 0; i < 2; ++i) press(inspector->refTimesBottomBar()->newButton());
    auto& table = *inspector->refTimesTV();
    ASSERT_EQ(table.numberOfRows(), 2);
    auto timeColumn = table.tableColumnWithIdentifier("time");
    auto nameColumn = table.tableColumnWithIdentifier("name");
    // Moving row 0 to 10 s sorts it behind the other one, so "Ref Time 1" is now row 1 and the
    // selection has followed it. Row 0 holds "Ref Time 2", which is the row the next edit tries to
    // rename.
    inspector->setObjectValue(&table, timeColumn.get(), 0, Value("00:00:10:00"));
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(inspector->objectValueForTableColumn(&table, nameColumn.get(), 1).toString(), "Ref Time 1");
    inspector->setObjectValue(&table, nameColumn.get(), 0, Value("Ref Time 1"));  // taken: refused
    EXPECT_EQ(inspector->objectValueForTableColumn(&table, nameColumn.get(), 0).toString(), "Ref Time 2");
    inspector->uninspectAll();
}

TEST_F(TimecodeFixture, LTCOnOneInputChannelGivesTheTimeAndJamSyncRunsOnWhenItStops) {
    auto device = ltctest::FakeDevice::make("Desk LTC", 48000, 2, 0);
    KXAudioManager::addDevice(device);
    auto p = addTimecode();
    p->rxr()->setType(TimecodePluginReceiver::kLTC);
    // Channels count from 0 here but from 1 in the pop-up, so channel 1 is the entry "2" at index
    // 1.
    p->rxr()->ltcRxr()->setInputDeviceByName("Desk LTC", 1);
    EXPECT_EQ(p->rxr()->ltcDeviceName(), "Desk LTC");
    // Timecode on channel 1 only, made from the standard's bit layout with noise; channel 0 silent.
    const int64_t first = ltctime::labelToFrames({1, 2, 3, 4}, 25);
    auto mono = ltctest::signal(48000, 25, first, 50, 0.4f);
    ltctest::addNoise(mono, 0.02f);
    // Feeds a range of the signal as a device would, in blocks of up to 512 samples with a shorter
    // last one. The mono samples go into the odd places of the interleaved buffer, so channel 0
    // stays silent. Control ticks run in between, and a final one publishes what the last blocks
    // brought.
    auto feed = [&](size_t from, size_t to) {
        int blocks = 0;
        for (size_t at = from; at < to; at += 512) {
            const size_t n = std::min<size_t>(512, to - at);
            std::vector<float> inter(n * 2, 0.0f);
            for (size_t i = 0; i < n; ++i) inter[i * 2 + 1] = mono[at + i];
            auto b = KXMutableAudioBuffer::make();
            // The size is in bytes, four for each float across both channels, while n counts
            // samples per channel.
            b->setDataWithBufferData(inter.data(), inter.size() * 4, uint32_t(n), 2, 48000);
            device->pushAudioBufferToInputDelegates(b);
            if (++blocks % 3 == 0) TimecodePlugin::threadedTPDSCallback();  // the control tick
        }
        TimecodePlugin::threadedTPDSCallback();
    };
    feed(0, mono.size());
    const double lastFrame = ltctime::labelToSeconds(ltctime::framesToLabel(first + 49, 25), 25);
    // The hand clock stands still during the feed, so this time can only have come from the audio.
    // One frame of slack allows for the last frame not being complete when the signal ends.
    EXPECT_NEAR(value(p, "Timecode"), lastFrame, 1 / 25.0 + 1e-9);
    EXPECT_DOUBLE_EQ(p->rxr()->sourceSMPTEFPS(), 25);
    auto inspector = TimecodePluginSettingsInspector::shared();
    inspector->inspectThisObject(p->pluginSettings());
    inspector->refresh();
    EXPECT_EQ(inspector->rxrCtrlr()->audioStatusLabel()->stringValue(), "48 khz - 25.00 fps");
    EXPECT_EQ(inspector->rxrCtrlr()->audioChannelPUB()->itemTitles(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(inspector->rxrCtrlr()->audioChannelPUB()->indexOfSelectedItem(), 1);
    inspector->uninspectAll();

    // The signal stops: without jam sync the last time stays; with it the time runs on.
    const double held = value(p, "Timecode");
    step(1);
    TimecodePlugin::threadedTPDSCallback();
    EXPECT_NEAR(value(p, "Timecode"), held, 1e-9);
    p->rxr()->setJamSync(true);
    step(1);
    TimecodePlugin::threadedTPDSCallback();
    // The clock has moved two seconds since the signal stopped, but only the one after jam sync
    // was switched on counts. The second spent holding is not made up.
    EXPECT_NEAR(value(p, "Timecode"), held + 1, 1 / 25.0 + 1e-9);
    // A channel past the device's or below 0 gives no time and writes nothing out of range.
    p->rxr()->ltcRxr()->setInputDeviceByName("Desk LTC", -1);
    EXPECT_EQ(p->rxr()->ltcRxr()->targetAudioChannel(), 1);
    p->rxr()->ltcRxr()->setInputDeviceByName("Desk LTC", 7);
    // Channel 7 does not exist in a device with two inputs, so feeding half of a good signal must
    // leave the detector without one.
    feed(0, mono.size() / 2);
    EXPECT_FALSE(p->rxr()->ltcRxr()->signalDetected());
    p->prepareToBeDeleted();
    // The device was registered for the whole process, so it is taken out again once the plug-in
    // listening to it is gone.
    KXAudioManager::removeDevice(device);
}

TEST_F(TimecodeFixture, AnLTCOutputStartsAtTheLastValueAndThenCarriesItsOffset) {
    auto p = addTimecode();
    auto out = p->createSender();
    p->rxr()->seekToTime(30);
    // The tick comes before the type change so that there is a last value of 30 for the new LTC
    // sender to start from. Nothing ticks between the change and the first block.
    p->threadProc();
    out->setType(TimecodePluginSender::kLTC);
    ASSERT_TRUE(out->ltcSender());
    EXPECT_FALSE(out->mtcClock());
    std::vector<float> block(2 * 4800, 0.0f);
    // The test asks for the samples itself, in place of an audio device. The encoded time moves on
    // as samples are written, which is why the checks allow 0.2 s.
    out->ltcSender()->writeToSamples(block.data(), 4800, 2);
    EXPECT_NEAR(out->ltcSender()->lastEncodedTime(), 30, 0.2);
    out->setOffsetTimeInSeconds(60);
    // The new offset reaches the encoder with the next value, so a tick is needed before the
    // block: 30 + 60 gives 90.
    p->threadProc();
    out->ltcSender()->writeToSamples(block.data(), 4800, 2);
    EXPECT_NEAR(out->ltcSender()->lastEncodedTime(), 90, 0.2);
    // Back to MTC keeps the MIDI sender; the LTC sender goes.
    out->setType(TimecodePluginSender::kMTC);
    EXPECT_TRUE(out->midiSender());
    EXPECT_FALSE(out->ltcSender());
    const Value snap = out->createSnapshot();
    EXPECT_TRUE(snap.has("midiSender"));
    EXPECT_DOUBLE_EQ(snap["offsetTime"].toDouble(), 60);
}

TEST_F(TimecodeFixture, ATransportFollowsItByName) {
    auto p = addTimecode();
    // The name is set before the transport is made, and its picker must then list the plug-in
    // under that name.
    p->setPluginName("Show TC");
    p->rxr()->setDisplayFPS(25);
    auto transport = KXTransportControls::make();
    ASSERT_GE(transport->clockPickerPUB()->indexOfItemWithTitle("Show TC"), 0);
    transport->clockPickerPUB()->selectItemWithTitle("Show TC", false);
    // The selection is made in code, so the pop-up's handler is called by hand to act on it.
    transport->timeCodeClockReceiver()->popUpButtonUsed();
    EXPECT_EQ(transport->timeCodeClockReceiver()->timeMode(), TimeCodeClockReceiver::kTimecode);
    transport->quantizeButton()->setBoolValueAndOutput(true, false);
    transport->quantizeUsed();
    ASSERT_EQ(transport->timeMode(), 1);
    // The order within the loop matters: the seek sets the time, the tick publishes it, and only
    // then can advanceTime() pick it up.
    for (double t : {3.0, 4.5}) {  // inside the transport's duration
        p->rxr()->seekToTime(t);
        p->threadProc();
        transport->advanceTime();
    }
    EXPECT_NEAR(transport->currentTime(), 4.5, 1e-6);
    transport->prepareToBeDeleted();
}

TEST_F(TimecodeFixture, TheProjectKeepsItsTimecodePlugins) {
    auto p = addTimecode();
    p->setPluginName("Show TC");
    p->rxr()->setOffsetTimeInSeconds(3);
    p->createRefTime()->setTime(7);
    p->createSender()->setType(TimecodePluginSender::kOSC);
    const Value project = list_->createSnapshot();
    list_->deleteAllPlugins();
    // p still refers to the old plug-in, so this shows that lookup by name depends on the list and
    // not on whether the object is alive.
    EXPECT_FALSE(TimecodePlugin::findTimecodeNamed("Show TC"));
    list_->loadSnapshot(project);
    // The lookup must find a plug-in rebuilt from the project. Its name, offset, reference time,
    // output type and nodes all have to be restored.
    Ref<TimecodePlugin> back = TimecodePlugin::findTimecodeNamed("Show TC");
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->rxr()->offsetTimeInSeconds(), 3);
    ASSERT_EQ(back->refTimes()->lockCount(), 1u);
    EXPECT_DOUBLE_EQ(back->refTimes()->lockObjectAtIndex(0)->time(), 7);
    ASSERT_EQ(back->senders()->lockCount(), 1u);
    EXPECT_EQ(back->senders()->lockObjectAtIndex(0)->type(), TimecodePluginSender::kOSC);
    EXPECT_TRUE(nodeExists("/Show TC/Timecode"));
}

TEST_F(TimecodeFixture, ItsButtonsShowTheTransportsImagesAndAThemeRedrawRenewsThem) {
    using T = KXTransportControls;
    Ref<TimecodePlugin> p = addTimecode();
    Ref<TimecodePlugin> gone = addTimecode();
    Ref<T> transport = T::make();
    // Returns the two image dictionaries themselves, so comparing results tells whether they are
    // the same objects and not just images that look alike.
    auto shownBy = [&](const Ref<TimecodePlugin>& tc) {
        return std::pair{tc->playPauseModel()->imageTiles().imageTileDict(),
                         tc->resetModel()->imageTiles().imageTileDict()};
    };
    const auto before = shownBy(p);
    ASSERT_TRUE(before.first && before.second);
    EXPECT_EQ(before.first, T::buttonImageTileDict(T::kPlayPause));
    EXPECT_EQ(before.second, T::buttonImageTileDict(T::kQuantizeReset));
    Ref<ui::Image> strip = before.first->image("selected", "sync");
    ASSERT_TRUE(strip);
    // The strip holds three tiles side by side, so one tile is a third of its width at full
    // height.
    EXPECT_EQ(p->playPauseModel()->imageTiles().tileSize(), gfx::Size(strip->width() / 3.0, strip->height()));
    // The transport's own buttons, in its table's order.
    const std::pair<const Ref<ButtonUIObject>*, T::ButtonImage> buttons[] = {
        {&transport->reverseButton(), T::kPlayDirection},
        {&transport->pauseButton(), T::kPlayPause},
        {&transport->quantizeButton(), T::kQuantize},
        {&transport->syncButton(), T::kQuantizeReset}};
    for (const auto& [button, slot] : buttons) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(T::buttonImageTileDict(slot));
        EXPECT_EQ((*button)->imageTiles().imageTileDict(), T::buttonImageTileDict(slot));
    }

    // A theme redraw drops the images; every live owner loads the new ones, a deleted one keeps
    // what it had.
    const auto goneBefore = shownBy(gone);
    gone->prepareToBeDeleted();
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    dispatch::drainMainQueue();
    const auto after = shownBy(p);
    ASSERT_TRUE(after.first && after.second);
    // A different dictionary proves a reload. The transport's pause button must show the very same
    // one as the plug-in, since both take it from the shared table.
    EXPECT_NE(after.first, before.first);
    EXPECT_EQ(after.first, T::buttonImageTileDict(T::kPlayPause));
    EXPECT_EQ(after.second, T::buttonImageTileDict(T::kQuantizeReset));
    EXPECT_EQ(transport->pauseButton()->imageTiles().imageTileDict(), after.first);
    EXPECT_EQ(shownBy(gone), goneBefore);

    // Without the resources the buttons keep their plain look.
    const std::string empty = testenv::makeTempFolder("noimages");
    const char* shipped = std::getenv("JEXO_RESOURCES");
    // Copied into a string because setenv below may invalidate the pointer from getenv.
    const std::string restore = shipped ? shipped : "";
    setenv("JEXO_RESOURCES", empty.c_str(), 1);
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    dispatch::drainMainQueue();
    // An empty folder has no images to load, so the redraw leaves the buttons without a tile
    // instead of keeping the previous one.
    EXPECT_FALSE(p->playPauseModel()->imageTile());
    EXPECT_FALSE(transport->pauseButton()->imageTile());
    // An empty copy is taken to mean that the variable was not set, so it is removed again and not
    // left defined as "".
    if (restore.empty())
        unsetenv("JEXO_RESOURCES");
    else
        setenv("JEXO_RESOURCES", restore.c_str(), 1);
    // One more redraw with the folder restored brings the images back, so later tests in this
    // process don't start without them.
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    EXPECT_TRUE(p->playPauseModel()->imageTile());
    transport->prepareToBeDeleted();
}
