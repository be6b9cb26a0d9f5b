// Windows placing and sizing themselves on a real X server: plug-in windows made from the
// Plugins tab's new-plug-in menu cascade inside the screen, clear of the main window's menu
// bar; a saved window comes back with its saved frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using shellxvfb::describe;

}  // namespace

TEST(WindowPlacementXvfbTest, NewPluginWindowsCascadeInsideTheScreenClearOfTheMenuBar) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Rect visible = ui::Screen::mainScreen()->visibleFrame();
    const gfx::Rect main = c->mainWindow()->frame();
    const gfx::Rect menuBar(main.x(), main.maxY() - MainMenuBarView::kHeight, main.width(), MainMenuBarView::kHeight);
    std::vector<gfx::Rect> frames;
    for (const char* kind : {"Clock", "Media Bin", "Clock", "Media Bin", "Clock"}) {
        Ref<KXPlugin> plugin = shellxvfb::newPluginFromThePluginsTab(*c, kind);
        ASSERT_TRUE(plugin) << kind;
        Ref<DragTabWindow> window = plugin->dragTabWindow();
        ASSERT_TRUE(window) << kind << " opened no window";
        ASSERT_TRUE(app->runUntil([&] { return window->isVisible(); }, 10));
        const gfx::Rect f = window->frame();
        EXPECT_TRUE(visible.containsRect(f)) << kind << " at " << describe(f) << " leaves " << describe(visible);
        EXPECT_FALSE(f.intersects(menuBar))
            << kind << " at " << describe(f) << " covers the menu bar " << describe(menuBar);
        for (const gfx::Rect& other : frames)
            EXPECT_FALSE(other.x() == f.x() && other.maxY() == f.maxY())
                << kind << " opens on another window at " << describe(f);
        frames.push_back(f);
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// A bin's window moved and resized by its user comes back with that frame when the project is
// opened again, not cascaded.
TEST(WindowPlacementXvfbTest, ASavedWindowKeepsItsSavedFrame) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    const gfx::Rect moved(333, 222, 530, 360);
    bin->dragTabWindow()->setFrame(moved, true);
    const std::string path = ::testing::TempDir() + "/placement-" + std::to_string(getpid()) + ".jexo5";
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", path);
    ASSERT_TRUE(std::filesystem::exists(path));
    shellxvfb::fileMenuItem(*c, "New")->performAction();
    bin.reset();
    shellxvfb::fileMenuThroughPanel(*c, "Open...", path);
    Ref<DragTabWindow> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (const Ref<DragTabWindow>& w : DragTabWindow::openWindows())
                if (std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()) && w->isVisible()) reopened = w;
            return reopened != nullptr;
        },
        10))
        << "no bin window after the open";
    EXPECT_EQ(reopened->frame(), moved) << describe(reopened->frame());
    ProjPlugins::singleton()->deleteAllPlugins();
    std::filesystem::remove(path);
    c->tearDown();
}
