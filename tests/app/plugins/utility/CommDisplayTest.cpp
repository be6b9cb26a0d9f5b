// The message display: entries of each kind, newest first and ten at most, pause and clear, the
// bounds on huge messages and floods, the saved choice, and OSC from liblo's oscsend and MIDI
// from the loopback through the real managers.

#include <thread>

#include "app/devices/Devices.h"
#include "app/devices/J5MIDIManager.h"
#include "app/devices/J5OSCManager.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/midi/LoopbackMIDIBackend.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
// Fixture that puts a fresh display into the inherited plugin list, then drives it by posting to
// the default NotificationCenter. That needs no socket or device, so only the last test starts the
// real managers.
class CommDisplayTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        display = CommDisplay::make();
        list_->pluginArray()->lockAddObject(display);
    }
    // The enum's integer value doubles as the menu index, so the order of Kind and the order of
    // the type model's items must stay the same.
    void choose(CommDisplay::Kind kind) { display->typeModel()->selectItemAtIndex(int32_t(kind), true); }
    // The flag picks one of two notification names, and the display lists messages from both. The
    // tests read entries() straight after posting, so they rely on delivery finishing inside
    // post().
    static void postOSC(const Ref<OSCMessage>& msg, bool reachedANode = true) {
        NotificationCenter::defaultCenter().post(
            reachedANode ? "KXOSCDetectNotification" : "KXOSCNonDetectNotification", msg);
    }
    static Ref<OSCMessage> osc(const std::string& address, std::initializer_list<float> values) {
        auto msg = OSCMessage::createWithAddress(address);
        for (float v : values) msg->addFloat(v);
        return msg;
    }
    // The entry is built from the dictionary's msgString and value; the "/hid" address shows up in
    // none of the expected entries.
    static void postHID(const std::string& text, double value) {
        NotificationCenter::defaultCenter().post(
            KXHIDButtonDetectNotification, OSCMessage::createWithAddress("/hid"),
            Value::dictionary({{"msgString", Value(text)}, {"value", Value(value)}}));
    }
    Ref<CommDisplay> display;
};
}  // namespace

TEST_F(CommDisplayTest, EntriesOfEachKindNewestFirst) {
    EXPECT_EQ(display->pluginName(), "Comm Display 1");
    postOSC(osc("/a", {1}));
    EXPECT_TRUE(display->entries().empty()) << "nothing is observed before a kind is chosen";

    choose(CommDisplay::Kind::OSC);
    postOSC(osc("/a/b", {1, 2, 3}));
    postOSC(osc("/none", {0.5f}), false);
    // The last value shares the first line with the address and the earlier ones follow in
    // reverse, so {1, 2, 3} reads 3, 2, 1.
    EXPECT_EQ(display->entries(), (std::vector<std::string>{"0.5 : /none", "3 : /a/b\n2\n1"}));
    EXPECT_EQ(display->displayText(), "0.5 : /none\n3 : /a/b\n2\n1\n");
    // entries() and displayText() change at once, but shownText() is updated through the main
    // queue and is compared only after a drain.
    dispatch::drainMainQueue();
    EXPECT_EQ(display->shownText(), display->displayText());

    // Switching kinds empties the list and stops the old kind at once.
    choose(CommDisplay::Kind::HID);
    postOSC(osc("/late", {1}));
    const struct {
        double value;
        const char* entry;
    } hid[] = {{0.99, "Pad button 1: 0"}, {-1.5, "Pad button 1: -1"}, {3.7, "Pad button 1: 3"}};
    // Values are cut toward zero, not rounded or floored: 0.99 gives 0, and -1.5 gives -1 where a
    // floor would give -2.
    for (const auto& c : hid) {
        postHID("Pad button 1", c.value);
        EXPECT_EQ(display->entries().front(), c.entry);
    }
    // Three HID entries and no more also proves that /late was ignored and the OSC entries were
    // dropped.
    EXPECT_EQ(display->entries().size(), 3u);

    // Ten at most; clear, then one message shows exactly that message and a line break.
    for (int i = 0; i < 11; ++i) postHID("e" + std::to_string(i), i);
    // Three entries plus eleven make fourteen, so the three pad entries and e0 fall off the old
    // end, leaving e1 to e10.
    ASSERT_EQ(display->entries().size(), 10u);
    EXPECT_EQ(display->entries().front(), "e10: 10");
    EXPECT_EQ(display->entries().back(), "e1: 1");
    display->clearModel()->setBoolValueAndOutput(true, true);
    postHID("one", 1);
    EXPECT_EQ(display->displayText(), "one: 1\n");

    // Pause: the display holds still, clearing still empties it.
    display->pauseModel()->setBoolValueAndOutput(true, true);
    // A message that arrives during a pause is discarded, not held back: after the pause ends only
    // "back" appears.
    postHID("lost", 1);
    EXPECT_EQ(display->displayText(), "one: 1\n");
    // Clear is set to true a second time with no false in between, so every true must act, even
    // while paused.
    display->clearModel()->setBoolValueAndOutput(true, true);
    EXPECT_EQ(display->displayText(), "");
    display->pauseModel()->setBoolValueAndOutput(false, true);
    postHID("back", 2);
    EXPECT_EQ(display->displayText(), "back: 2\n");
}

TEST_F(CommDisplayTest, HugeMessagesAndFloodsStayBounded) {
    // HID values past the 64-bit range are shown at its edge (the conversion was undefined).
    EXPECT_EQ(CommDisplay::hidEntry("/hid/x", 1e300), "/hid/x: 9200000000000000000");
    EXPECT_EQ(CommDisplay::hidEntry("/hid/x", -1e300), "/hid/x: -9200000000000000000");
    // NaN has no integer value and is shown as 0.
    EXPECT_EQ(CommDisplay::hidEntry("/hid/x", NAN), "/hid/x: 0");
    choose(CommDisplay::Kind::OSC);
    auto huge = OSCMessage::createWithAddress("/many");
    for (int i = 0; i < 100000; ++i) huge->addFloat(float(i));
    postOSC(huge);
    const std::string entry = display->entries().front();
    EXPECT_EQ(entry.rfind("99999 : /many\n99998\n", 0), 0u) << entry.substr(0, 40);
    // An uncut entry of n values has n - 1 line breaks; the one extra here fits an ellipsis on its
    // own line.
    EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), long(CommDisplay::kMaxValuesPerEntry));
    EXPECT_TRUE(entry.ends_with("\u2026"));
    auto longText = OSCMessage::createWithAddress("/text");
    longText->addString(std::string(100000, 'x'));
    postOSC(longText);
    // The ellipsis takes three bytes in UTF-8, so a margin of 4 covers it and one line break.
    EXPECT_LE(display->entries().front().size(), CommDisplay::kMaxEntryLength + 4);
    // A sender's line breaks stay inside their value's line.
    auto broken = OSCMessage::createWithAddress("/lines");
    broken->addString("a\nb");
    broken->addString("c\rd");
    postOSC(broken);
    EXPECT_EQ(display->entries().front(), "c d : /lines\na b");

    // A 10 kHz flood from a receive thread queues one view update, not one per message; the
    // update shows the list as it stands when it runs.
    dispatch::drainMainQueue();
    // The drain above leaves no update pending, and the count is taken as a difference because
    // earlier posts have already raised it.
    const uint64_t before = display->viewUpdatesPosted();
    std::thread flood([&] {
        for (int i = 0; i < 10000; ++i) postOSC(osc("/flood", {float(i)}));
    });
    // Nothing drains the main queue while the flood runs, so the first message's update stays
    // pending and the other 9999 add none.
    flood.join();
    EXPECT_EQ(display->viewUpdatesPosted() - before, 1u);
    dispatch::drainMainQueue();
    EXPECT_EQ(display->entries().front(), "9999 : /flood");
    EXPECT_EQ(display->shownText(), display->displayText());
}

TEST_F(CommDisplayTest, TheChosenKindAndPauseAreRestored) {
    choose(CommDisplay::Kind::OSC);
    display->pauseModel()->setBoolValueAndOutput(true, true);
    const Value snap = display->createSnapshot();
    ASSERT_TRUE(snap["type"].isDictionary() && snap["pause"].isDictionary() && snap["clear"].isDictionary());

    auto restored = CommDisplay::make();
    list_->pluginArray()->lockAddObject(restored);
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->kind(), CommDisplay::Kind::OSC);
    EXPECT_TRUE(restored->paused());
    // No kind is chosen on the restored display, so the entry below shows that loading the
    // snapshot also resumed observing OSC.
    restored->pauseModel()->setBoolValueAndOutput(false, true);
    postOSC(osc("/again", {4}));
    EXPECT_EQ(restored->entries(), (std::vector<std::string>{"4 : /again"}));
}

TEST_F(CommDisplayTest, OscsendAndLoopbackMIDIReachTheDisplay) {
    auto options = devices::Options::fromDefaults();
    options.artNetPort = 0;
    options.loadSavedSetup = false;
    auto backend = std::make_unique<midi::LoopbackMIDIBackend>();
    // The raw pointer is taken before ownership moves into the options, and is used only until
    // shutDown().
    midi::LoopbackMIDIBackend* midiIn = backend.get();
    midiIn->addSource({"Pad", "Pad", "Pad"});
    options.midiBackend = std::move(backend);
    devices::Managers managers = devices::startUp(std::move(options));
    ASSERT_TRUE(managers.osc && managers.midi);
    Ref<J5OSCInPort> input;
    // Another process can take a free port between the probe and the bind, hence up to twenty
    // tries.
    for (int i = 0; i < 20 && !input; ++i) input = managers.osc->createNewInputForPort(devtest::freeUDPPort(), "t");
    ASSERT_TRUE(input);

    choose(CommDisplay::Kind::OSC);
    ASSERT_EQ(devtest::oscsend(input->port(), "/from/oscsend", "f", "0.25"), 0);
    // The message comes from oscsend over a real socket, so its arrival has to be waited for.
    EXPECT_TRUE(devtest::waitFor([&] { return !display->entries().empty(); }, 20000));
    EXPECT_EQ(display->entries().front(), "0.25 : /from/oscsend");

    choose(CommDisplay::Kind::MIDI);
    // 0x90 is note-on for channel 1, 60 the note and 127 the full velocity, which is shown scaled
    // as 1. The entry is expected as soon as inject() returns, without a wait.
    midiIn->inject("Pad", {0x90, 60, 127});
    ASSERT_EQ(display->entries().size(), 1u);
    EXPECT_EQ(display->entries().front(), "1 : /MIDI/ch. 1/note [60] (Pad)");
    devices::shutDown();
}
