// The wheel through the workspace inspector on a real X server: scrolled to a layer's
// composition tab, a wheel over the unfocused blend-mode pop-up scrolls the inspector and leaves
// the layer's mode as it was; over a movie layer's effect list, its movie strip (and the strip's
// scroll bar), the inspector scrolls up and down, never the strip sideways.

#include <gtest/gtest.h>

#include "app/effects/views/VidFXScrollView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerTabStrip.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/uiobjects/PopUpControlSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/platform/ui/WheelSupport.h"

using namespace shellxvfb;

namespace {
// Climbs from the parent, so a scroll view passed in is never its own answer, and the nearest
// enclosing one wins when several are nested. The result is a plain pointer that keeps nothing
// alive; it is null when no ancestor scrolls, so callers check it before use.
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
    // The row stays negative until the outline lists the new layer. Assigning inside the condition
    // keeps the found row for the rectangle and click below.
    ASSERT_TRUE(app->runUntil([&] { return (row = outline->rowForItem(layer)) >= 0; }, 10));
    const gfx::Rect r = outline->rectOfRow(row);
    click(*window, *outline, {r.midX(), r.midY()});
    Ref<LayerPanels> panels;
    ASSERT_TRUE(app->runUntil(
        [&] {
            // Two conditions must hold at once: the panels exist for the layer, and the workspace
            // shows them. The assignment comes first so the second test gets the panels just
            // found.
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
    // Only the height changes: the maxY edge stays put. A frame at y 100 with height 900 has maxY
    // 1000, so it becomes y 640 with height 360.
    window->setFrame(gfx::Rect(frame.x(), frame.maxY() - 360, frame.width(), 360), true);
    app->processEvents(0.05);

    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    Ref<CompositeeController> controller = panels->compositeeTab()->controller();
    ASSERT_TRUE(comp && controller);
    const Ref<PopUpButtonUIObjectControl>& mode = comp->compModePopUpButton();
    ASSERT_TRUE(mode);
    ASSERT_TRUE(scrollIntoReach(*window, *mode, {mode->bounds().midX(), mode->bounds().midY()}));
    ui::ScrollView* scroll = enclosingScrollView(*mode);
    ASSERT_TRUE(scroll) << "the blend mode is not inside a scrolling view";
    // If the whole document fitted, no wheel could move it, and the last check would fail for a
    // reason unrelated to the pop-up.
    ASSERT_GT(scroll->documentView()->frame().height(), scroll->documentVisibleRect().height())
        << "the inspector does not scroll";
    // The rule tested is for a pop-up without focus, so the case must start that way.
    ASSERT_NE(window->firstResponder(), mode.get());
    // Both are recorded because the control's shown title and the controller's mode are separate
    // readings, and either could change alone.
    const std::string title = popupcontrol::shown(*mode), inUse = controller->compModeTitle();

    // A notch each way: the view moves at least one of them (it may stand at an end).
    double moved = 0;
    for (const bool down : {true, false}) {
        const double top = scroll->documentVisibleRect().origin.y;
        wheelsupport::wheelOver(*mode, down);
        app->processEvents(0.05);
        // Distances are summed without sign, so 30 down and 30 back up count as 60 instead of
        // cancelling to 0. Starting at an end, one pass adds 0 and the other still counts.
        moved += std::abs(scroll->documentVisibleRect().origin.y - top);
        EXPECT_EQ(popupcontrol::shown(*mode), title) << "the wheel changed the pop-up";
        EXPECT_EQ(controller->compModeTitle(), inUse) << "the wheel changed the layer's blend mode";
    }
    EXPECT_GT(moved, 0) << "the inspector did not scroll under the wheel";
    c->tearDown();
}

TEST(WheelXvfbTest, TheWheelOverAMovieLayersEffectListAndStripScrollsTheWorkspaceInspector) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(showSourceTab(*app, *c, layer));
    // A movie from a new bin, played on the layer.
    Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(*app, *c);
    // Two seconds at 10 frames per second make a 20-frame clip. An empty path means no movie was
    // made, which the next check catches.
    const std::string movie = mediafix::make(
        "wheel_red.avi", "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=64x48:r=10:d=2\" -c:v mjpeg -q:v 1");
    ASSERT_TRUE(bin && !movie.empty());
    ASSERT_TRUE(dropAndClickTheFirstClip(*app, *bin, {movie}));
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player && app->runUntil([&] { return player->currentFile() != nullptr; }, 60));
    // Fetched again once the movie is on the layer, so the strip is looked up in the source view
    // shown now.
    Ref<FilePlayerSourceView> source = showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source);
    Ref<ui::View> strip;
    ASSERT_TRUE(app->runUntil([&] { return (strip = source->stripView()) != nullptr; }, 20)) << "no movie strip";
    ui::ScrollView* stripScroll = enclosingScrollView(*strip);
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    Ref<ui::View> effects = panels->fxTab()->controller()->scrollView();
    ASSERT_TRUE(stripScroll && effects);
    Ref<ui::Window> window = c->workspaceWindow();
    // The search starts at the inspector's object view, because starting at the strip would stop
    // at the strip's own scroll view.
    ui::ScrollView* inspector = enclosingScrollView(*WorkspaceInspector::mainInstance()->objectView());
    ASSERT_TRUE(inspector);
    ASSERT_GT(inspector->documentView()->frame().height(), inspector->documentVisibleRect().height())
        << "the inspector does not scroll";

    struct Case {
        const char* where;
        ui::View* view;
        gfx::Point at;  // in the view
    };
    // The last two cases aim at the same view and differ only in height: its middle, then 4 units
    // from its zero edge.
    const Case cases[] = {
        {"the effect list", effects.get(), {effects->bounds().midX(), effects->bounds().midY()}},
        {"the movie strip", stripScroll, {stripScroll->bounds().midX(), stripScroll->bounds().midY()}},
        {"the strip's scroll bar", stripScroll, {stripScroll->bounds().midX(), 4}},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(scrollIntoReach(*window, *k.view, k.at)) << k.where;
        // Read after the view is brought into reach, so only movement caused by the wheel counts
        // as sideways.
        const double sideways = stripScroll->documentVisibleRect().origin.x;
        // Toward the foot, or toward the top when the inspector stands at its foot.
        const double before = inspector->documentVisibleRect().origin.y;
        // An origin of 0 is the foot here: 0 passes false and heads for the top, while 120 passes
        // true and heads for the foot. There is room to move either way, which the next check
        // needs.
        wheelsupport::wheelAt(*k.view, k.at, before > 0);
        app->processEvents(0.05);
        EXPECT_NE(inspector->documentVisibleRect().origin.y, before) << "the inspector did not scroll over " << k.where;
        EXPECT_EQ(stripScroll->documentVisibleRect().origin.x, sideways) << "the strip moved sideways over " << k.where;
    }
    c->tearDown();
}
