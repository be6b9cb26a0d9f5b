// The HID input plug-in on the HID layer's fake backend: devices with real report descriptors
// are plugged in, chosen from the device pop-up, publish their elements as 0-1 nodes, and come
// and go while the plug-in keeps or relinks its device.

#include <gtest/gtest.h>

#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/hid/HIDInputPlugin.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/hid/FakeHIDBackend.h"
#include "platform/hid/KXHIDManager.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/platform/hid/HIDDescriptors.h"

namespace fx = hidfixtures;
using hidfixtures::device;

namespace {

// Calls a function whenever a message reaches a node.
struct NodeAction : OSCNodeDelegateProtocol {
    std::function<void()> fn;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { fn(); }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

class HIDInputPluginTest : public pluginstest::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        auto backend = std::make_unique<hid::FakeHIDBackend>();
        fake = backend.get();
        KXHIDManager::useBackend(std::move(backend));
        manager = KXHIDManager::mainManager();
    }
    void TearDown() override {
        for (auto& p : made) p->prepareToBeDeleted();
        made.clear();
        KXHIDManager::useBackend(std::make_unique<hid::FakeHIDBackend>());
        PluginsFixture::TearDown();
    }
    // Lets the HID thread, then the main queue, take what happened so far.
    void settle() {
        ASSERT_TRUE(manager->performOnHIDThreadAndWait([] {}));
        dispatch::drainMainQueue();
    }
    Ref<HIDInputPlugin> plugin() {
        auto p = HIDInputPlugin::make();
        list_->pluginArray()->lockAddObject(p);
        made.push_back(p);
        return p;
    }
    // Chooses the pop-up item that starts with the device's unique name.
    void choose(HIDInputPlugin& p, const std::string& jexoName) {
        const auto titles = p.deviceModel()->allItemNames();
        for (const std::string& title : titles)
            if (title.rfind(jexoName + " - ", 0) == 0) {
                p.deviceModel()->selectItemWithTitle(title, true);
                return;
            }
        ADD_FAILURE() << jexoName << " is not in the pop-up";
    }
    std::string root(const HIDInputPlugin& p) const { return "/" + p.pluginName(); }

    hid::FakeHIDBackend* fake = nullptr;
    Ref<KXHIDManager> manager;
    std::vector<Ref<HIDInputPlugin>> made;
};

}  // namespace

TEST_F(HIDInputPluginTest, PublishesEachElementScaledFromItsLogicalRange) {
    auto p = plugin();
    EXPECT_EQ(p->deviceModel()->allItemNames()[0], "No HID Inputs Detected");
    EXPECT_EQ(p->statusText(), "No device selected");
    fake->plug(device("k", "Knobs", 7, fx::kKnobBox));
    settle();
    EXPECT_EQ(p->deviceModel()->allItemNames()[0], "Disabled");
    EXPECT_EQ(p->deviceModel()->allItemNames().back(), "Knobs - Multi-axis Controller");
    choose(*p, "Knobs");
    EXPECT_EQ(p->statusText(), "Knobs (7)");
    const std::string r = root(*p);
    // Names made unique, a slash in a usage name kept out of the address.
    for (const char* leaf : {"/Slider", "/Slider 1", "/Turn Right_Left", "/Dial", "/Button 1"})
        EXPECT_TRUE(pluginstest::nodeExists(r + leaf)) << leaf;

    const struct {
        std::vector<uint8_t> report;
        const char* node;
        double value;
    } cases[] = {
        {{255, 0, 0, 5, 0}, "/Slider", 1.0},
        {{255, 51, 0, 5, 0}, "/Slider 1", 0.2},
        {{0, 51, 0, 5, 0}, "/Slider", 0.0},
        {{0, 51, 0, 9, 0}, "/Dial", 5.0},  // a range of one value publishes its minimum
        {{0, 51, 0, 9, 1}, "/Button 1", 1.0},
    };
    for (const auto& c : cases) {
        fake->send("k", c.report);
        settle();
        EXPECT_NEAR(pluginstest::nodeValue(r + c.node), c.value, 1e-6) << c.node;
    }
    // Not clamped: a range edited below what arrives publishes above 1.
    p->dataSourcesArray()->lockObjectAtIndex(0)->setLogicalMax(200);
    fake->send("k", {250, 51, 0, 9, 1});
    settle();
    EXPECT_NEAR(pluginstest::nodeValue(r + "/Slider"), 1.25, 1e-6);

    // A rename moves the nodes; "Disabled" drops them.
    p->setPluginName("Knob Box");
    EXPECT_TRUE(pluginstest::nodeExists("/Knob Box/Slider 1"));
    EXPECT_FALSE(pluginstest::nodeExists(r + "/Slider 1"));
    p->deviceModel()->selectItemAtIndex(0, true);
    EXPECT_FALSE(pluginstest::nodeExists("/Knob Box/Slider"));
    EXPECT_EQ(p->statusText(), "No device selected");
}

TEST(HIDInputPluginNames, UsageNamesBecomeSafeNodeNames) {
    const struct {
        const char* usage;
        const char* node;
    } cases[] = {{"X", "X"},       {"Turn Right/Left", "Turn Right_Left"},
                 {"/", "_"},       {"a*b?c{d,e}#f", "a_b_c_d_e__f"},
                 {"[!x]", "__x_"}, {"", "Input"}};
    for (const auto& c : cases) EXPECT_EQ(HIDInputPlugin::nodeNameForUsageName(c.usage), c.node) << c.usage;
}

TEST_F(HIDInputPluginTest, ButtonsAndChangedAxesPostTheirDetectNotifications) {
    auto p = plugin();
    fake->plug(device("k", "Knobs", 7, fx::kKnobBox));
    settle();
    choose(*p, "Knobs");
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<NotificationToken> tokens;
    for (const char* name :
         {KXButtonDetectNotification, KXHIDButtonDetectNotification, KXHIDNonButtonDetectNotification})
        tokens.push_back(
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [&, name](const Notification& n) {
                std::lock_guard guard(lock);
                seen.push_back(std::string(name) + " " + n.userInfo["msgString"].toString());
            }));
    fake->send("k", {10, 0, 0, 0, 1});  // slider and button change
    fake->send("k", {10, 0, 0, 0, 0});  // the button's release
    settle();
    std::lock_guard guard(lock);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"KXHIDNonButtonDetectNotification Knobs: Slider", "KXButtonDetectNotification ",
                                        "KXHIDButtonDetectNotification Knobs: Button 1", "KXButtonDetectNotification ",
                                        "KXHIDButtonDetectNotification Knobs: Button 1"}));
}

// A control bound to an element's node whose action switches the device rebuilds the elements on
// the HID thread while a value is being published: it must not wait on its own read lock.
TEST_F(HIDInputPluginTest, AnElementThatSwitchesTheDeviceDoesNotHang) {
    auto p = plugin();
    fake->plug(device("a", "Knobs", 1, fx::kKnobBox));
    fake->plug(device("b", "Pad", 2, fx::kGamePad));
    settle();
    choose(*p, "Knobs");
    Ref<OSCNode> button = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(root(*p) + "/Button 1");
    ASSERT_TRUE(button);
    auto action = std::make_shared<NodeAction>();
    WeakRef<HIDInputPlugin> weak = p;
    action->fn = [this, weak] {
        if (auto q = weak.lock()) choose(*q, "Pad");
    };
    button->addDelegate(action);
    fake->send("a", {0, 0, 0, 0, 1});
    settle();
    ASSERT_TRUE(p->hidDevice());
    EXPECT_EQ(p->hidDevice()->JEXOName(), "Pad");
    EXPECT_TRUE(pluginstest::nodeExists(root(*p) + "/X"));
}

TEST_F(HIDInputPluginTest, KeepsItsDeviceWhileOthersComeAndGoAndRelinksWhenItReturns) {
    auto p = plugin();
    fake->plug(device("a", "Knobs", 1, fx::kKnobBox));
    settle();
    choose(*p, "Knobs");
    Ref<HIDInputPluginDS> slider = p->dataSourcesArray()->lockObjectAtIndex(0);
    Ref<OSCNode> node = slider->oscNode();
    slider->setLogicalMin(10);
    slider->setLogicalMax(20);

    // Another device (a mouse is not even listed, a pad is): the elements, ranges and nodes stay.
    fake->plug(device("m", "Rat", 2, fx::kMouse));
    fake->plug(device("b", "Pad", 3, fx::kGamePad));
    settle();
    EXPECT_EQ(p->dataSourcesArray()->lockObjectAtIndex(0), slider);
    EXPECT_EQ(slider->oscNode(), node);
    EXPECT_EQ(slider->logicalMin(), 10);

    // Unplugged: unavailable, the nodes gone; back on the same port: relinked, the range kept.
    fake->unplug("a");
    settle();
    EXPECT_FALSE(p->hidDevice());
    EXPECT_EQ(p->statusText(), "Knobs unavailable");
    EXPECT_FALSE(pluginstest::nodeExists(root(*p) + "/Slider"));
    fake->plug(device("a2", "Knobs", 1, fx::kKnobBox));
    settle();
    ASSERT_TRUE(p->hidDevice());
    EXPECT_EQ(p->hidDevice()->deviceRef(), "a2");
    EXPECT_EQ(p->deviceModel()->selectedItemTag(), 1);
    EXPECT_EQ(p->dataSourcesArray()->lockObjectAtIndex(0)->logicalMin(), 10);
    EXPECT_EQ(p->dataSourcesArray()->lockObjectAtIndex(0)->logicalMax(), 20);

    // Another device chosen by hand starts from its own ranges, not the last device's.
    fake->plug(device("a3", "Knobs", 4, fx::kKnobBox));
    settle();
    choose(*p, "Knobs 2");
    ASSERT_EQ(p->hidDevice()->deviceRef(), "a3");
    EXPECT_EQ(p->dataSourcesArray()->lockObjectAtIndex(0)->logicalMax(), 255);
    choose(*p, "Knobs");

    // A device held by another plug-in is only remembered; it is taken once it is free.
    auto other = plugin();
    choose(*other, "Pad");
    choose(*p, "Pad");
    EXPECT_EQ(p->hidDevice()->JEXOName(), "Knobs");
    other->deviceModel()->selectItemAtIndex(0, true);
    fake->plug(device("c", "Stick", 9, fx::kJoystick));
    settle();
    ASSERT_TRUE(p->hidDevice());
    EXPECT_EQ(p->hidDevice()->JEXOName(), "Knobs") << "kept while attached";
}

TEST_F(HIDInputPluginTest, AChoiceFromAMenuOlderThanTheListIsChecked) {
    auto p = plugin();
    fake->plug(device("a", "Knobs", 1, fx::kKnobBox));
    settle();
    const auto titles = p->deviceModel()->allItemNames();
    // Gone on the HID thread before the main thread rebuilt the menu.
    fake->unplug("a");
    ASSERT_TRUE(manager->performOnHIDThreadAndWait([] {}));
    std::vector<std::string> log;
    const int sink = logging::addSink([&](const std::string& line) { log.push_back(line); });
    p->deviceModel()->selectItemWithTitle(titles.back(), false);
    p->deviceButtonUsed();
    logging::removeSink(sink);
    EXPECT_FALSE(p->hidDevice());
    EXPECT_FALSE(log.empty());
    dispatch::drainMainQueue();
    EXPECT_EQ(p->deviceModel()->allItemNames()[0], "No HID Inputs Detected");
}

TEST_F(HIDInputPluginTest, ASnapshotLinksByLocationOrBySubstituteAndRestoresRanges) {
    fake->plug(device("a", "Knobs", 1, fx::kKnobBox));
    fake->plug(device("b", "Knobs", 2, fx::kKnobBox));
    settle();
    auto p = plugin();
    choose(*p, "Knobs 2");
    Ref<HIDInputPluginDS> second = p->dataSourcesArray()->lockObjectAtIndex(1);
    second->setLogicalMax(99);
    const std::string cookie = std::to_string(second->cookie());
    const Value snap = p->createSnapshot();
    EXPECT_EQ(snap["location"].toInt(0), 2);
    EXPECT_EQ(snap["deviceName"].toString(), "Knobs");
    EXPECT_EQ(snap["dataSourcesArray"][cookie]["logicalMax"].toInt(0), 99);
    p->prepareToBeDeleted();

    auto q = plugin();
    q->loadSnapshot(snap);
    ASSERT_TRUE(q->hidDevice());
    EXPECT_EQ(q->hidDevice()->location(), 2);
    EXPECT_EQ(q->dataSourcesArray()->lockObjectAtIndex(1)->logicalMax(), 99);
    q->prepareToBeDeleted();

    // Without the saved port, a free device of the same name is taken and selected.
    fake->unplug("b");
    settle();
    auto s = plugin();
    s->loadSnapshot(snap);
    ASSERT_TRUE(s->hidDevice());
    EXPECT_EQ(s->hidDevice()->location(), 1);
    EXPECT_EQ(s->deviceModel()->selectedItemTag(), 1);

    // Saved while the device is missing, the binding and ranges are written back.
    fake->unplug("a");
    settle();
    const Value again = s->createSnapshot();
    s->prepareToBeDeleted();

    // Without a device of that name, one of the same usage pair is taken.
    fake->plug(device("o", "Other Box", 5, fx::kKnobBox));
    settle();
    auto u = plugin();
    u->loadSnapshot(snap);
    ASSERT_TRUE(u->hidDevice());
    EXPECT_EQ(u->hidDevice()->deviceName(), "Other Box");
    EXPECT_EQ(again["location"].toInt(0), 2);
    EXPECT_EQ(again["dataSourcesArray"][cookie]["logicalMax"].toInt(0), 99);
}
