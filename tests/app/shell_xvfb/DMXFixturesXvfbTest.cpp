// The DMX fixtures plug-in on a real X server: made from the Plugins tab's new-plug-in menu, its
// fixture defined in "DMX Fixtures Inspector" (two modes and a layout on the second output from
// channel 100 with 3 fixtures), its window showing the chosen mode's controls; a click on the
// window's button reaches every fixture's channel of the output the application's DMX manager
// sends.

#include <gtest/gtest.h>

#include "app/devices/DMXFixturesInspectors.h"
#include "app/devices/DMXFixturesPlugin.h"
#include "app/devices/J5DMXManager.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
void edit(DMXFixturesControllerInspector& inspector, const Ref<ui::TableView>& table, const char* column, long row,
          const Value& v) {
    auto c = table->tableColumnWithIdentifier(column);
    inspector.setObjectValue(table.get(), c.get(), row, v);
}

}  // namespace

TEST(DMXFixturesXvfbTest, AFixtureDefinedInTheInspectorIsDrivenFromItsWindow) {
    // Art-Net on a port of its own (6454 may be another program's), sending to itself on 127.0.0.1.
    UserDefaults::standard().setObject("artNetPort", Value(int(devtest::freeUDPPort())));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<J5DMXManager> dmx = J5DMXManager::mainManager();
    ASSERT_TRUE(dmx && dmx->running());
    std::vector<Ref<J5DMXPort>> made = {dmx->createNewDedicatedOutput(), dmx->createNewDedicatedOutput()};
    const Ref<J5DMXPort> output = dmx->dedicatedOutputs().at(1);

    auto plugin =
        std::dynamic_pointer_cast<DMXFixturesPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "DMX Fixtures"));
    ASSERT_TRUE(plugin);
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    ASSERT_TRUE(plugin->modesPopUp());
    EXPECT_EQ(plugin->modesPopUp()->window(), window.get());
    EXPECT_TRUE(plugin->controlViews().empty());

    // Inspecting the plug-in shows its fixture in the fixtures inspector.
    KXPlugin::inspectThisObject(plugin);
    Ref<DMXFixturesControllerInspector> inspector = DMXFixturesControllerInspector::shared();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return inspector->inspectedObject() == plugin->fixturesController() && inspector->objectView() &&
                   inspector->objectView()->window();
        },
        10));
    EXPECT_EQ(inspector->channelCountTextField()->stringValue(), "4");

    // Mode 1: an RGB colour and a strobe button. Mode 2 (added with +): a blinder button.
    const auto& modes = inspector->modesTable();
    edit(*inspector, modes, "dataType", 1, Value("5"));
    edit(*inspector, modes, "dataType", 2, Value("3"));
    edit(*inspector, modes, "name", 2, Value("Strobe"));
    inspector->modesPlus()->performClick();  // a platform button: the window system's click
    ASSERT_EQ(plugin->fixturesController()->modesButton()->allItemNames(),
              (std::vector<std::string>{"Default Mode", "Mode"}));
    edit(*inspector, modes, "dataType", 4, Value("3"));
    edit(*inspector, modes, "name", 4, Value("Blinder"));
    // The layout: output 1 (the second), channel 100, 3 fixtures, enabled.
    const auto& layouts = inspector->universesTable();
    inspector->universesPlus()->performClick();
    ASSERT_EQ(layouts->numberOfRows(), 2);
    edit(*inspector, layouts, "universeID", 1, Value("1"));
    edit(*inspector, layouts, "startChannel", 1, Value("100"));
    edit(*inspector, layouts, "fixtureCount", 1, Value("3"));
    edit(*inspector, layouts, "enabled", 1, Value("1"));

    // The window shows mode 1's colour and button.
    ASSERT_TRUE(app->runUntil([&] { return plugin->controlViews().size() == 2; }, 10));
    for (const auto& view : plugin->controlViews()) EXPECT_EQ(view->window(), window.get());
    auto strobe = std::dynamic_pointer_cast<ButtonUIObjectControl>(plugin->controlViews()[1]);
    ASSERT_TRUE(strobe);
    shellxvfb::click(*window, *strobe, {strobe->bounds().midX(), strobe->bounds().midY()});
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto bytes = output->channels();
            return bytes[103] == 255 && bytes[107] == 255 && bytes[111] == 255;
        },
        10))
        << "the strobe of every fixture";

    // Mode 2 chosen in the modes pop-up: the window shows its one button.
    plugin->fixturesController()->modesButton()->selectItemAtIndex(1, true);
    ASSERT_TRUE(app->runUntil([&] { return plugin->controlViews().size() == 1; }, 10));
    EXPECT_EQ(plugin->modesPopUp()->window(), window.get());
    auto blinder = std::dynamic_pointer_cast<ButtonUIObjectControl>(plugin->controlViews()[0]);
    ASSERT_TRUE(blinder);
    EXPECT_EQ(blinder->window(), window.get());
    shellxvfb::click(*window, *blinder, {blinder->bounds().midX(), blinder->bounds().midY()});
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto bytes = output->channels();
            return bytes[100] == 255 && bytes[104] == 255 && bytes[108] == 255;
        },
        10))
        << "the blinder of every fixture";

    KXPlugin::uninspectAll();
    plugin->prepareToBeDeleted();
    for (const auto& port : made) dmx->deletePort(port);
}
