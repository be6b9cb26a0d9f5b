// File > Update Preset and Save As... and File > Open Recent on a real X server: the update
// stores the workspace into the current preset and saves the project under a new name; two
// projects of one name in two folders are told apart by their folders in Open Recent, a project
// deleted from disk leaves the menu as it opens, and the one left opens from it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/project/KXMasterPreset.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/canvas/Canvas.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SavePanel.h"

namespace {
Ref<ui::MenuItem> item(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}

// The first titles of a menu (an earlier test's projects may follow).
std::vector<std::string> titles(const ui::Menu& menu, size_t count) {
    std::vector<std::string> out;
    for (const Ref<ui::MenuItem>& i : menu.items())
        if (out.size() < count) out.push_back(i->title());
    return out;
}

// Saves through File > (title), the save panel answered with the path.
void saveThrough(AppController& c, const std::string& title, const std::string& path) {
    Ref<ui::MenuItem> save = item(c, "File", title);
    ASSERT_TRUE(save && save->isEnabled()) << title;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    save->performAction();
    ui::SavePanel::setTestHandler({});
}
}  // namespace

TEST(RecentProjectsXvfbTest, UpdatePresetAndSaveAsThenOpenRecentTellsFoldersApart) {
    shell::installProjectProviders();
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ShellProviders::newProject();  // what an earlier test left goes unasked
    setAlertTestAnswer(kAlertDefaultReturn);
    item(*c, "File", "New")->performAction();
    Ref<ProjPresets> presets = WorkspaceInspector::mainInstance()->projPresets();
    ASSERT_TRUE(presets);
    Ref<Canvas> canvas = Canvas::mainCanvas();
    const size_t layersAtStart = canvas->layerArray()->count();

    // Workspace > Create New Preset, a layer more, then File > Update Preset and Save As...
    Ref<ui::MenuItem> create = item(*c, "Workspace", "Create New Preset");
    ASSERT_TRUE(create && create->isEnabled());
    create->performAction();
    ASSERT_TRUE(app->runUntil([&] { return presets->presetArray()->lockCount() == 1; }, 10));
    Ref<KXMasterPreset> preset = presets->presetArray()->lockObjectAtIndex(0);
    item(*c, "Output", "New Test Pattern Layer")->performAction();
    ASSERT_EQ(canvas->layerArray()->count(), layersAtStart + 1);
    const std::string added = canvas->layerArray()->lockObjectAtIndex(0)->layerNameString();
    EXPECT_FALSE(KXMasterPreset::findLayerSnapNamed(added, preset->layersSnapDict()));
    const std::string first = paths::temporaryFolder() + "/spring", second = paths::temporaryFolder() + "/autumn";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    saveThrough(*c, "Update Preset and Save As...", first + "/Show");
    EXPECT_TRUE(std::filesystem::exists(first + "/Show.jexo5"));
    EXPECT_TRUE(KXMasterPreset::findLayerSnapNamed(added, preset->layersSnapDict()))
        << "the current preset holds the new layer";

    // The same name in another folder: Open Recent names both folders, newest first.
    saveThrough(*c, "Save As...", second + "/Show");
    ASSERT_TRUE(std::filesystem::exists(second + "/Show.jexo5"));
    Ref<ui::MenuItem> recent = item(*c, "File", "Open Recent");
    ASSERT_TRUE(recent && recent->submenu());
    const std::string inFirst = "Show \u2014 " + paths::abbreviateWithTilde(first),
                      inSecond = "Show \u2014 " + paths::abbreviateWithTilde(second);
    c->menuWillOpen(recent->submenu().get());
    EXPECT_EQ(titles(*recent->submenu(), 2), (std::vector<std::string>{inSecond, inFirst}));

    // Deleted from disk, a project leaves the menu as it opens; the other keeps its plain name.
    std::filesystem::remove(second + "/Show.jexo5");
    c->menuWillOpen(recent->submenu().get());
    EXPECT_EQ(titles(*recent->submenu(), 1), (std::vector<std::string>{"Show"}));
    EXPECT_FALSE(recent->submenu()->itemWithTitle(inSecond));
    item(*c, "File", "New")->performAction();
    ASSERT_EQ(canvas->layerArray()->count(), layersAtStart);
    recent->submenu()->itemWithTitle("Show")->performAction();
    EXPECT_TRUE(app->runUntil([&] { return canvas->layerArray()->count() == layersAtStart + 1; }, 10));
    EXPECT_TRUE(canvas->findLayerNamed(added));
    c->tearDown();
    // A later case's recent lists start without this one's project.
    std::filesystem::remove(first + "/Show.jexo5");
}
