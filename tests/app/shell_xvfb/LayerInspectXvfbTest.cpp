// Inspecting on a real X server: a click on a layer's row in the Layers tab shows its source,
// effects and composition panels in the workspace inspector's window, choosing another layer swaps
// them, and a panel window's inspect button brings its layer back into the Layers tab (a media
// bin's, its bin into the Plugins tab).

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/ProjLayers.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace shellxvfb;

namespace {
// Clicks the inspect button of a drag-tab window once it is on screen and shows the button.
bool clickInspectButton(ui::Application& app, const Ref<DragTabWindow>& window) {
    if (!app.runUntil([&] { return window->isVisible() && window->isExposed(); }, 20)) return false;
    Ref<DragTabWindowContentView> content = window->dragTabContentView()->selfRef<DragTabWindowContentView>();
    content->updateSpritesIfNeeded();
    Ref<KXSprite> inspect = content->inspectSprite();
    if (!inspect || inspect->hidden()) return false;
    clickSprite(*window, *content, *inspect);
    return true;
}
}  // namespace

TEST(LayerInspectXvfbTest, LayerRowsShowTheirPanelsAndTheInspectButtonShowsTheLayer) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(RenderContext::current());
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(workspace && workspace->projLayers());
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    Ref<ui::MenuItem> windows = c->menu()->itemWithTitle("Windows");
    ASSERT_TRUE(windows && windows->submenu());
    if (!window->isVisible()) windows->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 20));

    // The Layers tab; its plus button makes two layers, whose panels are in no window.
    Ref<ui::View> tabButton = workspace->tabView()->buttonArray()->lockObjectAtIndex(WorkspaceInspector::kLayersTab);
    ASSERT_TRUE(tabButton);
    click(*window, *tabButton, {tabButton->frame().width() / 2, tabButton->frame().height() / 2});
    Ref<ProjLayers> list = workspace->projLayers();
    ASSERT_TRUE(app->runUntil([&] { return list->view()->window() == window.get(); }, 10));
    const Ref<BottomBarPlusMinus>& bar = list->bottomBar();
    bar->updateSprites();
    Ref<KXSprite> plus = bar->newButton();
    ASSERT_TRUE(plus);
    clickSprite(*window, *bar, *plus);
    clickSprite(*window, *bar, *plus);
    const Ref<KXNSOutlineView>& outline = list->outlineView();
    ASSERT_TRUE(app->runUntil([&] { return outline->numberOfRows() == 3; }, 10));
    Ref<Layer> first = std::dynamic_pointer_cast<Layer>(outline->itemAtRow(1));
    Ref<Layer> second = std::dynamic_pointer_cast<Layer>(outline->itemAtRow(2));
    ASSERT_TRUE(first && second);

    // A click on a layer's row shows its panels; choosing the other swaps them.
    auto clickRow = [&](long row) {
        const gfx::Rect r = outline->rectOfRow(row);
        click(*window, *outline, {r.midX(), r.midY()});
    };
    clickRow(1);
    Ref<LayerPanels> firstPanels = LayerPanels::existingPanelsForLayer(first.get());
    ASSERT_TRUE(firstPanels);
    EXPECT_TRUE(app->runUntil([&] { return layerShownInWorkspace(*c, firstPanels); }, 10));
    EXPECT_FALSE(LayerGroupControllerInspector::sharedInspector()->firstInspectedObject());
    // The panels' inspectors now cover the outline (the workspace chain is taller than the
    // screen and does not scroll), so the next row is chosen with the Down arrow.
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::DownArrow, "\uF701"));
    ASSERT_EQ(outline->selectedRowIndexes(), (std::set<long>{2}));
    Ref<LayerPanels> secondPanels = LayerPanels::existingPanelsForLayer(second.get());
    ASSERT_TRUE(secondPanels);
    EXPECT_TRUE(app->runUntil([&] { return layerShownInWorkspace(*c, secondPanels); }, 10));
    EXPECT_FALSE(firstPanels->srcTab()->inspected());
    EXPECT_FALSE(firstPanels->compositeeTab()->inspected());

    // The first layer's panels in a window; its inspect button brings the layer back.
    Ref<DragTabWindow> panelWindow = firstPanels->openInWindow();
    ASSERT_TRUE(panelWindow);
    window->orderOut();
    ASSERT_TRUE(clickInspectButton(*app, panelWindow));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(workspace->tabView()->selectedTabViewIndex(), WorkspaceInspector::kLayersTab);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{outline->rowForItem(first)}));
    // Its panels are in their window, so the inspectors leave the second layer and stay empty.
    EXPECT_FALSE(secondPanels->srcTab()->inspected());
    EXPECT_FALSE(LayerSrcControllerInspector::sharedInspector()->firstInspectedObject());

    c->tearDown();
}

TEST(LayerInspectXvfbTest, AMediaBinWindowsInspectButtonSelectsTheBinInThePluginsTab) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> file = c->menu()->itemWithTitle("File");
    ASSERT_TRUE(file && file->submenu());
    file->submenu()->itemWithTitle("New Media Bin")->performAction();
    Ref<KXPlugin> bin;
    for (const auto& w : DragTabWindow::openWindows())
        if (auto b = std::dynamic_pointer_cast<KXPlugin>(w->selectedController())) bin = b;
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> binWindow = bin->dragTabWindow();
    ASSERT_TRUE(binWindow);
    ASSERT_TRUE(clickInspectButton(*app, binWindow));
    Ref<WorkspaceInspector> workspace = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(workspace);
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    const long selected = workspace->tabView()->selectedTabViewIndex();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(workspace->tabView()->tabViewItems()[size_t(selected)]->identifier(), "Plugins");
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    ASSERT_TRUE(plugins);
    EXPECT_EQ(plugins->selectedPlugin(), bin);
    plugins->deleteAllPlugins();
    c->tearDown();
}
