// A panel that a window manager would give a close control closes from the keyboard too, which is
// all a screen without a window manager offers: Command-W (Ctrl+W) closes the key window, Escape
// a panel. Escape leaves the main window alone.

#include <gtest/gtest.h>

#include "app/control/inspectors/WorkspaceDSOutlineViewCtrlr.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
ui::Window* windowTitled(const std::string& title) {
    for (ui::Window* w : ui::Application::sharedApplication()->windows())
        if (w->title() == title && w->isVisible()) return w;
    return nullptr;
}

void choose(AppController& c, const std::string& menu, const std::string& item) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    ASSERT_TRUE(top && top->submenu()) << menu;
    Ref<ui::MenuItem> entry = top->submenu()->itemWithTitle(item);
    ASSERT_TRUE(entry && entry->isEnabled()) << menu << " > " << item;
    entry->performAction();
}

ui::Event escape() { return ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Escape, "\x1b"); }
ui::Event commandW() { return ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::W, "w", ui::kCommandKeyMask); }
}  // namespace

TEST(KeyPanelsXvfbTest, CommandWAndEscapeCloseTheKeyPanel) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    struct Case {
        const char* menu;
        const char* item;
        const char* title;
    };
    const Case panels[] = {
        {"JEXO5", "Preferences...", "Preferences"},
        {"Workspace", "Show Data Source Mappings", "Data Source Mappings"},
        {"Workspace", "Show OSCQuery Browser", "OSCQuery Browser"},
    };
    for (const Case& p : panels) {
        for (const ui::Event& key : {escape(), commandW()}) {
            choose(*c, p.menu, p.item);
            ui::Window* w = nullptr;
            ASSERT_TRUE(app->runUntil([&] { return (w = windowTitled(p.title)) != nullptr && w->isExposed(); }, 20))
                << p.title << " did not show";
            w->makeKeyAndOrderFront();
            w->sendEvent(key);
            EXPECT_TRUE(app->runUntil([&] { return !w->isVisible(); }, 10))
                << p.title << " stayed open after " << (key.command() ? "Command-W" : "Escape");
        }
    }
    // The main window: Escape is a key the show may map, never a close (sendEvent acts at once).
    Ref<ui::Window> main = c->mainWindow();
    ASSERT_TRUE(main && main->isVisible());
    main->sendEvent(escape());
    EXPECT_TRUE(main->isVisible());
}

// Workspace > Show Data Source Mappings: refused under the lock screen; its item shows whether
// the window is displayed, also after the window's own close.
TEST(KeyPanelsXvfbTest, DataSourceMappingsItemTogglesTheWindowAndShowsItsState) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> workspace = c->menu()->itemWithTitle("Workspace");
    ASSERT_TRUE(workspace && workspace->submenu());
    Ref<ui::MenuItem> item = workspace->submenu()->itemWithTitle("Show Data Source Mappings");
    ASSERT_TRUE(item && item->isEnabled());
    LockScreenController::activateLockScreen();
    item->performAction();
    EXPECT_FALSE(c->dataSourceMappings() && c->dataSourceMappings()->isDisplaying()) << "shown under the lock screen";
    LockScreenController::deactivateLockScreen();

    item->performAction();
    Ref<WorkspaceDSOutlineViewCtrlr> mappings = c->dataSourceMappings();
    ASSERT_TRUE(mappings && mappings->isDisplaying());
    Ref<ui::Window> window = mappings->dataSourceMappingsWindow;
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    EXPECT_EQ(item->state(), ui::ControlState::On);
    item->performAction();
    EXPECT_FALSE(mappings->isDisplaying());
    EXPECT_EQ(item->state(), ui::ControlState::Off);

    item->performAction();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible(); }, 10));
    EXPECT_EQ(item->state(), ui::ControlState::On);
    window->close();
    EXPECT_FALSE(mappings->isDisplaying());
    EXPECT_EQ(item->state(), ui::ControlState::Off);
}
