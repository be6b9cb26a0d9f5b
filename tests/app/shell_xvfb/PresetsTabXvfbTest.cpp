// The workspace inspector's Presets tab on a real X server: the New button stores the workspace
// as a preset, selecting a row shows the preset inspector, a click on a preset's thumbnail
// recalls it (the layers come back), Workspace > Next Preset steps to the next one, liblo's
// oscsend fires a preset's trigger receiver, and the Workspace and File menus create and
// update presets. The preset inspector's choices are clicked as check boxes and a pop-up, the
// panel's buttons are learned from OSC, a recall brings back the panel windows it records and
// keeps those of panels it restores without their windows, and selecting a preset empties the
// inspectors of the other tabs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "app/filebrowser/MediaPageInspector.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/project/KXMasterPresetInspector.h"
#include "app/project/ProjPresets.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerSrcTab.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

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

// The panels of the top layer (each test's own: earlier tests leave theirs below it).
Ref<LayerPanels> topLayerPanels() {
    Ref<Layer> layer = RenderContext::current()->layerArray()->lockObjectAtIndex(0);
    return layer ? LayerPanels::existingPanelsForLayer(layer.get()) : nullptr;
}

std::function<bool(const KXPresetNode&)> named(const std::string& name) {
    return [name](const KXPresetNode& n) { return n.propertyName() == name; };
}

Ref<ui::MenuItem> menuItem(AppController& c, const char* menu, const char* title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}
// Windows > Workspace Inspector, then the Presets tab chosen with its button.
Ref<ProjPresets> openPresetsTab(AppController& c, ui::Application& app, Ref<ui::Window>& window) {
    Ref<ui::MenuItem> inspectorItem = menuItem(c, "Windows", "Workspace Inspector");
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    window = c.workspaceWindow();
    if (!inspectorItem || !inspectorItem->isEnabled() || !inspector || !inspector->projPresets() || !window)
        return nullptr;
    if (!window->isVisible()) inspectorItem->performAction();
    if (!app.runUntil([&] { return window->isVisible() && window->isExposed(); }, 20)) return nullptr;
    Ref<ui::View> tabButton = inspector->tabView()->buttonArray()->lockObjectAtIndex(WorkspaceInspector::kPresetsTab);
    if (!tabButton) return nullptr;
    click(*window, *tabButton, {tabButton->frame().width() / 2, tabButton->frame().height() / 2});
    if (!app.runUntil([&] { return inspector->tabView()->selectedTabViewIndex() == WorkspaceInspector::kPresetsTab; },
                      10))
        return nullptr;
    Ref<ProjPresets> presets = inspector->projPresets();
    return presets->view()->window() == window.get() ? presets : nullptr;
}
}  // namespace

// Each test starts the application with a test-pattern layer made from the Output menu.
class PresetsTabXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = AppController::init();
        c->applicationDidFinishLaunching();
        app = ui::Application::sharedApplication();
        pattern = menuItem(*c, "Output", "New Test Pattern Layer");
        ASSERT_TRUE(pattern && pattern->isEnabled());
        pattern->performAction();
    }
    void TearDown() override {
        if (c) c->tearDown();
    }
    // The Presets tab shown and a first preset stored with its New button; false when a step fails.
    bool openTabAndStoreAPreset() {
        presets = openPresetsTab(*c, *app, window);
        if (!presets) return false;
        clickButton(*window, presets->button("New"));
        return app->runUntil([&] { return rows(*presets).size() == 1; }, 30);
    }
    // A click on the first row's name: the preset inspector shows that preset in the window.
    Ref<KXMasterPresetInspector> inspectFirstPreset() {
        const Ref<KXNSOutlineView>& list = presets->outlineView();
        const gfx::Rect row0 = list->rectOfRow(0);
        click(*window, *list, {row0.origin.x + row0.size.width * 0.45, row0.midY()});
        pane = KXMasterPresetInspector::shared();
        return app->runUntil([&] { return pane->preset() && pane->objectView()->window() == window.get(); }, 10)
                   ? pane
                   : nullptr;
    }
    // The inspector's first row whose node matches; -1 for none.
    long inspectorRow(const std::function<bool(const KXPresetNode&)>& match) {
        if (pane->needsRefresh()) pane->refresh();
        const Ref<KXNSOutlineView>& tree = pane->outlineView();
        for (long r = 0; r < tree->numberOfRows(); ++r)
            if (auto node = std::dynamic_pointer_cast<KXPresetNode>(tree->itemAtRow(r)); node && match(*node)) return r;
        return -1;
    }
    // The row of a layer's panel node of that type, the layer's row opened with its disclosure.
    long panelRow(const std::string& layer, int64_t type) {
        const Ref<KXNSOutlineView>& tree = pane->outlineView();
        const long layerRow = inspectorRow(named(layer));
        if (layerRow < 0) return -1;
        if (!tree->isItemExpanded(tree->itemAtRow(layerRow))) {
            const gfx::Rect disclosure = tree->frameOfOutlineCellAtRow(layerRow);
            click(*window, *tree, {disclosure.midX(), disclosure.midY()});
        }
        return inspectorRow([&](const KXPresetNode& n) {
            auto parent = std::dynamic_pointer_cast<KXPresetNode>(n.parentNode());
            return n.presetType() == type && parent && parent->propertyName() == layer;
        });
    }
    // A click on a row's choice cell: a check box toggles, a pop-up opens.
    void clickChoice(long row) {
        ASSERT_GE(row, 0);
        const Ref<KXNSOutlineView>& tree = pane->outlineView();
        const gfx::Rect cell =
            tree->frameOfCellAtColumn(tree->columnWithIdentifier(KXMasterPresetInspector::kChoiceColumn), row);
        click(*window, *tree, {cell.midX(), cell.midY()});
    }

    Ref<AppController> c;
    Ref<ui::Application> app;
    Ref<ui::MenuItem> pattern;
    Ref<ui::Window> window;
    Ref<ProjPresets> presets;
    Ref<KXMasterPresetInspector> pane;
};

TEST_F(PresetsTabXvfbTest, NewRecallByClickNextPresetAndOscsend) {
    ASSERT_EQ(layerNames(), "Layer 1");

    presets = openPresetsTab(*c, *app, window);
    ASSERT_TRUE(presets);

    // New stores the workspace (one layer) as "Preset 1", with a thumbnail of "Main Output" once
    // it shows a frame.
    ASSERT_TRUE(app->runUntil([&] { return presets->getImageOfCurrentOutput() != nullptr; }, 20));
    clickButton(*window, presets->button("New"));
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 1; }, 10));
    EXPECT_EQ(rows(*presets), (std::vector<std::string>{"Preset 1"}));

    Ref<KXMasterPreset> firstPreset = presets->findPresetWithName("Preset 1");
    ASSERT_TRUE(firstPreset);
    Ref<ui::Image> thumb = firstPreset->presetThumb();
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
        pane = KXMasterPresetInspector::shared();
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
}

// The preset inspector's choices are check boxes and a pop-up clicked in its outline, and the
// panel's buttons are mapped like any control: Shift-clicked, Workspace > Single Shot Learn, then
// played by oscsend.
TEST_F(PresetsTabXvfbTest, InspectorChoicesAreClickedAndTheButtonsAreLearned) {
    ASSERT_TRUE(openTabAndStoreAPreset());
    ASSERT_TRUE(inspectFirstPreset());
    Ref<KXMasterPreset> preset = pane->preset();

    // The restore tree: each row's choice cell clicked with the mouse.
    clickChoice(inspectorRow(named(KXMasterPreset::kPluginsRootName)));
    EXPECT_FALSE(preset->restorePlugins()) << "the Enable box of the plug-ins";
    clickChoice(inspectorRow(named(KXMasterPreset::kPluginsRootName)));
    EXPECT_TRUE(preset->restorePlugins());
    const auto fades = [&] {
        const std::vector<std::string> names = preset->presetFadeLayerNames();
        return std::find(names.begin(), names.end(), "Layer 1") != names.end();
    };
    ASSERT_FALSE(fades());
    clickChoice(inspectorRow(named("Layer 1")));
    EXPECT_TRUE(fades()) << "the Fade Layer Out/In? box";

    // A panel row's pop-up: "state" brings the contents back without the window.
    const long fxRow = panelRow("Layer 1", KXPresetNode::kEffects);
    std::vector<std::string> offered;
    ui::Menu::setTestHandler([&](ui::Menu& menu) {
        for (const Ref<ui::MenuItem>& item : menu.items()) offered.push_back(item->title());
        return menu.itemWithTitle("state");
    });
    clickChoice(fxRow);
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"none", "UI", "state", "all"}));
    const Value layersSnap = preset->layersSnapDict();
    const Value* fx = KXMasterPreset::findLayerSnapNamed("Layer 1", layersSnap);
    ASSERT_TRUE(fx);
    EXPECT_EQ((*fx)["FXCtrlr"]["RestWin"], Value(false));
    EXPECT_EQ((*fx)["FXCtrlr"]["RestContent"], Value(true));

    // The New button, Shift-clicked, learns an OSC address and is then played by it.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "desk");
    ASSERT_TRUE(input);
    Ref<KXButton> newButton = presets->button("New");
    const gfx::Point at =
        newButton->convertPointToView({newButton->frame().width() / 2, newButton->frame().height() / 2}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
    Ref<BoolNodeReceiver> receiver = presets->buttonReceiver("New");
    ASSERT_TRUE(app->runUntil([&] { return BoolNodeReceiver::firstInspectedObject() == receiver; }, 10));
    EXPECT_EQ(rows(*presets).size(), 1u) << "a Shift-click does not fire the button";
    Ref<ui::MenuItem> learn = menuItem(*c, "Workspace", "Single Shot Learn");
    ASSERT_TRUE(learn && learn->isEnabled());
    learn->performAction();
    ASSERT_TRUE(receiver->detectFlag());
    ASSERT_EQ(devtest::oscsend(input->port(), {"/desk/new", "f", "1"}), 0);
    // The flag drops on the input's thread just before the source is set.
    ASSERT_TRUE(app->runUntil(
        [&] { return !receiver->detectFlag() && receiver->srcString().find("desk/new") != std::string::npos; }, 20))
        << "nothing learned";
    EXPECT_NE(receiver->srcString().find("desk/new"), std::string::npos) << receiver->srcString();
    app->runUntil([] { return false; }, 0.3);
    const size_t before = rows(*presets).size();
    ASSERT_EQ(devtest::oscsend(input->port(), {"/desk/new", "f", "0"}), 0);
    ASSERT_EQ(devtest::oscsend(input->port(), {"/desk/new", "f", "1"}), 0);
    EXPECT_TRUE(app->runUntil([&] { return rows(*presets).size() == before + 1; }, 20))
        << "the message did not press New";
    EXPECT_TRUE(presets->createSnapshot()["new"]["rcvr"].isDictionary()) << "the mapping is not kept in the project";
    manager->prepareToBeDeleted();
}

// A recall makes the panel windows match the preset: the window of a layer's tabs that was
// closed since the preset was stored comes back with its tabs, and goes again with the preset
// stored without it.
TEST_F(PresetsTabXvfbTest, ARecallBringsBackThePanelWindowsThePresetRecords) {
    Ref<LayerPanels> panels = topLayerPanels();
    ASSERT_TRUE(panels);
    Ref<DragTabWindow> panelWindow = panels->srcTab()->dragTabWindow();
    ASSERT_TRUE(panelWindow && panelWindow->isVisible());

    ASSERT_TRUE(openTabAndStoreAPreset());

    // The panels window closed tab by tab with its close sprite; a second preset stores that.
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (!panels->srcTab()->dragTabWindow() && !panels->fxTab()->dragTabWindow() &&
                !panels->compositeeTab()->dragTabWindow())
                return true;
            Ref<DragTabWindow> open = panels->srcTab()->dragTabWindow();
            if (!open) open = panels->fxTab()->dragTabWindow();
            if (!open) open = panels->compositeeTab()->dragTabWindow();
            if (auto* content = open->dragTabContentView())
                if (Ref<KXSprite> close = content->closeWindowSprite())
                    click(*open, *content, {close->rect().midX(), close->rect().midY()});
            return false;
        },
        20));

    Ref<ui::MenuItem> create = menuItem(*c, "Workspace", "Create New Preset");
    ASSERT_TRUE(create && create->isEnabled());
    create->performAction();
    ASSERT_TRUE(app->runUntil([&] { return rows(*presets).size() == 2; }, 10));
    const std::string first = rows(*presets)[0], second = rows(*presets)[1];  // names left free by earlier tests

    // Workspace > Previous Preset recalls the first preset: one window holds the three tabs again.
    const auto inOneWindow = [&] {
        Ref<LayerPanels> now = topLayerPanels();
        Ref<DragTabWindow> back = now ? now->srcTab()->dragTabWindow() : nullptr;
        return back && back->isVisible() && now->fxTab()->dragTabWindow() == back &&
               now->compositeeTab()->dragTabWindow() == back;
    };
    menuItem(*c, "Workspace", "Previous Preset")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return presets->lastPresetName() == first; }, 10));
    EXPECT_TRUE(app->runUntil(inOneWindow, 20)) << "the recalled preset's panel window did not come back";

    // Workspace > Next Preset recalls the second, which has no panel window.
    menuItem(*c, "Workspace", "Next Preset")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return presets->lastPresetName() == second; }, 10));
    EXPECT_TRUE(app->runUntil(
        [&] {
            Ref<LayerPanels> now = topLayerPanels();
            return now && !now->srcTab()->dragTabWindow() && !now->fxTab()->dragTabWindow() &&
                   !now->compositeeTab()->dragTabWindow();
        },
        20))
        << "the tabs stayed in their window";
}

// A panel whose restore choice is "state" comes back without its window: a recall leaves the
// window it shows now open (it closed it before).
TEST_F(PresetsTabXvfbTest, ARecallKeepsTheWindowsOfPanelsRestoredWithoutThem) {
    ASSERT_TRUE(topLayerPanels() && topLayerPanels()->srcTab()->dragTabWindow());
    const std::string layer = RenderContext::current()->layerArray()->lockObjectAtIndex(0)->layerNameString();
    const std::string storedLayers = layerNames();
    ASSERT_TRUE(openTabAndStoreAPreset());
    ASSERT_TRUE(inspectFirstPreset());
    Ref<KXMasterPreset> preset = pane->preset();

    // The layer's three panel rows set to "state" with their pop-ups.
    ui::Menu::setTestHandler([](ui::Menu& menu) { return menu.itemWithTitle("state"); });
    for (int64_t type : {KXPresetNode::kSource, KXPresetNode::kEffects, KXPresetNode::kComposition})
        clickChoice(panelRow(layer, type));
    ui::Menu::setTestHandler(nullptr);
    const Value stored = preset->layersSnapDict();
    const Value* entry = KXMasterPreset::findLayerSnapNamed(layer, stored);
    ASSERT_TRUE(entry);
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr"})
        ASSERT_EQ((*entry)[key]["RestWin"], Value(false)) << key;

    // Another layer, then the preset recalled by its thumbnail: the new layer goes, the stored
    // layer's window stays with its three tabs.
    pattern->performAction();
    ASSERT_NE(layerNames(), storedLayers);
    const Ref<KXNSOutlineView>& list = presets->outlineView();
    click(*window, *list, {list->frameOfOutlineCellAtRow(0).maxX() + 12, list->rectOfRow(0).midY()});
    ASSERT_TRUE(app->runUntil([&] { return layerNames() == storedLayers && !presets->restoringPreset(); }, 20))
        << layerNames();
    Ref<LayerPanels> now = topLayerPanels();
    ASSERT_TRUE(now);
    Ref<DragTabWindow> kept = now->srcTab()->dragTabWindow();
    EXPECT_TRUE(kept && kept->isVisible()) << "the recall closed the panel window";
    EXPECT_EQ(now->fxTab()->dragTabWindow(), kept);
    EXPECT_EQ(now->compositeeTab()->dragTabWindow(), kept);
}

// Selecting a preset empties the inspectors that the other tabs filled: a screen's input and its
// preview (Vid In), a media page (Files), an effect asset (Assets) and a plug-in (Plugins); the
// preset inspector shows the preset.
TEST_F(PresetsTabXvfbTest, SelectingAPresetEmptiesTheOtherTabsInspectors) {
    ASSERT_TRUE(openTabAndStoreAPreset());
    presets->outlineView()->deselectAll();  // New selected the preset

    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Vid In"));
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    inputs->inputTypeButton()->noteActivated(int(LiveInputKind::Display));
    Ref<LiveInput> display = inputs->inputWithUniqueID(LiveInputKind::Display, "Display 0");
    ASSERT_TRUE(display);
    inputs->showAndInspectInputNamed(LiveInputKind::Display, display->JEXOName());

    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Files"));
    Ref<ui::TableView> pages = ProjFiles::mainInstance()->pagesController()->tableView();
    ASSERT_TRUE(pages && pages->numberOfRows() > 0);
    pages->selectRowIndex(0);

    auto assets = std::dynamic_pointer_cast<AssetManagerView>(shellxvfb::openWorkspaceTab(*c, "Assets"));
    ASSERT_TRUE(assets);
    const Ref<ui::TableView>& categories = assets->categoryTable();
    for (long row = 0; row < categories->numberOfRows(); ++row)
        if (categories->dataSourceValueForColumnRow(categories->tableColumns().front().get(), row).toString() == "LUT")
            categories->selectRowIndex(row);
    ASSERT_GT(assets->assetTable()->numberOfRows(), 0);
    assets->assetTable()->selectRowIndex(0);
    // Choosing the asset emptied the screen's tab: it is shown again beside the asset.
    EXPECT_FALSE(DisplayInputInspector::sharedInspector()->firstInspectedObject());
    ASSERT_TRUE(display->controller());
    display->controller()->inspect();

    Ref<KXPlugin> clock = shellxvfb::newPluginFromThePluginsTab(*c, "Clock");
    ASSERT_TRUE(clock);
    const Ref<ui::TableView>& plugins = shellxvfb::openPluginsTab(*c)->tableView();
    for (long row = 0; row < plugins->numberOfRows() && !clock->inspected(); ++row) plugins->selectRowIndex(row);

    const auto shows = [](const Ref<InspectorObject>& inspector) {
        return [inspector] { return inspector && inspector->firstInspectedObject(); };
    };
    const std::pair<const char*, std::function<bool()>> inspected[] = {
        {"screen input", shows(DisplayInputInspector::sharedInspector())},
        {"input preview", [] { return AssetRefBufferViewInspector::mainInstance()->inspectedItemCount() > 0; }},
        {"media page", shows(MediaPageInspector::shared())},
        {"effect asset", [] { return AssetRefVidFXChain::firstInspectedObject() != nullptr; }},
        {"plug-in", shows(KXPlugin::sharedInspector())}};
    for (const auto& [what, shown] : inspected) EXPECT_TRUE(shown()) << what << " not inspected from its tab";

    presets = openPresetsTab(*c, *app, window);
    ASSERT_TRUE(presets);
    const Ref<KXNSOutlineView>& outline = presets->outlineView();
    ASSERT_TRUE(outline->selectedRowIndexes().empty());
    const gfx::Rect row0 = outline->rectOfRow(0);
    click(*window, *outline, {row0.origin.x + row0.size.width * 0.45, row0.midY()});
    pane = KXMasterPresetInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return pane->preset() != nullptr; }, 30)) << "the click selected no preset";
    for (const auto& [what, shown] : inspected) EXPECT_FALSE(shown()) << what << " still inspected";
    EXPECT_FALSE(clock->inspected());
    // No selected row empties the preset inspector.
    outline->deselectAll();
    EXPECT_FALSE(pane->preset());
    inputs->currentCtrlr()->tableView()->deselectAll();
    // Quitting with a preset inspected releases it with the inspector (this crashed at exit).
    click(*window, *outline, {row0.origin.x + row0.size.width * 0.45, row0.midY()});
    ASSERT_TRUE(app->runUntil([&] { return pane->preset() != nullptr; }, 30));
}

// A panel row set to "UI" (the window only) keeps, on a recall, what the panel holds now: the
// layer's source, its effect chain, its opacity and the canvas's render size; set to "all", the
// recall brings back what the preset stored. Each row with its "RestContent" written NO, and
// without the key (as a preset stored right after a window-only recall holds it).
TEST_F(PresetsTabXvfbTest, AWindowOnlyRecallKeepsWhatEachPanelHolds) {
    // The layer asked afresh: a recall may remake it.
    const auto top = [] { return RenderContext::current()->layerArray()->lockObjectAtIndex(0); };
    ASSERT_TRUE(top());
    const std::string layer = top()->layerNameString();
    const Ref<LayerGroupController>& canvasGroup = RenderContext::current()->groupController();
    ASSERT_TRUE(canvasGroup);
    canvasGroup->sizeFieldsUsed("640", "360");
    struct Row {
        const char* name;
        std::string node;
        int64_t type;
        const char* key;
        std::function<std::string()> state;
        std::function<void()> change;
    };
    const Row table[] = {
        {"source", layer, KXPresetNode::kSource, "SRCCtrlr",
         [&] { return top()->srcController()->filePlayer()->createSnapshot().debugString(); },
         [&] {
             if (auto colour = std::dynamic_pointer_cast<ColorFrameSource>(top()->srcController()->filePlayer()))
                 colour->setColor({255, 0, 0, 255});
         }},
        {"effects", layer, KXPresetNode::kEffects, "FXCtrlr",
         [&] { return std::to_string(top()->fxController()->chain()->count()); },
         [&] {
             // The effects tab's own list adds its first effect (item 0 is the list's title).
             LayerPanels::panelsForLayer(top())->fxTab()->effectListPopUpButton->noteActivated(1);
         }},
        {"composition", layer, KXPresetNode::kComposition, "CmpCtrlr",
         [&] { return std::to_string(top()->compController()->alphaSlider()->doubleValue()); },
         [&] { top()->compController()->alphaSlider()->setDoubleValue(0.3, true); }},
        {"canvas", KXMasterPreset::kCanvasName, KXPresetNode::kGroup, "GrpCtrlr",
         [] {
             const gfx::Size size = RenderContext::canvasSize();
             return std::to_string(size.width) + "x" + std::to_string(size.height);
         },
         [&] { canvasGroup->sizeFieldsUsed("320", "200"); }},
    };
    table[1].change();  // the stored chain holds one effect (an empty one is not stored)
    std::vector<std::string> stored;
    for (const Row& row : table) stored.push_back(row.state());
    ASSERT_TRUE(openTabAndStoreAPreset());
    ASSERT_TRUE(inspectFirstPreset());
    Ref<KXMasterPreset> preset = pane->preset();

    const auto choose = [&](const Row& row, const char* state) {
        ui::Menu::setTestHandler([state](ui::Menu& menu) { return menu.itemWithTitle(state); });
        clickChoice(panelRow(row.node, row.type));
        ui::Menu::setTestHandler(nullptr);
    };
    const auto recall = [&] {
        const Ref<KXNSOutlineView>& list = presets->outlineView();
        click(*window, *list, {list->frameOfOutlineCellAtRow(0).maxX() + 12, list->rectOfRow(0).midY()});
        ASSERT_TRUE(app->runUntil([&] { return !presets->restoringPreset(); }, 20));
        app->processEvents();
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const Row& row = table[i];
        for (const bool written : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (written ? ", RestContent NO" : ", no RestContent"));
            choose(row, "UI");
            if (!written) {
                Value layers = preset->layersSnapDict();
                // The entry lies inside the local copy.
                Value* entry = const_cast<Value*>(KXMasterPreset::findLayerSnapNamed(row.node, layers));
                ASSERT_TRUE(entry && (*entry)[row.key].has("RestWin"));
                (*entry)[row.key].remove("RestContent");
                preset->setLayersSnapDict(layers);
            }
            row.change();
            const std::string changed = row.state();
            ASSERT_NE(changed, stored[i]);
            recall();
            EXPECT_EQ(row.state(), changed) << "the window-only recall replaced the " << row.name;

            choose(row, "all");
            recall();
            EXPECT_TRUE(app->runUntil([&] { return row.state() == stored[i]; }, 20))
                << "the full recall left the " << row.name << " at " << row.state();
        }
    }
}
