// The wheel through the workspace inspector on a real X server: scrolled to a layer's
// composition tab, a wheel over the unfocused blend-mode pop-up scrolls the inspector and leaves
// the layer's mode as it was.

#include <gtest/gtest.h>

#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerTabStrip.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/ui/WheelSupport.h"

using namespace shellxvfb;

namespace {
ui::ScrollView* enclosingScrollView(const ui::View& view) {
    for (ui::View* v = view.superview(); v; v = v->superview())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(v)) return scroll;
    return nullptr;
}
}  // namespace

TEST(WheelXvfbTest, AWheelOverTheLayersBlendModeScrollsTheWorkspaceInspector) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<ui::Window> window = c->workspaceWindow();
    // A click on its row shows its tabs.
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    long row = -1;
    ASSERT_TRUE(app->runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10));
    const gfx::Rect r = outline->rectOfRow(row);
    click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels;
    ASSERT_TRUE(app->runUntil(
        [&] {
            return (panels = LayerPanels::existingPanelsForLayer(layer.get())) && layerShownInWorkspace(*c, panels);
        },
        10))
        << "the new layer's tabs are not in the workspace inspector";
    Ref<LayerTabStripInspector> strip = LayerTabStripInspector::sharedInspector();
    ASSERT_TRUE(shownIn(*app, *strip, window));
    ASSERT_TRUE(scrollIntoReach(*window, *strip->tabView(), {20, 10}));
    ASSERT_TRUE(choosePage(*app, window, *strip->tabView(), 2));
    // Short enough that the inspector scrolls however the panes fall.
    const gfx::Rect frame = window->frame();
    window->setFrame(gfx::Rect(frame.x(), frame.maxY() - 360, frame.width(), 360), true);
    app->processEvents(0.05);

    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    Ref<CompositeeController> controller = panels->compositeeTab()->controller();
    ASSERT_TRUE(comp && controller);
    const Ref<ui::PopUpButton>& mode = comp->compModePopUpButton();
    ASSERT_TRUE(mode);
    ASSERT_TRUE(scrollIntoReach(*window, *mode, {mode->bounds().midX(), mode->bounds().midY()}));
    ui::ScrollView* scroll = enclosingScrollView(*mode);
    ASSERT_TRUE(scroll) << "the blend mode is not inside a scrolling view";
    ASSERT_GT(scroll->documentView()->frame().height(), scroll->documentVisibleRect().height())
        << "the inspector does not scroll";
    ASSERT_NE(window->firstResponder(), mode.get());
    const std::string title = mode->titleOfSelectedItem(), inUse = controller->compModeTitle();

    // A notch each way: the view moves at least one of them (it may stand at an end).
    double moved = 0;
    for (const bool down : {true, false}) {
        const double top = scroll->documentVisibleRect().origin.y;
        wheelsupport::wheelOver(*mode, down);
        app->processEvents(0.05);
        moved += std::abs(scroll->documentVisibleRect().origin.y - top);
        EXPECT_EQ(mode->titleOfSelectedItem(), title) << "the wheel changed the pop-up";
        EXPECT_EQ(controller->compModeTitle(), inUse) << "the wheel changed the layer's blend mode";
    }
    EXPECT_GT(moved, 0) << "the inspector did not scroll under the wheel";
    c->tearDown();
}
