// The Wii remote plug-in on the fake Wii backend: its node trees, the orientation, IR, button and
// stick values, the connection's states and status line, the extension trees, the busy retry, the
// snapshot and the options inspector.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/wiimote/ColorChangePanel.h"
#include "app/plugins/wiimote/WiiMote.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/wiimote/FakeWiiBackend.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using wiikit::Event;
using wiikit::EventKind;
using wiikit::Extension;
using wiikit::Source;

namespace {

// Runs the plug-ins against a fake backend that stands in for Bluetooth and the remote. Events
// sent through the fake reach the nodes at once, so tests read values right after sending.
// Connecting, swapping an extension and losing the remote finish on the main queue, so those steps
// need a drain before their results are checked.
class WiiMoteTest : public pluginstest::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        // The fake is installed before a test can make a plug-in, so detect meets it and no
        // hardware.
        fake = std::make_shared<wiikit::FakeWiiBackend>();
        wiikit::Backend::use(fake);
    }
    void TearDown() override {
        // Plug-ins go while the fake is still the backend and the base fixture still stands. Some
        // tests have already torn theirs down, so prepareToBeDeleted has to bear a second call.
        for (auto& p : made) p->prepareToBeDeleted();
        made.clear();
        PluginsFixture::TearDown();
        wiikit::Backend::use(nullptr);
    }
    Ref<WiiMote> plugin() {
        auto p = WiiMote::make();
        list_->pluginArray()->lockAddObject(p);
        // Holding each plug-in here lets TearDown reach it even when a failed ASSERT leaves the
        // test early.
        made.push_back(p);
        return p;
    }
    static double value(const WiiMote& p, const std::string& leaf) {
        // The name is read at each call, so the address stays right after a rename. A node that
        // has received no value reads as NaN.
        return pluginstest::nodeValue("/" + p.pluginName() + "/" + leaf);
    }
    static Event event(EventKind kind, Source source = Source::Remote) {
        Event e;
        e.kind = kind;
        e.source = source;
        return e;
    }
    // A remote plugged in and connected through detect.
    Ref<WiiMote> connected(const wiikit::FakeWiiBackend::RemoteSetup& setup = {}) {
        // The remote is plugged in before detect so that the search started by the button finds
        // it. The connection itself is completed by the drain.
        fake->plugRemote(setup);
        auto p = plugin();
        p->detectButtonUsed();
        dispatch::drainMainQueue();
        // This is an EXPECT because gtest's ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        EXPECT_TRUE(p->hasRemote());
        return p;
    }
    // Waits (generously) for a condition another thread makes true.
    static bool eventually(const std::function<bool()>& condition) {
        // Up to 2000 polls of 5 ms give about 10 s. The condition is evaluated once more after the
        // loop, so it must be free of side effects.
        for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    }

    std::shared_ptr<wiikit::FakeWiiBackend> fake;
    std::vector<Ref<WiiMote>> made;
};

}  // namespace

TEST_F(WiiMoteTest, CreationBuildsTheRemoteTree) {
    auto p = plugin();
    EXPECT_EQ(p->pluginName(), "WiiMote 1");
    EXPECT_EQ(p->ledState(), 1);
    const std::string r = "/WiiMote 1";
    for (const char* leaf : {"/WiiMote/Accel/Z", "/WiiMote/Orientation/Yaw", "/WiiMote/IR/Y", "/WiiMote/Button/Home",
                             "/WiiMote/Button/1", "/WiiMote/Button/2"})
        EXPECT_TRUE(pluginstest::nodeExists(r + leaf)) << leaf;
    auto space = OSCAddressSpace::mainAddressSpace();
    // A group node's type differs with its content: IR is a 2D point made of its X and Y, while
    // Button only groups its leaves, carries no type and is hidden in menus.
    EXPECT_EQ(space->findNodeForAddress(r + "/WiiMote/IR")->nodeType(), kOSCNodeType2DPoint);
    EXPECT_EQ(space->findNodeForAddress(r + "/WiiMote/Button")->nodeType(), kOSCNodeTypeUntyped);
    EXPECT_TRUE(space->findNodeForAddress(r + "/WiiMote/Button")->hiddenInMenu());
    EXPECT_EQ(space->findNodeForAddress(r + "/WiiMote/Accel/X")->nodeType(), kOSCNodeTypeNumber);
    // The extension trees exist only while an extension is attached, so a new plug-in has the
    // remote's tree alone.
    EXPECT_FALSE(pluginstest::nodeExists(r + "/Nunchuk"));
    // The plug-in keeps its own references to its nodes. They must be the very objects in the
    // address space, or values would go to nodes that no one can look up.
    EXPECT_EQ(p->heldNode("WiiMote/Button/A"), space->findNodeForAddress(r + "/WiiMote/Button/A"));
    EXPECT_FALSE(p->batteryShown());
}

// Each axis is turned into a fraction of a full turn, then offset, wrapped, clipped, rescaled to
// the clip range and inverted if asked. At rest pitch and yaw come out as 0.5 and roll as 0.25.
TEST_F(WiiMoteTest, OrientationFromOneReport) {
    struct Case {
        const char* name;
        double x, y, z;
        double offset, lo, hi;
        bool invert;
        double pitch, roll, yaw;
    };
    // This is about 0.249998, and it differs from an exact quarter turn by more than the 1e-6
    // tolerance below, so the constant matters to the result.
    const double kQuarterTurnPitch = 89.99932236946526 / 360;  // the degree constant is 3.141569 / 180
    // With offset 0.6, pitch is 0.5 + 0.6 = 1.1 and wraps to 0.1. With 1.6 it is 2.1, which one
    // wrap leaves at 1.1, so it clips to 1, while roll is 1.85 and wraps to 0.85. With -0.7 pitch
    // is -0.2 and clips to 0 without wrapping. A range of 0.25 to 0.75 maps pitch to (0.5 - 0.25)
    // / 0.5 = 0.5 and roll to 0.
    const Case cases[] = {
        {"at rest", 0.5, 0.5, 0.5, 0, 0, 1, false, 0.5, 0.25, 0.5},
        {"infinite pitch ratio", 0.5, 0.5, 1.0, 0, 0, 1, false, kQuarterTurnPitch, 0, 0.5},
        {"wrapped once", 0.5, 0.5, 0.5, 0.6, 0, 1, false, 0.1, 0.85, 0.1},
        {"above 2 is clipped to hi", 0.5, 0.5, 0.5, 1.6, 0, 1, false, 1, 0.85, 1},
        {"negative is clipped to lo", 0.5, 0.5, 0.5, -0.7, 0, 1, false, 0, 0, 0},
        {"inverted", 0.5, 0.5, 0.5, 0, 0, 1, true, 0.5, 0.75, 0.5},
        {"clipped range", 0.5, 0.5, 0.5, 0, 0.25, 0.75, false, 0.5, 0, 0.5},
        {"equal bounds publish 0", 0.5, 0.5, 0.5, 0, 0.5, 0.5, false, 0, 0, 0},
        {"crossed bounds publish 0", 0.5, 0.5, 0.5, 0, 0.8, 0.2, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh plug-in for each case keeps earlier reports out of the running mean, so one
        // report's value is published unchanged.
        auto p = plugin();
        for (auto axis : {WiiMote::Axis::Pitch, WiiMote::Axis::Roll, WiiMote::Axis::Yaw}) {
            WiiMote::AxisSettings& s = p->settings(Source::Remote, axis);
            s.offset = c.offset;
            s.clipLow = c.lo;
            s.clipHigh = c.hi;
            s.invert = c.invert;
        }
        // The first argument is the source's index: 0 is the remote and 1 the nunchuk.
        p->accelerationChanged(0, c.x, c.y, c.z);
        EXPECT_NEAR(value(*p, "WiiMote/Orientation/Pitch"), c.pitch, 1e-6) << c.name;
        EXPECT_NEAR(value(*p, "WiiMote/Orientation/Roll"), c.roll, 1e-6) << c.name;
        EXPECT_NEAR(value(*p, "WiiMote/Orientation/Yaw"), c.yaw, 1e-6) << c.name;
        p->prepareToBeDeleted();
    }
}

TEST_F(WiiMoteTest, AccelerationAxesAndTheFiveReportMean) {
    auto p = plugin();
    p->accelerationChanged(0, 0.1, 0.2, 0.3);
    EXPECT_NEAR(value(*p, "WiiMote/Accel/X"), 0.1, 1e-6);
    EXPECT_NEAR(value(*p, "WiiMote/Accel/Y"), 0.2, 1e-6);
    EXPECT_NEAR(value(*p, "WiiMote/Accel/Z"), 0.3, 1e-6);
    p->accelerationChanged(7, 0.9, 0.9, 0.9);  // no such source
    EXPECT_NEAR(value(*p, "WiiMote/Accel/X"), 0.1, 1e-6);

    // Pitch at rest is 0.5; the offset moves each report's value by a tenth.
    auto q = plugin();
    WiiMote::AxisSettings& pitch = q->settings(Source::Remote, WiiMote::Axis::Pitch);
    // The reports' own values run 0.5, 0.6 up to 1.0. The mean covers what has arrived until five
    // are held, so the second is (0.5 + 0.6) / 2 = 0.55. The sixth pushes out the first: (0.6 +
    // 0.7 + 0.8 + 0.9 + 1.0) / 5 = 0.8.
    const double means[] = {0.5, 0.55, 0.6, 0.65, 0.7, 0.8};
    for (int i = 0; i < 6; ++i) {
        pitch.offset = 0.1 * i;
        q->accelerationChanged(0, 0.5, 0.5, 0.5);
        EXPECT_NEAR(value(*q, "WiiMote/Orientation/Pitch"), means[i], 1e-6) << i;
    }
    // A report with equal bounds enters the mean as 0, not as NaN that would stay five reports.
    pitch.clipLow = 0.4;
    pitch.clipHigh = 0.4;
    q->accelerationChanged(0, 0.5, 0.5, 0.5);
    // The window now holds 0.7, 0.8, 0.9, 1.0 and the 0, which gives 0.68.
    EXPECT_NEAR(value(*q, "WiiMote/Orientation/Pitch"), (0.7 + 0.8 + 0.9 + 1.0 + 0) / 5, 1e-6);
    pitch.clipLow = 0;
    pitch.clipHigh = 1;
    q->accelerationChanged(0, 0.5, 0.5, 0.5);
    // The report with equal bounds is still among the five here, so a NaN in the window would show
    // in this mean.
    EXPECT_TRUE(std::isfinite(value(*q, "WiiMote/Orientation/Pitch")));
}

TEST_F(WiiMoteTest, IRButtonsAndSticks) {
    auto p = connected();
    auto ir = [&](double x, double y) {
        Event e = event(EventKind::IR);
        e.x = x;
        e.y = y;
        fake->sendEvent(e);
    };
    // IR positions from -1.1 to 1.1 map to 0 to 1 and are clipped beyond that. For example, 0.55
    // gives (0.55 + 1.1) / 2.2 = 0.75.
    ir(-1.1, 1.1);
    EXPECT_EQ(value(*p, "WiiMote/IR/X"), 0);
    EXPECT_EQ(value(*p, "WiiMote/IR/Y"), 1);
    ir(-5, 5);
    EXPECT_EQ(value(*p, "WiiMote/IR/X"), 0);
    EXPECT_EQ(value(*p, "WiiMote/IR/Y"), 1);
    ir(0, 0.55);
    EXPECT_NEAR(value(*p, "WiiMote/IR/X"), 0.5, 1e-6);
    EXPECT_NEAR(value(*p, "WiiMote/IR/Y"), 0.75, 1e-6);

    std::vector<std::string> detected;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        KXButtonDetectNotification, nullptr, [&](const Notification& note) {
            // Full names are collected as the notifications arrive, so the checks below can
            // compare the latest one with the node just used.
            if (auto n = controlnotes::detectedNode(note)) detected.push_back(n->fullName());
        });
    auto button = [&](Source source, uint32_t id, bool up) {
        Event e = event(EventKind::Button, source);
        e.button = id;
        e.buttonUp = up;
        fake->sendEvent(e);
    };
    const std::string r = "/" + p->pluginName();
    // Button ids are single bits. Bit 1 is the button marked 2 and bit 2 the button marked 1, so
    // the ids can't be read as the labels.
    const struct {
        uint32_t id;
        const char* leaf;
    } remote[] = {{1, "2"},      {2, "1"},       {4, "B"},       {8, "A"},     {16, "Minus"}, {128, "Home"},
                  {256, "Left"}, {512, "Right"}, {1024, "Down"}, {2048, "Up"}, {4096, "Plus"}};
    for (const auto& b : remote) {
        button(Source::Remote, b.id, false);
        EXPECT_EQ(value(*p, std::string("WiiMote/Button/") + b.leaf), 1) << b.leaf;
        button(Source::Remote, b.id, true);
        EXPECT_EQ(value(*p, std::string("WiiMote/Button/") + b.leaf), 0) << b.leaf;
        ASSERT_FALSE(detected.empty());
        EXPECT_EQ(detected.back(), r + "/WiiMote/Button/" + b.leaf);
    }
    // Ids without a leaf and a source without a tree must post nothing, so the count has to stay
    // where it is.
    const size_t posted = detected.size();
    button(Source::Remote, 32, false);  // not in the table
    button(Source::Remote, 64, false);
    button(Source::Nunchuk, 1, false);  // no nunchuk tree
    EXPECT_EQ(detected.size(), posted);

    fake->changeExtension(Extension::Classic);
    // The classic tree is built on the main queue. Without the drain the stick event below would
    // find no nodes to write to.
    dispatch::drainMainQueue();
    Event stick = event(EventKind::Stick, Source::Classic);
    stick.subkind = wiikit::kStickRight;
    stick.x = -0.25;
    stick.y = 2;
    fake->sendEvent(stick);
    // Stick values are published as they come, with no rescaling or clipping, so a 2 stays 2. The
    // left stick has had no event and still reads NaN.
    EXPECT_EQ(value(*p, "Classic/R Joystick/X"), -0.25);
    EXPECT_EQ(value(*p, "Classic/R Joystick/Y"), 2);
    EXPECT_TRUE(std::isnan(value(*p, "Classic/L Joystick/X")));
    button(Source::Classic, 8192, false);
    EXPECT_EQ(value(*p, "Classic/Button/L"), 1);
    // Each source has its own button table: id 1 is Up on the classic controller but 2 on the
    // remote.
    button(Source::Classic, 1, false);
    EXPECT_EQ(value(*p, "Classic/Button/Up"), 1);

    // While a preset is restored, events are dropped.
    NotificationCenter::defaultCenter().post(kPresetStartNotification, nullptr);
    ir(1.1, 1.1);
    // X still holds the 0.5 left by the earlier event at 0, and the same event gets through once
    // the preset is done.
    EXPECT_NEAR(value(*p, "WiiMote/IR/X"), 0.5, 1e-6);
    NotificationCenter::defaultCenter().post(kPresetDoneNotification, nullptr);
    ir(1.1, 1.1);
    EXPECT_EQ(value(*p, "WiiMote/IR/X"), 1);
}

TEST_F(WiiMoteTest, DetectConnectsAndTheStatusLineFollows) {
    auto p = plugin();
    p->detectButtonUsed();
    dispatch::drainMainQueue();
    EXPECT_EQ(p->statusText(), "No remote found, detect halted");
    // Although the status says that detect halted, the manager stays open, which is how the later
    // remote is found without another press.
    EXPECT_EQ(fake->openManagers(), 1);
    EXPECT_FALSE(p->hasRemote());

    // The open manager finds a remote plugged in later.
    wiikit::FakeWiiBackend::RemoteSetup setup;
    setup.extension = Extension::Nunchuk;
    // The LED state is set before there is a remote, so the connection has to send it. The single
    // mask checked below shows that it goes out once.
    p->setLedState(6);
    fake->plugRemote(setup);
    dispatch::drainMainQueue();
    EXPECT_EQ(p->statusText(), "Wiimote connected: 00-1f-32-aa-bb-cc");
    EXPECT_TRUE(p->batteryShown());
    EXPECT_EQ(fake->enabledReports(), "extension accelerometer ir");
    EXPECT_EQ(fake->ledMasks(), std::vector<uint8_t>{6});
    EXPECT_TRUE(pluginstest::nodeExists("/" + p->pluginName() + "/Nunchuk/Joystick/Y"));
    EXPECT_EQ(p->currentExpPort(), Extension::Nunchuk);

    Event battery = event(EventKind::Status);
    battery.subkind = wiikit::kStatusBattery;
    // The level is the raw status divided by 192 and capped at 1, so 96 gives 0.5 and 250 gives
    // 1.0.
    for (auto [raw, level] : {std::pair{96u, 0.5}, {192u, 1.0}, {250u, 1.0}, {0u, 0.0}}) {
        battery.rawStatus = raw;
        fake->sendEvent(battery);
        EXPECT_DOUBLE_EQ(p->batteryLevel(), level) << raw;
    }

    // Swapping the nunchuk for a classic controller, then unplugging it.
    fake->changeExtension(Extension::Classic);
    dispatch::drainMainQueue();
    EXPECT_FALSE(pluginstest::nodeExists("/" + p->pluginName() + "/Nunchuk"));
    EXPECT_TRUE(pluginstest::nodeExists("/" + p->pluginName() + "/Classic/Button/ZL"));
    fake->changeExtension(Extension::None);
    dispatch::drainMainQueue();
    EXPECT_FALSE(pluginstest::nodeExists("/" + p->pluginName() + "/Classic"));

    fake->disconnectRemote();
    dispatch::drainMainQueue();
    EXPECT_EQ(p->statusText(), "Wiimote Disconnected");
    EXPECT_FALSE(p->batteryShown());
    EXPECT_FALSE(p->hasRemote());
    // Losing a connected remote also closes the manager, so reconnecting takes another press of
    // detect.
    EXPECT_EQ(fake->openManagers(), 0);

    // Connected again, then disconnected by hand.
    p->detectButtonUsed();
    dispatch::drainMainQueue();
    ASSERT_TRUE(p->hasRemote());
    // With a remote connected the same button disconnects it, and the status changes at once,
    // without a drain.
    p->detectButtonUsed();
    EXPECT_EQ(p->statusText(), "Manually Disconnected");
    EXPECT_FALSE(p->hasRemote());

    // Without Bluetooth the manager still opens, and a remote it finds connects.
    fake->setBluetoothAvailable(false);
    p->detectButtonUsed();
    dispatch::drainMainQueue();
    EXPECT_TRUE(p->hasRemote());
    fake->loseRemote();
    dispatch::drainMainQueue();
    EXPECT_EQ(p->statusText(), "Wiimote Disconnected");
    EXPECT_FALSE(p->hasRemote());
    fake->setBluetoothAvailable(false);
    p->detectButtonUsed();
    // With no remote left to find, the status names the missing Bluetooth, and it does so before
    // the main queue is drained.
    EXPECT_EQ(p->statusText(), "No bluetooth hardware powered on/connected");
}

TEST_F(WiiMoteTest, ADeviceThatStaysBusyIsRetriedABoundedNumberOfTimes) {
    wiikit::FakeWiiBackend::RemoteSetup setup;
    // The device is found but yields no remote, and closing it reports busy, which is what starts
    // the retries.
    setup.makesRemote = false;
    setup.closeResult = wiikit::kCloseBusy;
    fake->plugRemote(setup);
    auto p = plugin();
    p->detectButtonUsed();
    dispatch::drainMainQueue();
    EXPECT_EQ(p->statusText(), "Device busy");
    // Retries go on apart from the main queue, so the test polls for their end. The number of
    // close calls must then equal the bound exactly.
    ASSERT_TRUE(eventually([&] { return p->busyRetriesInFlight() == 0; }));
    EXPECT_EQ(fake->closeCount(), WiiMote::kBusyRetries);
    p->prepareToBeDeleted();  // its open manager would find the device again

    // Detect cancels the retries of the device it found; so does teardown.
    for (bool byDetect : {true, false}) {
        fake->plugRemote(setup);
        auto q = plugin();
        // The fake's close count runs on across both passes, so each pass measures from its own
        // start.
        const int before = fake->closeCount();
        q->detectButtonUsed();
        dispatch::drainMainQueue();
        // Two more closes prove that the retries are under way before they are cancelled.
        ASSERT_TRUE(eventually([&] { return fake->closeCount() >= before + 2; }));
        // Gone from the manager, still busy for the retries that hold it.
        fake->loseRemote();
        dispatch::drainMainQueue();
        const int cancelledAt = fake->closeCount();
        if (byDetect)
            q->detectButtonUsed();
        else
            q->prepareToBeDeleted();
        ASSERT_TRUE(eventually([&] { return q->busyRetriesInFlight() == 0; }));
        // A close already under way when it was cancelled may finish.
        EXPECT_LE(fake->closeCount(), cancelledAt + 1) << byDetect;
        // Falling short of the full number shows that the retries were cancelled and did not
        // simply run out.
        EXPECT_LT(fake->closeCount(), before + WiiMote::kBusyRetries) << byDetect;
        q->prepareToBeDeleted();
    }
}

TEST_F(WiiMoteTest, SnapshotRoundTripAndTheInspector) {
    auto p = plugin();
    p->settings(Source::Remote, WiiMote::Axis::Pitch).offset = 0.1;
    p->settings(Source::Nunchuk, WiiMote::Axis::Yaw).invert = true;
    p->settings(Source::Nunchuk, WiiMote::Axis::Roll).clipHigh = 0.75;
    p->setLedState(5);
    const Value snap = p->createSnapshot();
    EXPECT_EQ(snap["LED"].toInt(0), 5);
    EXPECT_TRUE(snap["detect"].isDictionary());
    // Offsets are saved in single precision, so 0.1 comes back as the nearest float. The 0.75, 0.5
    // and 0.25 used elsewhere are exact in a float and compare equal.
    EXPECT_EQ(snap["wiiOptions"]["pitchOff"].toDouble(0), 0.10000000149011612);
    EXPECT_TRUE(snap["chukOptions"]["yawInvert"].toBool(false));
    // Three axes with four settings each, offset, low, high and invert, make twelve keys.
    EXPECT_EQ(snap["chukOptions"].asDictionary().size(), 12u);

    auto q = plugin();
    q->loadSnapshot(snap);
    EXPECT_EQ(q->settings(Source::Remote, WiiMote::Axis::Pitch).offset.load(), 0.10000000149011612);
    EXPECT_TRUE(q->settings(Source::Nunchuk, WiiMote::Axis::Yaw).invert.load());
    EXPECT_EQ(q->settings(Source::Nunchuk, WiiMote::Axis::Roll).clipHigh.load(), 0.75);
    EXPECT_EQ(q->ledState(), 5);
    // Absent keys leave the fields as they are.
    Value partial =
        Value::dictionary({{"RestContent", Value(true)}, {"wiiOptions", Value::dictionary({{"yawHigh", Value(0.5)}})}});
    q->loadSnapshot(partial);
    EXPECT_EQ(q->settings(Source::Remote, WiiMote::Axis::Yaw).clipHigh.load(), 0.5);
    EXPECT_EQ(q->settings(Source::Remote, WiiMote::Axis::Pitch).offset.load(), 0.10000000149011612);

    // The inspector shows the plug-in's settings and LEDs, and writes back what is changed there.
    KXPlugin::inspectThisObject(q);
    Ref<WMOptionsInspector> inspector = WMOptionsInspector::shared();
    ASSERT_EQ(inspector->inspectedObject(), q->optionsController());
    inspector->refresh();
    EXPECT_EQ(inspector->titleText(), "(" + q->pluginName() + ")");
    const auto& leds = inspector->ledButtons();
    // LED state 5 is 1 + 4, so buttons 0 and 2 are lit. Turning on button 3 adds 8 and gives the
    // 13 checked below.
    EXPECT_EQ(leds[0]->state(), ui::ControlState::On);
    EXPECT_EQ(leds[1]->state(), ui::ControlState::Off);
    EXPECT_EQ(leds[2]->state(), ui::ControlState::On);
    // Rows follow the axis order pitch, roll, yaw, so row 2 is the yaw that the snapshot inverted.
    EXPECT_EQ(inspector->nunRows()[2].invert->state(), ui::ControlState::On);
    leds[3]->setState(ui::ControlState::On);
    inspector->ledButtonUsed();
    EXPECT_EQ(q->ledState(), 13);
    inspector->wimRows()[1].clipLow->setStringValue("0.25");
    inspector->wimElementUsed(inspector->wimRows()[1].clipLow.get());
    EXPECT_EQ(q->settings(Source::Remote, WiiMote::Axis::Roll).clipLow.load(), 0.25);
    inspector->nunRows()[0].invert->setState(ui::ControlState::On);
    inspector->nunElementUsed(inspector->nunRows()[0].invert.get());
    EXPECT_TRUE(q->settings(Source::Nunchuk, WiiMote::Axis::Pitch).invert.load());
    // The remote and the nunchuk have separate settings, so an edit in the nunchuk's rows must
    // leave the remote's pitch alone.
    EXPECT_FALSE(q->settings(Source::Remote, WiiMote::Axis::Pitch).invert.load());
    // The inspector is shared beyond this test, so the plug-in is taken out of it before teardown.
    KXPlugin::uninspectThisObject(q);
}

TEST_F(WiiMoteTest, RenameMovesTheTreesAndTeardownRemovesThem) {
    auto p = connected({.extension = Extension::Nunchuk});
    const std::string old = "/" + p->pluginName();
    p->setPluginName("Wand");
    EXPECT_FALSE(pluginstest::nodeExists(old));
    EXPECT_TRUE(pluginstest::nodeExists("/Wand/Nunchuk/Button/C"));
    // The held references must follow the rename too, since the reports below are written through
    // the new tree.
    EXPECT_EQ(p->heldNode("Nunchuk/Accel/X"),
              OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Wand/Nunchuk/Accel/X"));
    p->accelerationChanged(1, 0.25, 0.5, 0.75);
    EXPECT_NEAR(pluginstest::nodeValue("/Wand/Nunchuk/Accel/Z"), 0.75, 1e-6);
    Event ir = event(EventKind::IR);
    fake->sendEvent(ir);
    // The event carries no position of its own, and the centre, 0, maps to 0.5.
    EXPECT_NEAR(pluginstest::nodeValue("/Wand/WiiMote/IR/X"), 0.5, 1e-6);

    p->prepareToBeDeleted();
    EXPECT_FALSE(pluginstest::nodeExists("/Wand"));
    EXPECT_FALSE(p->hasRemote());
    // After teardown a plug-in has no state to save and gives a null snapshot.
    EXPECT_TRUE(p->createSnapshot().isNull());
    fake->sendEvent(ir);  // after teardown: dropped
    // A late event must not bring the removed tree back.
    EXPECT_FALSE(pluginstest::nodeExists("/Wand"));
}

// The base colour changes at half charge, with 0.5 itself in the yellow half. The overlay's alpha
// runs from 0 to 1 within the upper half, and in the lower half 0.25 gives 2 x 0.25 = 0.5.
TEST(ColorChangePanelTest, BatteryLooks) {
    const struct {
        double v;
        ui::Color base;
        double overlayAlpha;
        const char* text;
    } cases[] = {
        {1.0, ui::Color::yellowColor(), 1.0, "100%"},
        {0.5, ui::Color::yellowColor(), 0.0, "50%"},
        {0.25, ui::Color::redColor(), 0.5, "25%"},
        {0.0, ui::Color::redColor(), 0.0, "0%"},
    };
    for (const auto& c : cases) {
        const ColorChangePanel::Look look = ColorChangePanel::lookForValue(c.v);
        EXPECT_EQ(look.base, c.base) << c.v;
        EXPECT_DOUBLE_EQ(look.overlay.alpha, c.overlayAlpha) << c.v;
        EXPECT_EQ(look.text, c.text) << c.v;
    }
}
