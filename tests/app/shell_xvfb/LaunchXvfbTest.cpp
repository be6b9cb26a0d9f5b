// The application's launch on a real X server: the main window is mapped before the canvas and
// the other services exist, and everything the synchronous start-up brings up is there once the
// launch says it has run. The launch keeps the display awake until the quit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "tests/platform/hid/FakeScreenSaver.h"
#include "tests/platform/uitoolbox/XScreenshot.h"
#include "tests/support/Afresh.h"

namespace {
// Whether the X server shows a top-level window of that title larger than a point, polling the
// server alone (the application's event loop does not run meanwhile) until the deadline.
bool serverShowsWithinSeconds(const std::string& title, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::istringstream lines(xshot::stacking());
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("\"" + title + "\" ");
            if (at != std::string::npos && std::atoi(line.c_str() + at + title.size() + 3) > 1) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
}  // namespace

TEST(LaunchXvfbTest, MainWindowMapsBeforeTheServicesComeUp) {
    // The canvas is made once a process: after an earlier launch of this run, a fresh process
    // shows the first launch.
    if (RenderContext::current()) return testenv::expectPassesAfresh();
    shell::installProviders();
    UserDefaults::standard().setObject("mainWindow", Value(windowgeom::stringFromRect(gfx::Rect(100, 80, 900, 560))));
    Ref<AppController> c = AppController::launch({});
    ASSERT_TRUE(c && c->mainWindow());
    EXPECT_TRUE(c->mainWindow()->isVisible());
    // It maps in its stored place, which the rest of the launch leaves alone.
    const gfx::Rect placed = c->mainWindow()->frame();
    EXPECT_EQ(placed.size, (gfx::Size{900, 560}));
    EXPECT_FALSE(c->launched());
    EXPECT_FALSE(RenderContext::current()) << "the canvas was made before the main window mapped";
    EXPECT_FALSE(c->workspaceWindow());
    EXPECT_TRUE(serverShowsWithinSeconds("JEXO5", 30)) << "the main window's map did not reach the X server";
    EXPECT_TRUE(c->mainWindow()->menuBar()->titles().empty());

    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return c->launched(); }, 60)) << "the start-up never ran";
    EXPECT_TRUE(RenderContext::current());
    EXPECT_EQ(c->mainWindow()->frame(), placed);
    ASSERT_TRUE(c->workspaceWindow() && c->inspectorWindow());
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    EXPECT_TRUE(c->inspectorWindow()->isVisible());
    std::vector<std::string> titles;
    for (const MainMenuBarView::Title& t : c->mainWindow()->menuBar()->titles()) titles.push_back(t.title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Output"), titles.end());
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    Ref<ui::MenuItem> pattern = output->submenu()->itemWithTitle("New Test Pattern Layer");
    EXPECT_TRUE(pattern && pattern->isEnabled());
    // The delayed launch follows as before.
    EXPECT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 60));
    c->tearDown();
}

// The screen saver service on a session bus of the test's own, named to the application through
// the environment as a desktop session names it: the launch inhibits once, the ordered quit hands
// the service's cookie back, and the tear-down after it asks nothing more.
TEST(LaunchXvfbTest, TheLaunchKeepsTheDisplayAwakeUntilTheQuit) {
    if (RenderContext::current()) return testenv::expectPassesAfresh();
    fakebus::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << bus.failure();
    fakebus::FakeScreenSaver saver(bus.address());
    ASSERT_TRUE(saver.registered());
    fakebus::ScopedBusAddress session(bus.address());
    shell::installProviders();
    Ref<AppController> c = AppController::launch({});
    ASSERT_TRUE(c);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return c->launched(); }, 60)) << "the start-up never ran";
    ASSERT_TRUE(app->runUntil([&] { return saver.count("Inhibit") > 0; }, 30)) << "the launch asked nothing";
    EXPECT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 60));
    ASSERT_EQ(saver.count("Inhibit"), 1u);
    EXPECT_EQ(saver.calls()[0].strings, (std::vector<std::string>{"JEXO5", "JEXO is running."}));
    EXPECT_EQ(saver.count("UnInhibit"), 0u) << "released before the quit";

    c->quitWithoutAsking();
    std::vector<fakebus::FakeScreenSaver::Call> calls = saver.calls();
    ASSERT_EQ(calls.size(), 2u) << "the quit did not release the assertion";
    EXPECT_EQ(calls[1].method, "UnInhibit");
    EXPECT_EQ(calls[1].cookie, fakebus::FakeScreenSaver::kFirstCookie);
    c->tearDown();
    EXPECT_EQ(saver.calls().size(), 2u) << "the tear-down asked again";
}
