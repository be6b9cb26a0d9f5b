// The workspace inspector's Presets tab on a real X server: the New button stores the workspace
// as a preset, selecting a row shows the preset inspector, a click on a preset's thumbnail
// recalls it (the layers come back), Workspace > Next Preset steps to the next one, liblo's
// oscsend fires a preset's trigger receiver, and the Workspace and File menus create and
// update presets.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/devices/J5OSCManager.h"
#include "app/foundation/controls/KXButton.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/project/KXMasterPresetInspector.h"
#include "app/project/ProjPresets.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/devices/DevicesTestSupport.h"

namespace {
void click(ui::Window& window, const ui::View& view, gfx::Point inView) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, 1));
}

void clickButton(ui::Window& window, const Ref<KXButton>& button) {
    ASSERT_TRUE(button);
    click(window, *button, {button->frame().width() / 2, button->frame().height() / 2});
}

// The top-level layers, in order.
std::string layerNames() {
    std::string out;
    for (const Ref<Layer>& layer : RenderContext::current()->layerArray()->lockCreateArrayCopy())
        out += (out.empty() ? "" : ",") + layer->layerNameString();
    return out;
}

std::vector<std::string> rows(ProjPresets& presets) {
    std::vector<std::string> out;
    const Ref<KXNSOutlineView>& outline = presets.outlineView();
    for (long row = 0; row < outline->numberOfRows(); ++row)
        out.push_back(
            presets.objectValueForTableColumnByItem(outline.get(), nullptr, outline->itemAtRow(row)).toString());
    return out;
}

Ref<ui::MenuItem> menuItem(AppController& c, const char* menu, const char* title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}
}  // namespace

TEST(PresetsTabXvfbTest, NewRecallByClickNextPresetAndOscsend) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> pattern = menuItem(*c, "Output", "New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    ASSERT_EQ(layerNames(), "Layer 1");

    Ref<ui::MenuItem> inspectorItem = menuItem(*c, "Windows", "Workspace Inspector");
    ASSERT_TRUE(inspectorItem && inspectorItem->isEnabled());
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(inspector && inspector->projPresets());
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    if (!window->isVisible()) inspectorItem->performAction();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));

    // The Presets tab, chosen with its button.
    Ref<KXButton> tabButton = inspector->tabView()->buttonArray()->lockObjectAtIndex(WorkspaceInspector::kPresetsTab);
    ASSERT_TRUE(tabButton);
    click(*window, *tabButton, {tabButton->frame().width() / 2, tabButton->frame().height() / 2});
    ASSERT_TRUE(app->runUntil(
        [&] { return inspector->tabView()->selectedTabViewIndex() == WorkspaceInspector::kPresetsTab; }, 10));
    Ref<ProjPresets> presets = inspector->projPresets();
    ASSERT_TRUE(presets->view()->window() == window.get());

    // New stores the workspace (one layer) as "Preset 1", with a thumbnail of "Main Output" once
    // it shows a frame.
    ASSERT_TRUE(app->runUntil([&] { return presets->getImageOfCurrentOutput() != nullptr; }, 20));
    clickButton(*window, presets->button("New"));
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 1; }, 10));
    EXPECT_EQ(rows(*presets), (std::vector<std::string>{"Preset 1"}));

    Ref<ui::Image> thumb = presets->findPresetWithName("Preset 1")->presetThumb();
    ASSERT_TRUE(thumb) << "no thumbnail of Main Output";
    EXPECT_TRUE(thumb->width() == 80 || thumb->height() == 60) << thumb->width() << "x" << thumb->height();

    // A second layer, stored as "Preset 2" after the first.
    pattern->performAction();
    ASSERT_EQ(layerNames(), "Layer 2,Layer 1");
    clickButton(*window, presets->button("New"));
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 2; }, 10));
    EXPECT_EQ(rows(*presets), (std::vector<std::string>{"Preset 1", "Preset 2"}));

    // A click on a row's name selects it: the preset inspector shows it in the workspace window.
    {
        const Ref<KXNSOutlineView>& outline = presets->outlineView();
        const gfx::Rect row1 = outline->rectOfRow(1);
        click(*window, *outline, {row1.origin.x + row1.size.width * 0.45, row1.midY()});
        Ref<KXMasterPresetInspector> pane = KXMasterPresetInspector::shared();
        ASSERT_TRUE(app->runUntil([&] { return pane->preset() && pane->preset()->presetName() == "Preset 2"; }, 10));
        EXPECT_TRUE(
            app->runUntil([&] { return pane->objectView() && pane->objectView()->window() == window.get(); }, 10));
        EXPECT_TRUE(app->runUntil([&] { return pane->nameField()->stringValue() == "Preset 2"; }, 10));
    }

    // A click on the first row's thumbnail recalls it: "Layer 2" goes.
    const Ref<KXNSOutlineView>& outline = presets->outlineView();
    const gfx::Rect row0 = outline->rectOfRow(0);
    const double thumbX = outline->frameOfOutlineCellAtRow(0).maxX() + 12;
    click(*window, *outline, {thumbX, row0.midY()});
    ASSERT_TRUE(app->runUntil([&] { return layerNames() == "Layer 1"; }, 10)) << layerNames();
    EXPECT_EQ(presets->lastPresetName(), "Preset 1");

    // Workspace > Next Preset brings "Preset 2" and its second layer back.
    Ref<ui::MenuItem> next = menuItem(*c, "Workspace", "Next Preset");
    ASSERT_TRUE(next && next->isEnabled());
    next->performAction();
    ASSERT_TRUE(app->runUntil([&] { return layerNames() == "Layer 2,Layer 1"; }, 10)) << layerNames();
    EXPECT_EQ(presets->lastPresetName(), "Preset 2");
    Ref<ui::MenuItem> previous = menuItem(*c, "Workspace", "Previous Preset");
    ASSERT_TRUE(previous && previous->isEnabled());

    // oscsend on 127.0.0.1 fires "Preset 1"'s trigger receiver.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "cues");
    ASSERT_TRUE(input);
    Ref<KXMasterPreset> first = presets->findPresetWithName("Preset 1");
    ASSERT_TRUE(first);
    first->nodeReceiver()->setSrcString("/OSC/cues/preset/one");
    first->nodeReceiver()->setEnabled(true);
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 2; }, 5));
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /cues/preset/one f 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(app->runUntil([&] { return layerNames() == "Layer 1"; }, 20)) << layerNames();
    EXPECT_EQ(presets->lastPresetName(), "Preset 1");
    EXPECT_EQ(presets->objectValueForTableColumnByItem(
                  outline.get(), outline->tableColumnWithIdentifier(ProjPresets::kShortcutColumn).get(), first),
              Value("/OSC/cues/preset/one"));
    manager->prepareToBeDeleted();

    // Workspace > Create New Preset stores the workspace; File > Update Preset and Save stores
    // it again into the selected (current) preset, then saves the project.
    Ref<ui::MenuItem> create = menuItem(*c, "Workspace", "Create New Preset");
    ASSERT_TRUE(create && create->isEnabled());
    create->performAction();
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 3; }, 10));
    Ref<KXMasterPreset> third = presets->findPresetWithName("Preset 3");
    ASSERT_TRUE(third);
    pattern->performAction();
    ASSERT_EQ(layerNames(), "Layer 2,Layer 1");
    int saves = 0;
    ShellProviders::saveProject.install([&saves] { ++saves; });
    Ref<ui::MenuItem> updateAndSave = menuItem(*c, "File", "Update Preset and Save");
    ASSERT_TRUE(updateAndSave && updateAndSave->isEnabled());
    updateAndSave->performAction();
    ShellProviders::saveProject.reset();
    EXPECT_EQ(saves, 1);
    const Value stored = third->layersSnapDict();
    EXPECT_TRUE(KXMasterPreset::findLayerSnapNamed("Layer 2", stored)) << "the update stored the second layer";
    c->tearDown();
}
