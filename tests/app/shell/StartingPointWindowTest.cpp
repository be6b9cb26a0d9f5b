// The starting-point window: shown at launch while "showStartingPointWindow" is 1 (stored when
// missing), skipped for a queued file, and its buttons.

#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {
struct Calls {
    int newProjects = 0;
    std::vector<std::string> opened;
};
Calls& install(std::vector<std::string> recent = {}) {
    static Calls calls;
    ShellProviders::newProject.install([] { ++calls.newProjects; });
    ShellProviders::openProject.install([](const std::string& path) {
        calls.opened.push_back(path);
        return true;
    });
    ShellProviders::recentProjects.install([recent] { return recent; });
    return calls;
}
}  // namespace

TEST(StartingPointWindowTest, ShownWhenTheKeyIsMissingAndSkippedOnceTurnedOff) {
    Calls& calls = install();
    UserDefaults& d = UserDefaults::standard();
    d.setObject("lastProjectFile", Value("/shows/Opening Night.jexo5"));
    Ref<StartingPointWindow> w = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(d.integerForKey("showStartingPointWindow"), 1);
    EXPECT_EQ(d.integerForKey("triggerPresetOnOpen"), 1);
    EXPECT_EQ(w->triggerPresetOnOpenButton()->state(), ui::ControlState::On);
    EXPECT_EQ(w->lastProjectField()->stringValue(), "Opening Night");
    ASSERT_GE(w->recentProjects()->numberOfItems(), 1);
    EXPECT_EQ(w->recentProjects()->itemAtIndex(0)->title(), "-");
    w->startingPointDontShowThisWindowAgain();
    EXPECT_EQ(d.integerForKey("showStartingPointWindow"), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(StartingPointWindow::openStartingPointWindow());
    EXPECT_EQ(calls.newProjects, 1);  // the launch went straight to an empty project
}

TEST(StartingPointWindowTest, RecentItemsOpenOnlyExistingFilesAfterClosing) {
    const std::string there = paths::temporaryFolder() + "/there.jexo5";
    std::ofstream(there) << "x";
    Calls& calls = install({"/gone/away.jexo5", there});
    Ref<StartingPointWindow> w = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->recentProjects()->itemTitles(), (std::vector<std::string>{"-", "away", "there"}));
    w->startingPointRecentItem("/gone/away.jexo5");
    EXPECT_TRUE(w->isVisible());
    w->recentProjects()->itemAtIndex(2)->performAction();
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return !calls.opened.empty(); }, 2));
    EXPECT_EQ(calls.opened, std::vector<std::string>{there});
}

TEST(StartingPointWindowTest, DelayedLaunchShowsItOnlyWithoutAQueuedFile) {
    install();
    const std::string project = paths::temporaryFolder() + "/queued.jexo5";
    std::ofstream(project) << "x";
    Ref<AppController> d = AppController::init();
    d->applicationOpenFile(project);
    d->delayedLaunch();
    EXPECT_FALSE(d->startingPointWindow());
    EXPECT_EQ(UserDefaults::standard().integerForKey("showStartingPointWindow"), 1);  // as when it was absent
    d->tearDown();
    Ref<AppController> c = AppController::init();
    c->delayedLaunch();
    ASSERT_TRUE(c->startingPointWindow());
    EXPECT_TRUE(c->startingPointWindow()->isVisible());
    c->tearDown();
}
