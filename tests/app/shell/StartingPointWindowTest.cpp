// The starting-point window: shown at launch while "showStartingPointWindow" is 1 (stored when
// missing), skipped for a queued file, and its buttons.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/outputs/setup/ProjCanvas.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {
// Opens the starting-point window directly or through AppController's delayed launch, with the
// ShellProviders hooks replaced by fakes. The fakes write into one shared Calls, which install()
// clears, so a case can tell which way to a project was taken. Whether the window appears depends
// on a stored default, which the fixture removes before and after each case. Hooks and defaults
// outlive a case, so what the fixture does not put back the case has to.
struct Calls {
    int newProjects = 0;
    std::vector<std::string> opened;
};
// The fakes, counting from none.
Calls& install(std::vector<std::string> recent = {}) {
    // Static, because the installed functions go on using it after install() has returned.
    static Calls calls;
    calls = Calls{};
    ShellProviders::newProject.install([] { ++calls.newProjects; });
    ShellProviders::openProject.install([](const std::string& path) {
        calls.opened.push_back(path);
        return true;
    });
    // The list is copied into the function, since the parameter ends with this call.
    ShellProviders::recentProjects.install([recent] { return recent; });
    return calls;
}

// Each case starts as a user who never turned the window off, and its providers go with it.
class StartingPointWindowTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::standard().removeObjectForKey("showStartingPointWindow"); }
    void TearDown() override {
        UserDefaults::standard().removeObjectForKey("showStartingPointWindow");
        // These two hooks have the same type and can share a loop; the other two have signatures
        // of their own.
        for (auto* hook : {&ShellProviders::newProject, &ShellProviders::openProjectPanel}) hook->reset();
        ShellProviders::openProject.reset();
        ShellProviders::recentProjects.reset();
    }
};
}  // namespace

TEST_F(StartingPointWindowTest, ShownWhenTheKeyIsMissingAndSkippedOnceTurnedOff) {
    Calls& calls = install();
    UserDefaults& d = UserDefaults::standard();
    d.setObject("lastProjectFile", Value("/shows/Opening Night.jexo5"));
    Ref<StartingPointWindow> w = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(w);
    // Opening the window with the key absent stores 1, so the setting is there from then on.
    EXPECT_EQ(d.integerForKey("showStartingPointWindow"), 1);
    EXPECT_EQ(d.integerForKey("triggerPresetOnOpen"), 1);
    EXPECT_EQ(w->triggerPresetOnOpenButton()->state(), ui::ControlState::On);
    // The field shows the file's name without its folder and extension.
    EXPECT_EQ(w->lastProjectField()->stringValue(), "Opening Night");
    ASSERT_GE(w->recentProjects()->numberOfItems(), 1);
    // The list starts with a "-" entry, so recent projects begin at index 1.
    EXPECT_EQ(w->recentProjects()->itemAtIndex(0)->title(), "-");
    w->startingPointDontShowThisWindowAgain();
    EXPECT_EQ(d.integerForKey("showStartingPointWindow"), 0);
    EXPECT_FALSE(w->isVisible());
    // With the setting at 0 no window is made and null comes back.
    EXPECT_FALSE(StartingPointWindow::openStartingPointWindow());
    EXPECT_EQ(calls.newProjects, 1);  // the launch went straight to an empty project
}

TEST_F(StartingPointWindowTest, RecentItemsOpenOnlyExistingFilesAfterClosing) {
    const std::string there = paths::temporaryFolder() + "/there.jexo5";
    std::ofstream(there) << "x";
    Calls& calls = install({"/gone/away.jexo5", there});
    Ref<StartingPointWindow> w = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(w);
    // A file that is gone is still listed; its absence matters only when it is chosen.
    ASSERT_EQ(w->recentProjects()->itemTitles(), (std::vector<std::string>{"-", "away", "there"}));
    w->startingPointRecentItem("/gone/away.jexo5");
    // The file does not exist, so the window stays up for another choice.
    EXPECT_TRUE(w->isVisible());
    w->recentProjects()->itemAtIndex(2)->performAction();
    EXPECT_FALSE(w->isVisible());
    // The window closes first and the project opens later from the run loop, so the case runs the
    // loop for up to 2 seconds.
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return !calls.opened.empty(); }, 2));
    EXPECT_EQ(calls.opened, std::vector<std::string>{there});
}

TEST_F(StartingPointWindowTest, RecentTitlesNameTheFolderWhereProjectsShareAName) {
    const std::string home = paths::homeFolder();
    // A title is the file name without folder and extension. Only titles that occur more than once
    // get their folder added, so "Other" stays short beside two "Show" entries. Names that differ
    // only in the extension clash as well, as the last row shows.
    struct Case {
        std::vector<std::string> paths, titles;
    } cases[] = {
        {{}, {}},
        {{"/a/Show.jexo5", "/b/Other.jexo5"}, {"Show", "Other"}},
        {{home + "/Tours/Show.jexo5", "/b/Other.jexo5", "/c/d/Show.jexo5"},
         {"Show \u2014 ~/Tours", "Other", "Show \u2014 /c/d"}},
        {{"/a/Show.jexo5", "/b/Show.jexo", "/c/Show"}, {"Show \u2014 /a", "Show \u2014 /b", "Show \u2014 /c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(StartingPointWindow::recentProjectTitles(c.paths), c.titles);

    // The window's list shows the same titles.
    const std::string folder = paths::temporaryFolder();
    // The files need not exist, since only their titles are looked at.
    install({folder + "/x/Show.jexo5", folder + "/y/Show.jexo5"});
    UserDefaults::standard().setObject("showStartingPointWindow", Value(1));
    Ref<StartingPointWindow> w = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(w);
    const std::vector<std::string> titles = w->recentProjects()->itemTitles();
    ASSERT_EQ(titles.size(), 3u);
    // Index 1 is the first project, after the "-" entry. The folder goes through the same
    // abbreviation as in the window, so the check holds wherever the temporary folder lies.
    EXPECT_EQ(titles[1], "Show \u2014 " + paths::abbreviateWithTilde(folder + "/x"));
    w->closeStartingPointWindow();
}

TEST_F(StartingPointWindowTest, DelayedLaunchShowsItOnlyWithoutAQueuedFile) {
    install();
    const std::string project = paths::temporaryFolder() + "/queued.jexo5";
    std::ofstream(project) << "x";
    Ref<AppController> d = AppController::init();
    // The file has to be queued before the delayed launch, which then opens no window.
    d->applicationOpenFile(project);
    d->delayedLaunch();
    EXPECT_FALSE(d->startingPointWindow());
    EXPECT_EQ(UserDefaults::standard().integerForKey("showStartingPointWindow"), 1);  // as when it was absent
    d->tearDown();
    // A second controller has no queued file, so the same launch now shows the window.
    Ref<AppController> c = AppController::init();
    c->delayedLaunch();
    ASSERT_TRUE(c->startingPointWindow());
    EXPECT_TRUE(c->startingPointWindow()->isVisible());
    c->tearDown();
}

TEST_F(StartingPointWindowTest, ProjectsFromTheMenusCloseItAndSelectTheSavedOutputTab) {
    Calls& calls = install();
    const int newProjects = calls.newProjects;
    calls.opened.clear();
    int panels = 0;
    ShellProviders::openProjectPanel.install([&] { ++panels; });
    // Answers an alert that comes up on the way, so the case does not wait for a user.
    setAlertTestAnswer(kAlertDefaultReturn);
    const std::string project = paths::temporaryFolder() + "/from-the-menu.jexo5";
    std::ofstream(project) << "x";
    UserDefaults& d = UserDefaults::standard();
    // A saved tab with a visible effect: once it is selected, showsWindowedOutput() turns true.
    d.setObject(ProjCanvas::kSelectedFullscreenTabKey, int64_t(ProjCanvas::kWindowedTab));
    // Three ways to a project that do not go through the window's own buttons.
    const std::pair<const char*, std::function<void(AppController&)>> uses[] = {
        {"New", [](AppController& c) { c.newUsed(nullptr); }},
        {"Open...", [](AppController& c) { c.openUsed(nullptr); }},
        {"a recent project", [&](AppController& c) { c.applicationOpenFile(project); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        Ref<ProjCanvas> outputs = ProjCanvas::mainInstance();
        Ref<AppController> c = AppController::init();
        c->delayedLaunch();
        ASSERT_TRUE(c->startingPointWindow() && c->startingPointWindow()->isVisible());
        EXPECT_FALSE(outputs->showsWindowedOutput());  // the launch tab waits for the window
        use(*c);
        EXPECT_FALSE(c->startingPointWindow()->isVisible());
        // Closing the window is what lets the saved tab be selected, whichever way the project
        // came.
        EXPECT_TRUE(outputs->showsWindowedOutput());
        c->tearDown();
    }
    // Over the three rounds each provider was called once, so no way to a project sets off
    // another.
    EXPECT_EQ(calls.newProjects, newProjects + 1);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(calls.opened, std::vector<std::string>{project});
    // The fixture does not clear this key or the alert answer, so the case does.
    d.removeObjectForKey(ProjCanvas::kSelectedFullscreenTabKey);
    clearAlertTestAnswer();
}
