// Project templates on a real X server: the workspace saved from File > Templates, the layers
// changed, the template applied from the same menu brings them back; the manager window renames
// a template in place and its minus button deletes it once the question is answered; an applied
// template makes Workspace > Update Preset ask before it overwrites the current preset.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/project/KXMasterPreset.h"
#include "app/project/ProjPresets.h"
#include "app/project/TemplateFileManager.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/AppController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace fs = std::filesystem;

using namespace shellxvfb;

namespace {
// Walks down one submenu per title: {"File", "Templates"} finds File in the main menu, then
// Templates in File's submenu, and returns the latter. The result is null as soon as a title is
// missing or an item on the way has no submenu, so callers can also use it to ask whether an entry
// exists.
Ref<ui::MenuItem> item(AppController& c, std::initializer_list<const char*> path) {
    Ref<ui::Menu> menu = c.menu();
    Ref<ui::MenuItem> found;
    for (const char* title : path) {
        found = menu ? menu->itemWithTitle(title) : nullptr;
        if (!found) return nullptr;
        menu = found->submenu();
    }
    return found;
}

// Names come in the order of the layer array, so comparing two results checks order and number as
// well as names. Without a current render context the list is empty.
std::vector<std::string> layerNames() {
    std::vector<std::string> names;
    if (Ref<RenderContext> canvas = RenderContext::current())
        for (const Ref<Layer>& layer : canvas->layerArray()->lockCreateArrayCopy())
            names.push_back(layer->layerNameString());
    return names;
}

// Reads the titles that follow the "Load Template:" heading in File > Templates. The flag is
// raised after the push, so the heading itself stays out: "Manage Templates...", "Load Template:",
// "Two Patterns" gives just "Two Patterns".
std::vector<std::string> templateTitles(AppController& c) {
    std::vector<std::string> titles;
    Ref<ui::MenuItem> templates = item(c, {"File", "Templates"});
    if (!templates || !templates->submenu()) return titles;
    bool after = false;
    for (const Ref<ui::MenuItem>& entry : templates->submenu()->items()) {
        if (after) titles.push_back(entry->title());
        after = after || entry->title() == "Load Template:";
    }
    return titles;
}
}  // namespace

TEST(TemplatesXvfbTest, SaveApplyRenameAndDeleteFromTheMenuAndTheManager) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(RenderContext::current());
    Ref<ui::MenuItem> pattern = item(*c, {"Output", "New Test Pattern Layer"});
    ASSERT_TRUE(pattern);
    pattern->performAction();
    pattern->performAction();
    // These two names are the reference the applied template has to bring back.
    const std::vector<std::string> saved = layerNames();
    ASSERT_EQ(saved.size(), 2u);

    // File > Templates > Save Workspace as Template... into the user's templates folder.
    const std::string folder = TemplateFileManager::userTemplatesFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/Two Patterns";
    // A file left by an earlier run would satisfy the wait for the template at once, without
    // anything having been saved.
    fs::remove(path);
    std::string offered;
    // The handler answers in place of the save dialog and notes the folder the panel was opened
    // on. It refers to locals, so it is taken out right after the action.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        offered = panel.directory();
        return std::vector<std::string>{path};
    });
    Ref<ui::MenuItem> save = item(*c, {"File", "Templates", "Save Workspace as Template..."});
    ASSERT_TRUE(save && save->isEnabled());
    save->performAction();
    ui::SavePanel::setTestHandler(nullptr);
    EXPECT_EQ(offered, folder);
    ASSERT_TRUE(app->runUntil([&] { return fs::exists(path); }, 10)) << "no template written";
    // The file and the menu are waited for separately, as the new title may show up some time
    // after the file is written.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto titles = templateTitles(*c);
            return std::find(titles.begin(), titles.end(), "Two Patterns") != titles.end();
        },
        10));

    // Another layer; the template's item brings the two back.
    pattern->performAction();
    // With a third layer present, getting back exactly the two saved names proves that the
    // template replaces the workspace and does not add to it.
    ASSERT_EQ(layerNames().size(), 3u);
    Ref<ui::MenuItem> apply = item(*c, {"File", "Templates", "Two Patterns"});
    ASSERT_TRUE(apply && apply->isEnabled());
    apply->performAction();
    EXPECT_TRUE(app->runUntil([&] { return layerNames() == saved; }, 10)) << ::testing::PrintToString(layerNames());

    // The manager window lists it; a double click renames it in place.
    Ref<ui::MenuItem> manage = item(*c, {"File", "Templates", "Manage Templates..."});
    ASSERT_TRUE(manage);
    manage->performAction();
    Ref<TemplateFileManager> templates = c->templateFileManager();
    ASSERT_TRUE(templates && templates->window());
    Ref<ui::Window> window = templates->window();
    // Clicks are sent to the window below, so it must be on screen first.
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));
    const Ref<ui::TableView>& table = templates->tableView();
    // Stays -1 when no row carries the title, which the assertion after the loop catches before
    // the row is used for a rectangle.
    long row = -1;
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (templates->objectValueForTableColumn(table.get(), nullptr, r) == Value("Two Patterns")) row = r;
    ASSERT_GE(row, 0);
    const gfx::Rect cell = table->rectOfRow(row);
    // The click count of 2 makes this a double click, which opens the editor that currentEditor()
    // returns.
    click(*window, *table, {cell.midX(), cell.midY()}, 2);
    Ref<ui::TextField> editor = table->currentEditor();
    ASSERT_TRUE(editor) << "no edit in place";
    editor->setStringValue("Patterns");
    // The return key ends the edit, and the new name then goes to the file.
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 36, "\r"));
    const std::string renamed = folder + "/Patterns";
    // Both halves matter: the new file must exist and the old one be gone, so a copy would not
    // pass as a rename.
    EXPECT_TRUE(app->runUntil([&] { return fs::exists(renamed) && !fs::exists(path); }, 10));
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto titles = templateTitles(*c);
            return std::find(titles.begin(), titles.end(), "Patterns") != titles.end();
        },
        10));

    // A click selects it; the minus button asks, and answered "Yes" deletes the file.
    for (long r = 0; r < table->numberOfRows(); ++r)
        if (templates->objectValueForTableColumn(table.get(), nullptr, r) == Value("Patterns")) row = r;
    const gfx::Rect again = table->rectOfRow(row);
    click(*window, *table, {again.midX(), again.midY()});
    ASSERT_EQ(table->selectedRow(), row);
    const Ref<BottomBarPlusMinus>& bar = templates->bottomBar();
    // The click is aimed at the minus sprite's rectangle, so the sprites are brought up to date
    // before it is read.
    bar->updateSprites();
    Ref<KXSprite> minus = bar->deleteButton();
    ASSERT_TRUE(minus);
    // The alternate answer is "No". The file is checked right after the click, without a wait,
    // because the preset answer closes the question within it.
    setAlertTestAnswer(kAlertAlternateReturn);
    click(*window, *bar, {minus->rect().midX(), minus->rect().midY()});
    EXPECT_TRUE(fs::exists(renamed)) << "deleted without asking";
    setAlertTestAnswer(kAlertDefaultReturn);
    click(*window, *bar, {minus->rect().midX(), minus->rect().midY()});
    // The preset answer is global and would otherwise reply to questions in later tests.
    clearAlertTestAnswer();
    EXPECT_FALSE(fs::exists(renamed));
    EXPECT_TRUE(app->runUntil(
        [&] {
            const auto titles = templateTitles(*c);
            return std::find(titles.begin(), titles.end(), "Patterns") == titles.end();
        },
        10));
    c->tearDown();
}

// A template applied from the menu keeps the current preset current, and Workspace > Update
// Preset then asks before it stores the template's workspace into that preset.
TEST(TemplatesXvfbTest, AnAppliedTemplateMakesUpdatePresetAskFirst) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(workspace && workspace->projPresets());
    Ref<ProjPresets> presets = workspace->projPresets();
    Ref<ui::MenuItem> pattern = item(*c, {"Output", "New Test Pattern Layer"});
    ASSERT_TRUE(pattern);
    pattern->performAction();
    const std::string path = TemplateFileManager::userTemplatesFolder() + "/One Pattern";
    fs::remove(path);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    item(*c, {"File", "Templates", "Save Workspace as Template..."})->performAction();
    ui::SavePanel::setTestHandler(nullptr);
    ASSERT_TRUE(app->runUntil([&] { return fs::exists(path) && item(*c, {"File", "Templates", "One Pattern"}); }, 10));
    // One layer at this point; the preset made next has two, so the lists and snapshots of the two
    // can be told apart.
    const std::vector<std::string> templateLayers = layerNames();

    // A preset of two layers is the current one.
    pattern->performAction();
    item(*c, {"Workspace", "Create New Preset"})->performAction();
    ASSERT_TRUE(app->runUntil([&] { return presets->presetArray()->lockCount() >= 1; }, 10));
    // The last preset's name tells which preset is current, here the one just created.
    const std::string current = presets->lastPresetName();
    Ref<KXMasterPreset> preset = presets->findPresetWithName(current);
    ASSERT_TRUE(preset);
    // Keeps the preset's stored layers as they were, to show later whether an update has
    // overwritten them.
    const Value presetLayers = preset->layersSnapDict();

    // The template from the menu: its layers, the same current preset.
    item(*c, {"File", "Templates", "One Pattern"})->performAction();
    ASSERT_TRUE(app->runUntil([&] { return layerNames() == templateLayers; }, 10))
        << ::testing::PrintToString(layerNames());
    // Applying a template must not change which preset Update Preset will write to.
    EXPECT_EQ(presets->lastPresetName(), current);

    // Workspace > Update Preset asks; "No" keeps the preset, "Yes" stores the template's layers.
    std::vector<std::string> asked;
    // The presenter reads this variable by reference, so assigning it later changes the reply
    // without installing a new one. The questions are collected, and their count shows whether an
    // update asked at all.
    int answer = kAlertAlternateReturn;
    alertpanel::presenter.install([&](const KXAlertRequest& request) {
        asked.push_back(request.message);
        return KXAlertAnswer{answer};
    });
    Ref<ui::MenuItem> update = item(*c, {"Workspace", "Update Preset"});
    ASSERT_TRUE(update && update->isEnabled());
    update->performAction();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("used a template"), std::string::npos) << asked[0];
    // Refused, so the preset still holds its two layers.
    EXPECT_EQ(preset->layersSnapDict(), presetLayers);
    answer = kAlertDefaultReturn;
    // A "No" does not use up the question: this second update asks again, bringing the count to 2,
    // and "Yes" then stores the template's single layer.
    update->performAction();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(preset->layersSnapDict(), presetLayers);
    // After the "Yes" the preset has taken in the template's workspace, so a third update goes
    // through silently and the count stays at 2.
    update->performAction();
    EXPECT_EQ(asked.size(), 2u) << "asked once per template";
    // The presenter refers to this test's locals and must be gone before they are.
    alertpanel::presenter.reset();
    // Leaves no "One Pattern" entry in the templates folder for other tests to find.
    fs::remove(path);
    c->tearDown();
}
