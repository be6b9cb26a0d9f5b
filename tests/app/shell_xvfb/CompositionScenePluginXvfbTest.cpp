// A composition-scene plug-in on a real X server: a composition written by Python's plistlib into
// the user's plug-in folder is offered, indented, by the Plugins tab's new-plug-in menu; the
// plug-in it makes opens its window with one item per published input in the composition's
// order, liblo's oscsend moves a slider through its receiver and the value reaches the
// composition, its outputs are nodes below the plug-in's name and its image output a tap, its
// width and height fields size the render, "Refresh" loads the file again, the root tap
// "<name>-root" carries its picture, and a project saved and opened again keeps the values.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/devices/J5OSCManager.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/composition/KXQCPlugin.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/CompositionOSCXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace fs = std::filesystem;

TEST(CompositionScenePluginXvfbTest, AFolderCompositionMadeFromThePluginsTabShowsItsInputsTakesOSCAndIsKept) {
    shell::installProjectProviders();
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    fs::create_directories(paths::userFolder() + "/plugins");
    fs::copy_file(qcfixtures::at("PortsXML.qtz"), paths::userFolder() + "/plugins/Ports.qtz",
                  fs::copy_options::overwrite_existing);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    const Ref<ui::PopUpButton>& menu = section->newPluginMenu();
    // The plug-in folders are read off the main thread: the menu offers the composition once read.
    app->runUntil(
        [&] {
            const auto shown = menu->itemTitles();
            return std::find(shown.begin(), shown.end(), "Ports") != shown.end();
        },
        10);
    const auto titles = menu->itemTitles();
    const auto entry = std::find(titles.begin(), titles.end(), "Ports");
    ASSERT_NE(entry, titles.end()) << ::testing::PrintToString(titles);
    EXPECT_EQ(menu->itemAtIndex(int(entry - titles.begin()))->indentationLevel(), 1);

    auto plugin = std::dynamic_pointer_cast<KXQCPlugin>(shellxvfb::newPluginFromThePluginsTab(*c, "Ports"));
    ASSERT_TRUE(plugin && plugin->compHolder());
    EXPECT_EQ(plugin->pluginName(), "Ports.qtz 1");
    Ref<DragTabWindow> window = plugin->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<ui::ScrollView> scroll = plugin->outlets().scrollView.lock();
    ASSERT_TRUE(scroll);
    auto controls = std::dynamic_pointer_cast<UIBuilderView>(scroll->documentView());
    ASSERT_TRUE(controls);
    ASSERT_TRUE(app->runUntil([&] { return controls->keys().size() == 8; }, 20));
    EXPECT_EQ(controls->keys(), (std::vector<std::string>{"Speed", "Scale", "Enabled", "Mode", "Caption", "Tint",
                                                          "Overlay", "inputImage"}))
        << "a plug-in's image inputs are all tap inputs";
    Ref<SliderUIObjectControl> speedControl = controls->sliderForKey("Speed");
    ASSERT_TRUE(speedControl && speedControl->window() == window.get());
    Ref<SliderUIObject> speed = plugin->compHolder()->uiBuilder()->sliderForKey("Speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->minRange(), -1);
    EXPECT_EQ(speed->maxRange(), 1);
    EXPECT_NEAR(speed->rangedValue(), 0.5, 1e-6);

    // Below the controls: the render size in its fields, the rate saved but out of sight, and
    // "Refresh", a button item on the plug-in's button model, which loads the file again.
    const KXQCPlugin::Outlets& row = plugin->outlets();
    Ref<ui::TextField> width = row.widthField.lock(), height = row.heightField.lock();
    Ref<KXButton> refresh = row.refreshButtonView.lock();
    ASSERT_TRUE(width && height && refresh && row.fpsField.lock());
    EXPECT_EQ(width->window(), window.get());
    EXPECT_EQ(refresh->window(), window.get());
    EXPECT_EQ(refresh->button(), plugin->refreshButton());
    EXPECT_EQ(width->stringValue(), "320");
    EXPECT_EQ(height->stringValue(), "240");
    EXPECT_TRUE(row.fpsField.lock()->isHidden());
    EXPECT_GT(plugin->fps(), 0);
    width->setStringValue("640");
    width->sendAction();
    height->setStringValue("360");
    height->sendAction();
    EXPECT_EQ(plugin->compHolder()->scene()->size(), (gfx::Size{640, 360}));
    const std::string file = paths::userFolder() + "/plugins/Ports.qtz";
    const auto clickRefresh = [&] {
        shellxvfb::click(*window, *refresh, {refresh->bounds().midX(), refresh->bounds().midY()});
    };
    fs::copy_file(qcfixtures::at("Crawl.qtz"), file, fs::copy_options::overwrite_existing);
    clickRefresh();
    EXPECT_TRUE(app->runUntil([&] { return controls->keys() == std::vector<std::string>{"Size"}; }, 20))
        << ::testing::PrintToString(controls->keys());
    fs::copy_file(qcfixtures::at("PortsXML.qtz"), file, fs::copy_options::overwrite_existing);
    clickRefresh();
    ASSERT_TRUE(app->runUntil([&] { return controls->keys().size() == 8; }, 20)) << controls->keys().size();
    speed = plugin->compHolder()->uiBuilder()->sliderForKey("Speed");
    ASSERT_TRUE(speed);

    // The root tap carries the plug-in's picture at the render size, and follows a rename.
    Ref<KXTapSend> root = KXTapSend::findTapNamed("Ports.qtz 1-root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root, plugin->rootTap());
    EXPECT_TRUE(app->runUntil(
        [&] {
            const Ref<KXBuffer> b = root->allocAndSafelyGetBuffer();
            return b && b->srcRect().width() == 640 && b->srcRect().height() == 360;
        },
        20))
        << "the canvas's pass sets the root tap's frame";

    // oscsend moves the slider through its receiver; the canvas's pass hands it to the
    // composition.
    {
        compositionosc::LoopbackInput osc("qcp");
        ASSERT_TRUE(osc.sendToSlider(*speed, "speed", "0.25"));
        const auto sent = [&] { return compositionosc::inputNumber(*plugin->compHolder()->scene(), "Speed", -9); };
        EXPECT_TRUE(app->runUntil([&] { return std::abs(sent() + 0.5) < 1e-3; }, 20)) << sent();
    }

    // The outputs are nodes below the plug-in's name, the image output a tap.
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    for (const char* address : {"/Ports.qtz 1/Level", "/Ports.qtz 1/Label", "/Ports.qtz 1/Shade/R"})
        EXPECT_TRUE(space->findNodeForAddress(address)) << address;
    EXPECT_TRUE(KXTapSend::findTapNamed("Ports.qtz 1-Frame"));

    // Saved and opened again, the plug-in comes back with its values.
    const std::string saved = paths::temporaryFolder() + "/qc-plugin-show";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<KXQCPlugin> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            reopened = std::dynamic_pointer_cast<KXQCPlugin>(ProjPlugins::findPluginNamed("Ports.qtz 1"));
            // Its composition's controls come before its stored size in the load.
            return reopened && reopened != plugin && reopened->compHolder() &&
                   reopened->compHolder()->uiBuilder()->sliderForKey("Speed") &&
                   reopened->renderSize() == gfx::Size{640, 360};
        },
        20))
        << "the plug-in did not come back at its size: "
        << (reopened
                ? std::to_string(reopened->renderSize().width) + " x " + std::to_string(reopened->renderSize().height)
                : std::string("none"));
    EXPECT_NEAR(reopened->compHolder()->uiBuilder()->sliderForKey("Speed")->rangedValue(), -0.5, 1e-3);
    EXPECT_EQ(reopened->renderSize(), (gfx::Size{640, 360}));
    EXPECT_DOUBLE_EQ(reopened->fps(), plugin->fps());
    EXPECT_TRUE(KXTapSend::findTapNamed("Ports.qtz 1-root"));
    c->tearDown();
}
