// The HID input plug-in on a real X server, on the HID layer's fake backend: made from the Plugins
// tab's new-plug-in menu, its window's device pop-up lists a knob box with a real report
// descriptor, choosing it shows the device in the status line and publishes the knobs' values on
// the plug-in's nodes and in a message display; a device that vanishes between the menu and the
// choice is refused; the options inspector lists the elements and an edited range changes what
// is published.

#include <gtest/gtest.h>

#include "app/plugins/hid/HIDInputPlugin.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/hid/FakeHIDBackend.h"
#include "platform/hid/KXHIDManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Event.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/hid/HIDDescriptors.h"

namespace {
double nodeValue(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    auto value = node ? node->lastReceivedValue() : std::nullopt;
    return value ? value->floatValue() : -1;
}

// The entry of the window's pop-up that starts with a device's name, chosen as a click would.
bool chooseInWindow(KXPopUpButton& popUp, const std::string& deviceName) {
    const auto titles = popUp.allItemNames();
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].rfind(deviceName + " - ", 0) == 0) {
            popUp.selectItemWithTitle(titles[i], true);
            return true;
        }
    return false;
}
}  // namespace

TEST(HIDInputXvfbTest, TheDevicePopUpBindsAKnobBoxWhoseValuesReachTheNodes) {
    auto backend = std::make_unique<hid::FakeHIDBackend>();
    hid::FakeHIDBackend* fake = backend.get();
    fake->plug(hidfixtures::device("k", "Knobs", 7, hidfixtures::kKnobBox));
    KXHIDManager::useBackend(std::move(backend));
    Ref<KXHIDManager> manager = KXHIDManager::mainManager();

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto plugin = std::dynamic_pointer_cast<HIDInputPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "HID Input"));
    ASSERT_TRUE(plugin);
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<KXPopUpButton> popUp = plugin->deviceButton();
    ASSERT_TRUE(popUp && plugin->statusField());
    EXPECT_EQ(popUp->window(), window.get());
    EXPECT_EQ(plugin->statusField()->stringValue(), "No device selected");
    ASSERT_TRUE(
        app->runUntil([&] { return !popUp->allItemNames().empty() && popUp->allItemNames()[0] == "Disabled"; }, 10));

    // A Shift-click on the device pop-up does not put it into the item inspectors.
    PopUpButtonUIObject::uninspectAll();
    popUp->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {4, 4}, ui::kShiftKeyMask));
    EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), nullptr);
    ASSERT_TRUE(chooseInWindow(*popUp, "Knobs")) << popUp->allItemNames().size();
    EXPECT_TRUE(app->runUntil([&] { return plugin->statusField()->stringValue() == "Knobs (7)"; }, 10))
        << plugin->statusField()->stringValue();
    const std::string root = "/" + plugin->pluginName();
    fake->send("k", {255, 51, 0, 5, 1});
    EXPECT_TRUE(
        app->runUntil([&] { return nodeValue(root + "/Slider") == 1.0 && nodeValue(root + "/Button 1") == 1.0; }, 10));
    EXPECT_FLOAT_EQ(nodeValue(root + "/Slider 1"), 0.2f);

    // A pad listed in the menu, then gone before it is chosen: refused, the knobs stay.
    fake->plug(hidfixtures::device("p", "Pad", 8, hidfixtures::kGamePad));
    ASSERT_TRUE(app->runUntil([&] { return popUp->allItemNames().back().rfind("Pad - ", 0) == 0; }, 10));
    fake->unplug("p");
    ASSERT_TRUE(manager->performOnHIDThreadAndWait([] {}));
    EXPECT_TRUE(chooseInWindow(*popUp, "Pad"));
    ASSERT_TRUE(plugin->hidDevice());
    EXPECT_EQ(plugin->hidDevice()->JEXOName(), "Knobs");
    EXPECT_TRUE(app->runUntil([&] { return popUp->allItemNames().back().rfind("Knobs - ", 0) == 0; }, 10));

    // A message display set to HID lists the knob's messages.
    auto display = std::dynamic_pointer_cast<CommDisplay>(shellxvfb::newPluginFromThePluginsTab(*c, "Comm Display"));
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->typeModel()->itemWithTitle(std::string("HID")));
    display->typeModel()->selectItemWithTitle(std::string("HID"), true);
    ASSERT_TRUE(app->runUntil([&] { return display->kind() == CommDisplay::Kind::HID; }, 10));
    fake->send("k", {200, 51, 0, 5, 1});
    EXPECT_TRUE(app->runUntil([&] { return display->shownText() == "Knobs: Slider: 200\n"; }, 10))
        << display->shownText();

    // The options inspector lists the elements; a maximum typed there rescales the slider.
    KXPlugin::inspectThisObject(plugin);
    Ref<HIDInputOptionsInspector> inspector = HIDInputOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return inspector->inspectedObject() == plugin->optionsController() && inspector->objectView() &&
                   inspector->objectView()->window();
        },
        10));
    const Ref<ui::TableView>& table = inspector->tableView();
    ASSERT_EQ(inspector->numberOfRowsInTableView(table.get()), 5);
    auto column = [&](const char* id) { return table->tableColumnWithIdentifier(id); };
    EXPECT_EQ(inspector->objectValueForTableColumn(table.get(), column("nameCol").get(), 2).toString(),
              "Turn Right_Left");
    EXPECT_EQ(inspector->objectValueForTableColumn(table.get(), column("typeCol").get(), 4).toString(), "Button");
    inspector->setObjectValue(table.get(), column("maxCol").get(), 0, Value("127"));
    EXPECT_EQ(inspector->objectValueForTableColumn(table.get(), column("maxCol").get(), 0).toInt(0), 127);
    fake->send("k", {127, 51, 0, 5, 1});
    EXPECT_TRUE(app->runUntil([&] { return nodeValue(root + "/Slider") == 1.0; }, 10));
    fake->send("k", {254, 51, 0, 5, 1});
    EXPECT_TRUE(app->runUntil([&] { return nodeValue(root + "/Slider") == 2.0; }, 10));

    c->tearDown();
    KXHIDManager::useBackend(std::make_unique<hid::FakeHIDBackend>());
}
