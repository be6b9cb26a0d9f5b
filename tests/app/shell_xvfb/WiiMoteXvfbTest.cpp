// The Wii remote plug-in on a real X server, on the fake Wii backend: made from the Plugins tab's
// new-plug-in menu, a click on its window's detect button shows the search's outcome in the
// status line, a remote plugged in then connects (status and battery indicator), and the options
// inspector shows the plug-in and sets the remote's LEDs.

#include <gtest/gtest.h>

#include <linux/input.h>
#include "app/plugins/wiimote/ColorChangePanel.h"
#include "app/plugins/wiimote/WiiMote.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <cmath>

#include "platform/osc/OSCAddressSpace.h"
#include "platform/wiimote/ExtensionEvents.h"
#include "platform/wiimote/FakeWiiBackend.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(WiiMoteXvfbTest, DetectFromItsWindowAndLEDsFromItsInspector) {
    auto fake = std::make_shared<wiikit::FakeWiiBackend>();
    wiikit::Backend::use(fake);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto plugin = std::dynamic_pointer_cast<WiiMote>(shellxvfb::newPluginFromThePluginsTab(*c, "Wiimote"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginName(), "WiiMote 1");
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    const Ref<ButtonUIObjectControl>& detect = plugin->detectControl();
    ASSERT_TRUE(detect && plugin->statusField() && plugin->batteryIndicator());
    EXPECT_EQ(detect->window(), window.get());
    EXPECT_TRUE(plugin->batteryIndicator()->isHidden());
    ASSERT_TRUE(app->runUntil([&] { return detect->renderedImage() != nullptr; }, 20)) << "never rendered";

    // No remote connected: the search ends and says so.
    shellxvfb::click(*window, *detect, {detect->frame().width() / 2, detect->frame().height() / 2});
    EXPECT_TRUE(
        app->runUntil([&] { return plugin->statusField()->stringValue() == "No remote found, detect halted"; }, 10))
        << plugin->statusField()->stringValue();
    EXPECT_EQ(fake->discoveriesStarted(), 1);

    // The open device manager finds a remote connected afterwards.
    fake->plugRemote({});
    EXPECT_TRUE(app->runUntil(
        [&] {
            return plugin->statusField()->stringValue() == "Wiimote connected: 00-1f-32-aa-bb-cc" &&
                   !plugin->batteryIndicator()->isHidden();
        },
        10))
        << plugin->statusField()->stringValue();
    wiikit::Event battery;
    battery.kind = wiikit::EventKind::Status;
    battery.subkind = wiikit::kStatusBattery;
    battery.rawStatus = 96;
    fake->sendEvent(battery);
    EXPECT_TRUE(app->runUntil([&] { return plugin->batteryIndicator()->val() == 0.5; }, 10));

    // A nunchuk, then a classic controller, plugged in: their input devices' events, as the
    // driver sends them, fill their trees.
    auto value = [&](const std::string& leaf) -> double {
        Ref<OSCNode> n =
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + plugin->pluginName() + "/" + leaf);
        if (!n) return NAN;
        auto v = n->lastReceivedValue();
        return v ? double(v->floatValue()) : NAN;
    };
    auto play = [&](wiikit::Source source, const std::vector<wiikit::InputEvent>& inputs) {
        wiikit::ExtensionEvents mapper(source);
        for (const wiikit::InputEvent& i : inputs)
            for (const wiikit::Event& e : mapper.take(i)) fake->sendEvent(e);
    };
    ASSERT_TRUE(fake->changeExtension(wiikit::Extension::Nunchuk));
    ASSERT_TRUE(app->runUntil([&] { return plugin->currentExpPort() == wiikit::Extension::Nunchuk; }, 10));
    play(wiikit::Source::Nunchuk,
         {{EV_KEY, BTN_C, 1}, {EV_ABS, ABS_HAT0X, 127}, {EV_ABS, ABS_HAT0Y, -128}, {EV_SYN, SYN_REPORT, 0}});
    EXPECT_EQ(value("Nunchuk/Button/C"), 1);
    EXPECT_EQ(value("Nunchuk/Joystick/X"), 1);
    EXPECT_EQ(value("Nunchuk/Joystick/Y"), 0);
    ASSERT_TRUE(fake->changeExtension(wiikit::Extension::Classic));
    ASSERT_TRUE(app->runUntil([&] { return plugin->currentExpPort() == wiikit::Extension::Classic; }, 10));
    play(wiikit::Source::Classic,
         {{EV_KEY, BTN_TL2, 1}, {EV_KEY, KEY_PREVIOUS, 1}, {EV_ABS, ABS_HAT2X, 127}, {EV_SYN, SYN_REPORT, 0}});
    EXPECT_EQ(value("Classic/Button/ZL"), 1);
    EXPECT_EQ(value("Classic/Button/Minus"), 1);
    EXPECT_EQ(value("Classic/R Joystick/X"), 1);
    EXPECT_EQ(value("Classic/R Joystick/Y"), 0.5);
    ASSERT_TRUE(fake->changeExtension(wiikit::Extension::None));

    // The options inspector shows the plug-in; LED boxes set the remote's LEDs.
    KXPlugin::inspectThisObject(plugin);
    Ref<WMOptionsInspector> inspector = WMOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return inspector->inspectedObject() == plugin->optionsController() && inspector->objectView() &&
                   inspector->objectView()->window();
        },
        10));
    EXPECT_EQ(inspector->titleText(), "(WiiMote 1)");
    const auto& leds = inspector->ledButtons();
    EXPECT_EQ(leds[0]->state(), ui::ControlState::On);
    leds[1]->performClick();
    EXPECT_EQ(plugin->ledState(), 3);
    ASSERT_FALSE(fake->ledMasks().empty());
    EXPECT_EQ(fake->ledMasks().back(), 3);

    // Detect again disconnects.
    shellxvfb::click(*window, *detect, {detect->frame().width() / 2, detect->frame().height() / 2});
    EXPECT_TRUE(app->runUntil([&] { return plugin->statusField()->stringValue() == "Manually Disconnected"; }, 10));
    EXPECT_TRUE(app->runUntil([&] { return plugin->batteryIndicator()->isHidden(); }, 10));

    c->tearDown();
    wiikit::Backend::use(nullptr);
}
