// Every way to quit on a real X server (the application menu's "Quit JEXO5", Ctrl+Q in the main
// window and closing the main window) asks the one question; it tells when the project has
// changes since its last save and offers to save them; installation mode quits without asking.
// Every other way to close the open project (New, Open..., Open Recent, Open Demo, Revert, a
// project dropped or named to the running application) asks the same about unsaved changes, and
// a value an LFO keeps moving is no change.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/application/HomeInstance.h"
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
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/SpawnSelf.h"

namespace {
constexpr const char* kHandOffHome = "QUIT_XVFB_HAND_OFF_HOME";
constexpr const char* kHandOffFile = "QUIT_XVFB_HAND_OFF_FILE";
// Another launch on the home: hands the file to the home's running application and ends.
[[maybe_unused]] const int handOffChild = [] {
    const char* home = std::getenv(kHandOffHome);
    const char* file = std::getenv(kHandOffFile);
    if (!home || !file) return 0;
    _exit(homeinstance::handOff(home, {file}) == homeinstance::HandOff::Handed ? 0 : 1);
}();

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
constexpr const char* kCloseQuestion = "This will close the current project.";

size_t layerCount() { return Canvas::mainCanvas()->layerArray()->count(); }

Ref<SliderUIObject> lfoDrivenSlider() {
    for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy()) {
        Ref<SliderUIObject> opacity = l->compController() ? l->compController()->alphaSlider() : nullptr;
        if (opacity && opacity->receiverArray()->lockCount() > 0) return opacity;
    }
    return nullptr;
}

// The demo has loaded: its layers play movies whose rate is known, and its media pages' clips
// are described (what loading fills in is no edit either, but a save before it would miss it).
bool demoLoaded() {
    const std::vector<Ref<Layer>> layers = Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy();
    if (layers.empty()) return false;
    for (const Ref<Layer>& l : layers) {
        auto player = std::dynamic_pointer_cast<FilePlayer>(l->srcController()->filePlayer());
        if (!player || !player->currentFile() || player->playerFPS() <= 1) return false;
    }
    size_t media = 0, described = 0;
    const std::function<void(const Value&)> count = [&](const Value& v) {
        if (v.isArray())
            for (const Value& e : v.asArray()) count(e);
        if (!v.isDictionary()) return;
        if (v.has("mediaSnap")) {
            ++media;
            described += v["mediaSnap"].has("description");
        }
        for (const auto& [key, value] : v.asDictionary()) count(value);
    };
    for (const ProjectSection& section : ProjectFileManager::sections())
        if (section.key == "_projPages" && section.snapshot) count(section.snapshot());
    if (media == 0 || described < media) return false;
    return true;
}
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

// The demo's LFO keeps moving a layer's opacity slider. Saved with Ctrl+S, the project has no
// changes, and each route asks only its own question (or none); after a layer made in the Layers
// tab each asks about the changes, Cancel keeping the project, Save saving it first and Don't
// Save dropping them.
TEST(QuitXvfbTest, EveryRouteThatClosesTheProjectAsksAboutItsChanges) {
    shell::installProjectProviders();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> main = c->mainWindow();
    ASSERT_TRUE(main && app->runUntil([&] { return main->isVisible(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return c->launched() && c->finishedLaunching(); }, 20));
    app->processEvents(0.1);
    ShellProviders::newProject();

    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the new, unchanged project
    shellxvfb::fileMenuItem(*c, "Open Demo")->performAction();
    Ref<SliderUIObject> driven;
    ASSERT_TRUE(app->runUntil([&] { return bool(driven = lfoDrivenSlider()); }, 20)) << "the demo has no LFO";
    ASSERT_TRUE(app->runUntil(demoLoaded, 30)) << "the demo did not load";
    // As another launch hands it over: absolute and normal.
    const std::string path =
        std::filesystem::path(::testing::TempDir() + "/routes-" + std::to_string(getpid()) + ".jexo5")
            .lexically_normal()
            .string();
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", path);
    ASSERT_TRUE(std::filesystem::exists(path));
    const size_t savedLayers = layerCount();

    // Ctrl+S in the main window, then the LFO moves the slider on.
    {
        logging::Capture log;
        main->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 1, "s", ui::kCommandKeyMask));
        app->processEvents(0.05);
        EXPECT_TRUE(log.contains("successfully wrote project to disk"));
    }
    const double atSave = driven->value();
    ASSERT_TRUE(app->runUntil([&] { return std::abs(driven->value() - atSave) > 0.01; }, 20))
        << "the LFO does not move the slider";
    EXPECT_FALSE(ShellProviders::projectHasUnsavedChanges()) << "a value the LFO moved counts as a change";

    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    // The home's socket as the launch serves it; another process on the home hands the project.
    const std::string home = ::testing::TempDir() + "/home-" + std::to_string(getpid());
    std::unique_ptr<homeinstance::Owner> owner = homeinstance::Owner::acquire(home);
    std::atomic<int> handed{0};
    ASSERT_TRUE(owner && owner->serve([&](std::vector<std::string> paths) {
        shell::receiveHandedFiles(std::move(paths));
        ++handed;
    }));
    const auto handOff = [&] {
        const int before = handed;
        const int status =
            testenv::spawnSelf({std::string(kHandOffHome) + "=" + home, std::string(kHandOffFile) + "=" + path});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other launch handed nothing";
        EXPECT_TRUE(app->runUntil([&] { return handed > before; }, 20));
    };
    struct Route {
        const char* name;
        std::function<void()> take;
        const char* ownQuestion;  // asked with nothing unsaved, or null
    };
    const std::vector<Route> routes = {
        {"New", [&] { shellxvfb::fileMenuItem(*c, "New")->performAction(); }, kCloseQuestion},
        {"Open...", [&] { shellxvfb::fileMenuItem(*c, "Open...")->performAction(); }, kCloseQuestion},
        {"Open Recent", [&] { shellxvfb::openTheFirstRecentProject(*c, std::filesystem::path(path).stem()); }, nullptr},
        {"Open Demo", [&] { shellxvfb::fileMenuItem(*c, "Open Demo")->performAction(); }, kCloseQuestion},
        {"Revert", [&] { shellxvfb::fileMenuItem(*c, "Revert")->performAction(); }, nullptr},
        {"a project dropped on the main window", [&] { c->mainWindow()->openDroppedFiles({path}); }, nullptr},
        {"a project named to the application", [&] { c->applicationOpenFile(path); }, nullptr},
        {"a project another launch on the home handed over", handOff, nullptr},
    };
    // Nothing unsaved: the route's own question; "No" to it keeps the project.
    setAlertTestAnswer(kAlertAlternateReturn);
    for (const Route& r : routes) {
        logging::Capture log;
        r.take();
        app->processEvents(0.05);
        EXPECT_EQ(log.count(kChangesQuestion), 0u) << r.name;
        EXPECT_EQ(log.count(kCloseQuestion), r.ownQuestion ? 1u : 0u) << r.name;
        EXPECT_EQ(ProjectFileManager::mainInstance()->pathToOpenProject(), path) << r.name;
        ASSERT_TRUE(app->runUntil([&] { return bool(driven = lfoDrivenSlider()); }, 20)) << r.name;
        EXPECT_FALSE(ShellProviders::projectHasUnsavedChanges()) << r.name;
    }

    // An edit in a window: every route asks about it, and Cancel keeps it.
    ASSERT_TRUE(shellxvfb::newLayerFromTheLayersTab(*app, *c));
    ASSERT_TRUE(ShellProviders::projectHasUnsavedChanges());
    for (const Route& r : routes) {
        logging::Capture log;
        r.take();
        app->processEvents(0.05);
        EXPECT_EQ(log.count(kChangesQuestion), 1u) << r.name;
        EXPECT_TRUE(log.contains("[Save|Cancel|Don't Save]")) << r.name;
        EXPECT_EQ(log.count(kCloseQuestion), 0u) << r.name;
        EXPECT_EQ(layerCount(), savedLayers + 1) << r.name << " dropped the change";
        EXPECT_TRUE(ShellProviders::projectHasUnsavedChanges()) << r.name;
    }

    // Don't Save: Revert drops the change.
    setAlertTestAnswer(kAlertOtherReturn);
    shellxvfb::fileMenuItem(*c, "Revert")->performAction();
    EXPECT_TRUE(app->runUntil([&] { return layerCount() == savedLayers; }, 20));
    EXPECT_FALSE(ShellProviders::projectHasUnsavedChanges());

    // Save: the change is written before New empties the project.
    c->workspaceWindow()->orderOut();  // Windows > Workspace Inspector opens it again
    ASSERT_TRUE(shellxvfb::newLayerFromTheLayersTab(*app, *c));
    setAlertTestAnswer(kAlertDefaultReturn);
    shellxvfb::fileMenuItem(*c, "New")->performAction();
    EXPECT_EQ(ProjectFileManager::mainInstance()->pathToOpenProject(), "");
    ASSERT_TRUE(ShellProviders::openProject(path));
    EXPECT_EQ(layerCount(), savedLayers + 1) << "the change was not saved";

    ui::SavePanel::setTestHandler({});
    clearAlertTestAnswer();
    owner.reset();
    std::filesystem::remove(path);
    c->tearDown();
}
