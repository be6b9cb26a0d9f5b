// Every way to quit on a real X server (the application menu's "Quit JEXO5", Ctrl+Q in the main
// window and closing the main window) asks the one question; it tells when the project has
// changes since its last save and offers to save them; installation mode quits without asking.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
Ref<ui::MenuItem> findItem(const ui::Menu& menu, const std::string& title) {
    for (const Ref<ui::MenuItem>& i : menu.items()) {
        if (i->title() == title) return i;
        if (i->submenu())
            if (Ref<ui::MenuItem> found = findItem(*i->submenu(), title)) return found;
    }
    return nullptr;
}

constexpr const char* kPlainQuestion = "Are you sure you want to quit?";
constexpr const char* kChangesQuestion = "The project has changes since it was last saved.";
}  // namespace

TEST(QuitXvfbTest, EveryQuitRouteAsksTheOneQuestion) {
    shell::installProjectProviders();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> main = c->mainWindow();
    ASSERT_TRUE(main && app->runUntil([&] { return main->isVisible(); }, 10));
    Ref<ui::MenuItem> quit = findItem(*c->menu(), "Quit JEXO5");
    ASSERT_TRUE(quit);
    // The launch's last steps run on later turns of the event loop; the project starts after them.
    ASSERT_TRUE(app->runUntil([&] { return c->launched() && c->finishedLaunching(); }, 20));
    app->processEvents(0.1);
    ShellProviders::newProject();

    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"the menu", [&] { quit->performAction(); }},
        {"Ctrl+Q", [&] { main->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 12, "q", ui::kCommandKeyMask)); }},
        {"closing the main window", [&] { main->performClose(); }},
    };
    // Each route asks; "Nope" keeps the application and its main window.
    setAlertTestAnswer(kAlertDefaultReturn);
    for (const auto& [name, route] : routes) {
        logging::Capture log;
        route();
        app->processEvents(0.05);
        // One question, whichever form: a window laying out after the new project may count as
        // a change on a loaded machine.
        EXPECT_EQ(log.count(kPlainQuestion) + log.count(kChangesQuestion), 1u) << name;
        EXPECT_TRUE(main->isVisible()) << name;
    }

    // A layer made in the Layers tab is a change: the question says so, and Cancel keeps on.
    ASSERT_TRUE(shellxvfb::newLayerFromTheLayersTab(*app, *c));
    setAlertTestAnswer(kAlertAlternateReturn);
    for (const auto& [name, route] : routes) {
        logging::Capture log;
        route();
        app->processEvents(0.05);
        EXPECT_EQ(log.count(kChangesQuestion), 1u) << name;
        EXPECT_TRUE(log.contains("[Save|Cancel|Don't Save]")) << name;
        EXPECT_TRUE(main->isVisible()) << name;
    }

    // Save saves through its panel and lets the quit go on; a cancelled panel does not.
    setAlertTestAnswer(kAlertDefaultReturn);
    ui::SavePanel::setTestHandler([](const ui::SavePanel&) { return std::vector<std::string>{}; });
    EXPECT_FALSE(c->applicationShouldTerminate()) << "the save panel was cancelled";
    const std::string path = ::testing::TempDir() + "/quit-" + std::to_string(getpid()) + ".jexo5";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    EXPECT_TRUE(c->applicationShouldTerminate());
    ui::SavePanel::setTestHandler({});
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(ShellProviders::projectHasUnsavedChanges());

    // Installation mode: no question at all.
    UserDefaults::standard().setObject("installationMode", Value(true));
    {
        logging::Capture log;
        EXPECT_TRUE(c->applicationShouldTerminate());
        EXPECT_FALSE(log.contains("alert"));
    }
    UserDefaults::standard().removeObjectForKey("installationMode");
    clearAlertTestAnswer();
    std::filesystem::remove(path);
    c->tearDown();
}
