// Project files from the menus on a real X server, from a fresh home folder: the
// starting-point window's "New Project" gives the new project's layer and plug-ins; two
// test-pattern layers join; File > Save As (through its panel) titles the project in the
// workspace inspector; File > New empties it again; File > Open Recent brings the layers and
// the title back, so do File > Revert and File > Open...; the starting-point window lists the
// project; Preferences > Project Files turns the first-preset trigger off; File > Open Demo opens
// the shipped demo untitled. A composition effect on the main output comes back with the project.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/preferences/J5ProjFilesPrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"

namespace {
std::vector<std::string> rows(ProjLayers& list) {
    list.reloadOutline();
    std::vector<std::string> out;
    const Ref<KXNSOutlineView>& outline = list.outlineView();
    for (long row = 0; row < outline->numberOfRows(); ++row)
        out.push_back(list.objectValueForTableColumnByItem(outline.get(), nullptr, outline->itemAtRow(row)).toString());
    return out;
}

std::string shownTitle() {
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(WorkspaceInspector::mainInstance()->objectView());
    return pane && pane->rightJustifiedString() ? pane->rightJustifiedString()->string() : std::string();
}

Ref<ui::MenuItem> item(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}

}  // namespace

TEST(ProjectFilesXvfbTest, SaveAsNewAndOpenRecentFromTheFileMenu) {
    shell::installProjectProviders();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project

    // A fresh home shows the starting-point window; its "New Project" button starts a project.
    ASSERT_TRUE(app->runUntil([&] { return c->startingPointWindow() != nullptr; }, 10));
    Ref<StartingPointWindow> start = c->startingPointWindow();
    std::function<Ref<ui::Button>(const Ref<ui::View>&)> newButton = [&](const Ref<ui::View>& v) -> Ref<ui::Button> {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->title() == "New Project") return b;
        for (const auto& sub : v->subviews())
            if (Ref<ui::Button> b = newButton(sub)) return b;
        return nullptr;
    };
    Ref<ui::Button> startNew = newButton(start->contentView());
    ASSERT_TRUE(startNew && startNew->isEnabled());
    Ref<ProjLayers> list = WorkspaceInspector::mainInstance()->projLayers();
    ASSERT_TRUE(list);
    ASSERT_TRUE(app->runUntil([&] { return start->isVisible() && start->isExposed(); }, 10));
    startNew->performClick();
    EXPECT_FALSE(start->isVisible());
    ASSERT_TRUE(app->runUntil([&] { return rows(*list).size() == 2; }, 10));
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"Canvas/Main Output", "Layer 1"}));
    EXPECT_EQ(ProjPlugins::singleton()->pluginArray()->lockCount(), 2u) << "a clock and a media bin";
    EXPECT_EQ(shownTitle(), "<Unsaved Project>");

    for (const char* title : {"New", "Open...", "Save", "Save As...", "Revert"})
        EXPECT_TRUE(item(*c, "File", title) && item(*c, "File", title)->isEnabled()) << title;
    Ref<ui::MenuItem> pattern = item(*c, "Output", "New Test Pattern Layer");
    ASSERT_TRUE(pattern);
    pattern->performAction();
    pattern->performAction();
    const std::vector<std::string> saved = rows(*list);
    ASSERT_EQ(saved.size(), 4u);
    // A composition effect on the main output (nothing renders it here) is saved with its values.
    const Value composition =
        Value::dictionary({{"className", "QCFXObject"},
                           {"resourcePath", "/shows/Kaleido.qtz"},
                           {"uiBuilder", Value::dictionary({{"items", Value::dictionary({{"angle", 0.25}})}})}});
    Ref<VidFXObject> effect = VidFXChainManager::mainManager()->allocEffectFromSnap(composition);
    ASSERT_TRUE(effect);
    canvascontrol::masterEffects()->chain()->addObject(effect);
    auto masterComposition = [] {
        Ref<VidFXChain> chain = canvascontrol::masterEffects()->chain();
        return chain->count() == 1 ? chain->itemArray()->lockObjectAtIndex(0) : nullptr;
    };

    // File > Save As, answered through the save panel.
    const std::string folder = paths::temporaryFolder() + "/shows";
    std::filesystem::create_directories(folder);
    std::vector<std::string> panelTitles;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        panelTitles.push_back(panel.title());
        return std::vector<std::string>{folder + "/Opening Night"};
    });
    item(*c, "File", "Save As...")->performAction();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(panelTitles, std::vector<std::string>{"Save Project"});
    const std::string path = folder + "/Opening Night.jexo5";
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(app->runUntil([&] { return shownTitle() == "Opening Night"; }, 10)) << shownTitle();

    // File > New empties the workspace into a new project.
    item(*c, "File", "New")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return shownTitle() == "<Unsaved Project>"; }, 10)) << shownTitle();
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"Canvas/Main Output", "Layer 1"}));
    // Its media bin's first state pass, which may come after New marked it saved, is no edit.
    for (const Ref<KXPlugin>& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        if (auto bin = std::dynamic_pointer_cast<MediaBrowser>(plugin); bin && bin->triggerView())
            bin->triggerView()->updateAllReceiverStates();
    EXPECT_FALSE(ProjectFileManager::mainInstance()->hasUnsavedChanges()) << "the new project counts as changed";

    // File > Open Recent lists the project and opens it.
    Ref<ui::MenuItem> recent = item(*c, "File", "Open Recent");
    ASSERT_TRUE(recent && recent->submenu());
    ASSERT_TRUE(app->runUntil([&] { return recent->submenu()->itemWithTitle("Opening Night") != nullptr; }, 10));
    recent->submenu()->itemWithTitle("Opening Night")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return shownTitle() == "Opening Night"; }, 10)) << shownTitle();
    EXPECT_EQ(rows(*list), saved);
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastProjectFile"), path);
    ASSERT_TRUE(masterComposition());
    EXPECT_EQ(masterComposition()->className(), "QCFXObject");
    EXPECT_EQ(masterComposition()->createSnapshot()["uiBuilder"], composition["uiBuilder"]);

    // File > Revert drops what changed since; File > Open... opens through its panel.
    pattern->performAction();
    ASSERT_EQ(rows(*list).size(), saved.size() + 1);
    setAlertTestAnswer(kAlertOtherReturn);  // "Don't Save" to the changes question
    item(*c, "File", "Revert")->performAction();
    setAlertTestAnswer(kAlertDefaultReturn);
    EXPECT_EQ(rows(*list), saved);
    item(*c, "File", "New")->performAction();
    ASSERT_EQ(rows(*list).size(), 2u);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        panelTitles.push_back(panel.title());
        return std::vector<std::string>{path};
    });
    item(*c, "File", "Open...")->performAction();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(panelTitles.back(), "Open Project");
    EXPECT_EQ(rows(*list), saved);
    EXPECT_EQ(shownTitle(), "Opening Night");

    // The starting-point window of the next launch lists it too.
    start = StartingPointWindow::openStartingPointWindow();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->recentProjects()->itemTitles(), (std::vector<std::string>{"-", "Opening Night"}));
    start->close();

    // Preferences > Project Files: the check box turns the first-preset trigger off.
    item(*c, "JEXO5", "Preferences...")->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    ASSERT_TRUE(prefs && prefs->window());
    ASSERT_TRUE(app->runUntil([&] { return prefs->window()->isVisible(); }, 10));
    constexpr long kProjectFiles = 8;
    prefs->displayPrefsForIndex(kProjectFiles);
    auto pane = std::dynamic_pointer_cast<J5ProjFilesPrefsController>(prefs->paneForIndex(kProjectFiles));
    ASSERT_TRUE(pane && pane->triggerPresetOnProjectOpen);
    EXPECT_EQ(pane->triggerPresetOnProjectOpen->state(), ui::ControlState::On);
    ASSERT_TRUE(app->runUntil([&] { return pane->triggerPresetOnProjectOpen->window() != nullptr; }, 10));
    pane->triggerPresetOnProjectOpen->performClick();
    EXPECT_EQ(UserDefaults::standard().integerForKey("triggerPresetOnOpen"), 0);
    // Another click turns it on again, as a later case finds it.
    pane->triggerPresetOnProjectOpen->performClick();
    EXPECT_EQ(UserDefaults::standard().integerForKey("triggerPresetOnOpen"), 1);
    prefs->window()->orderOut();

    clearAlertTestAnswer();
    c->tearDown();
}

// File > Open Demo opens the demo project shipped with the application as a new, untitled
// project: its layers, plug-ins and presets come, Save asks for a path, and the recent list and
// "lastProjectFile" stay as they were.
TEST(ProjectFilesXvfbTest, OpenDemoOpensTheShippedDemoUntitled) {
    shell::installProjectProviders();
    ASSERT_TRUE(std::filesystem::is_regular_file(AppController::demoProjectPath())) << AppController::demoProjectPath();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    UserDefaults::standard().removeObjectForKey(ProjectFileManager::kTriggerPresetOnOpenKey);  // on, as at first
    const Value recentBefore = UserDefaults::standard().objectForKey("RecentProjectsArray");
    const std::string lastBefore = UserDefaults::standard().stringForKey("lastProjectFile");

    Ref<ui::MenuItem> demo = item(*c, "File", "Open Demo");
    ASSERT_TRUE(demo && demo->isEnabled());
    demo->performAction();
    Ref<ProjLayers> list = WorkspaceInspector::mainInstance()->projLayers();
    // Opening recalls its preset: its three layers.
    const std::vector<std::string> first{"Canvas/Main Output", "Layer 1", "Layer 2", "Layer 3"};
    ASSERT_TRUE(app->runUntil([&] { return rows(*list) == first; }, 10)) << [&] {
        std::string shown;
        for (const std::string& r : rows(*list)) shown += r + "; ";
        return shown;
    }();
    EXPECT_EQ(ProjPlugins::singleton()->pluginArray()->lockCount(), 3u) << "a clock, an LFO and a media bin";
    Ref<ProjPresets> presets = WorkspaceInspector::mainInstance()->projPresets();
    ASSERT_TRUE(presets);
    EXPECT_TRUE(presets->findPresetWithName("Preset 1"));
    EXPECT_TRUE(app->runUntil([&] { return presets->lastPresetName() == "Preset 1"; }, 10));
    EXPECT_EQ(shownTitle(), "<Unsaved Project>");
    EXPECT_EQ(UserDefaults::standard().objectForKey("RecentProjectsArray"), recentBefore);
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastProjectFile"), lastBefore);

    // Save asks where to put it; the shipped file stays untouched.
    const auto shipped = std::filesystem::last_write_time(AppController::demoProjectPath());
    std::vector<std::string> panelTitles;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        panelTitles.push_back(panel.title());
        return std::vector<std::string>{};
    });
    item(*c, "File", "Save")->performAction();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(panelTitles, std::vector<std::string>{"Save Project"});
    EXPECT_EQ(std::filesystem::last_write_time(AppController::demoProjectPath()), shipped);
    clearAlertTestAnswer();
    c->tearDown();
}
