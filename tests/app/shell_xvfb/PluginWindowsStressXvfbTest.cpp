// Plug-in windows opened and closed in bursts on a real X server while the display links draw
// the canvas and the windows' GL views: every round opens 30 media bins from File > New Media
// Bin and deletes them again. No GL context may be bound on two threads at once (EGL refuses
// that bind, and the engine logs the refusal), no toolkit control may be touched off the main
// thread (the test main's check fails the test), and every window goes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/shell/startup/AppController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

// The hundred rounds in five bursts, a case each, so that the program's shards stay short.
constexpr int kBursts = 5;
class PluginWindowsStressXvfbTest : public ::testing::TestWithParam<int> {};

TEST_P(PluginWindowsStressXvfbTest, ThirtyWindowsOpenAndCloseAHundredTimesWhileTheDisplayLinksDraw) {
    int all = 100;
    if (const char* v = std::getenv("JEXO_STRESS_ROUNDS")) all = std::max(1, std::atoi(v));
    const int rounds = (all + kBursts - 1) / kBursts;
    constexpr size_t kWindows = 30;
    logging::Capture log;
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto binWindows = [] {
        size_t n = 0;
        for (const auto& w : DragTabWindow::openWindows())
            if (std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()) && w->isVisible()) ++n;
        return n;
    };
    testenv::keepStepping(std::chrono::seconds(60), "plug-in windows opened and closed", [&](const auto& step) {
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < kWindows; ++i) ASSERT_TRUE(shellxvfb::newMediaBinFromTheFileMenu(*app, *c));
            ASSERT_TRUE(app->runUntil([&] { return binWindows() == kWindows; }, 30)) << "round " << round;
            app->processEvents(0.02);  // the display links draw the open windows
            ProjPlugins::singleton()->deleteAllPlugins();
            ASSERT_TRUE(app->runUntil([&] { return binWindows() == 0; }, 30)) << "round " << round;
            step();
        }
    });
    EXPECT_EQ(log.count("could not make GL context"), 0u) << "a context bound on two threads at once";
    EXPECT_EQ(log.count("touched off the main thread"), 0u);
    EXPECT_TRUE(MediaBrowser::mediaBrowsersNamesArray().empty());
    c->tearDown();
}

INSTANTIATE_TEST_SUITE_P(Bursts, PluginWindowsStressXvfbTest, ::testing::Range(0, kBursts));
