// What the workspace inspector shows of a choice, on a real X server: a click on a tab of a
// layer's strip brings that tab's pane into view (also a click on the tab chosen already) and
// keeps the strip in view above it while both fit; Workspace > Inspect Canvas shows the canvas's
// group tab first, above a media bin's pane; a new control surface, and a click on its row in
// the Plugins tab, show its options in view. The window stays inside the part of the screen that panels
// leave, with its title bar.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>

#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/plugins/mediabin/MediaBrowserInspector.h"
#include "app/render/panels/LayerGroupTab.h"
#include "app/render/panels/LayerTabStrip.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/private/ViewBacking.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XWorkArea.h"

using namespace shellxvfb;

namespace {
// A point just under the top edge of a view: on a pane, its title bar.
gfx::Point nearTop(const ui::View& view) {
    const gfx::Rect b = view.bounds();
    return {b.midX(), view.isFlipped() ? b.minY() + 6 : b.maxY() - 6};
}
bool topInReach(ui::Window& window, const Ref<InspectorObject>& inspector) {
    const Ref<ui::View> pane = inspector->objectView();
    return pane && reaches(window, *pane, nearTop(*pane));
}
// The desktop's work area as a panel or a dock sets it (_NET_WORKAREA on the root window, from
// the screen's top left; an empty one removes it), once the application's screen reports it.
bool setWorkArea(ui::Application& app, int x, int y, int width, int height) {
    const Ref<ui::Screen> screen = ui::Screen::mainScreen();
    if (!screen || !xshot::setWorkArea(x, y, width, height)) return false;
    const double screenHeight = screen->frame().height();
    return app.runUntil(
        [&] {
            const Ref<ui::Screen> now = ui::Screen::mainScreen();
            const gfx::Rect v = now ? now->visibleFrame() : gfx::Rect();
            return width > 0 && height > 0 ? v == gfx::Rect(x, screenHeight - y - height, width, height)
                                           : now && v == now->frame();
        },
        10);
}
// A layer made with the Layers tab's plus button, its tabs shown by a click on its row.
bool aNewLayerShown(ui::Application& app, AppController& c) {
    Ref<Layer> layer = newLayerFromTheLayersTab(app, c);
    return layer && showSourceTab(app, c, layer);
}
// Leaves the desktop as it was (no work area, no window borders) however the test ends.
struct DesktopReset {
    uint64_t window = 0;
    ~DesktopReset() {
        xshot::setWorkArea(0, 0, 0, 0);
        if (window) xshot::setFrameExtents(window, 0, 0, 0, 0);
    }
};
std::vector<Ref<ObjectChainObject>> workspaceChain() {
    return InspectorChainManager::mainInstance()->workspaceChain()->itemArray()->lockCreateArrayCopy();
}
}  // namespace

TEST(WorkspaceChoiceXvfbTest, AStripTabBringsItsPaneIntoViewUnderTheStripAlsoWhenChosen) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(aNewLayerShown(*app, *c));
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<LayerTabStripInspector> strip = LayerTabStripInspector::sharedInspector();
    ASSERT_TRUE(shownIn(*app, *strip, window));
    const Ref<InspectorObject> source = LayerSrcControllerInspector::sharedInspector();
    const Ref<InspectorObject> composition = CompositeeControllerInspector::sharedInspector();
    const auto stripInReach = [&] { return strip->tabView() && reaches(*window, *strip->tabView(), {20, 10}); };
    ASSERT_TRUE(wheelUntil(*window, 3, stripInReach));

    // The window as tall as the screen: the composition tab comes with the strip above it, from
    // which the source tab is one click away. A pane settles into place a moment after the click
    // (its layout catches up), so each is awaited.
    ASSERT_TRUE(choosePage(*app, window, *strip->tabView(), 2));
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, composition); }, 10))
        << "the composition tab is not in view";
    ASSERT_TRUE(stripInReach()) << "the strip left the view";
    ASSERT_TRUE(choosePage(*app, window, *strip->tabView(), 0));
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, source); }, 10)) << "the source tab is not in view";

    // On a screen too short for both (its work area 500 high) the composition tab's top comes
    // to the top; wheeled back up to the strip, a click on the chosen tab brings it again.
    const DesktopReset reset;
    ASSERT_TRUE(setWorkArea(*app, 0, 0, 1280, 500));
    const Ref<ObjectChain> chain = InspectorChainManager::mainInstance()->workspaceChain();
    InspectorChainManager::mainInstance()->chainSizeChanged(chain);
    ASSERT_LE(window->frame().height(), 500);
    ASSERT_TRUE(choosePage(*app, window, *strip->tabView(), 2));
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, composition); }, 10))
        << "the composition tab is not in view";
    ASSERT_TRUE(wheelUntil(*window, 3, stripInReach));
    ASSERT_FALSE(topInReach(*window, composition));
    const Ref<ui::View> chosen = strip->tabView()->buttonArray()->lockObjectAtIndex(2);
    ASSERT_TRUE(chosen);
    click(*window, *chosen, {chosen->bounds().midX(), chosen->bounds().midY()});
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, composition); }, 10))
        << "a click on the chosen tab did not bring it";
    EXPECT_EQ(strip->tabView()->selectedTabViewIndex(), 2);
    EXPECT_TRUE(setWorkArea(*app, 0, 0, 0, 0));  // seen by the application before the next test
    c->tearDown();
}

TEST(WorkspaceChoiceXvfbTest, InspectCanvasShowsTheCanvasGroupTabFirst) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(aNewLayerShown(*app, *c));
    Ref<ui::Window> window = c->workspaceWindow();
    // A bin's window closed: its pane shows in the workspace inspector.
    Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    bin->dragTabWindow()->removeAllControllersAndClose();
    const Ref<MediaBrowserInspector>& binPane = MediaBrowserInspector::shared();
    ASSERT_TRUE(shownIn(*app, *binPane, window));

    c->menu()->itemWithTitle("Workspace")->submenu()->itemWithTitle("Inspect Canvas")->performAction();
    Ref<LayerPanels> panels = LayerPanels::panelsForCanvas();
    const Ref<InspectorObject> group = LayerGroupControllerInspector::sharedInspector();
    ASSERT_TRUE(panels && app->runUntil([&] { return shownInWorkspace(*c, group, panels->groupTab()); }, 20));
    // A turn of the inspector timer settles the chain.
    InspectorChainManager::mainInstance()->refreshTimerProc();
    app->processEvents(0.05);
    const auto chain = workspaceChain();
    const auto at = [&](const Ref<ObjectChainObject>& o) { return std::find(chain.begin(), chain.end(), o); };
    const Ref<ObjectChainObject> strip = LayerTabStripInspector::sharedInspector();
    ASSERT_NE(at(group), chain.end());
    EXPECT_EQ(at(strip) + 1, at(group)) << "the group tab is not the first under the strip";
    EXPECT_LT(at(group), at(binPane)) << "the group tab is under the bin's pane";
    const Ref<ButtonUIObjectControl>& handles = panels->groupTab()->showHandlesToggle;
    ASSERT_TRUE(handles);
    EXPECT_TRUE(reaches(*window, *handles, {handles->bounds().midX(), handles->bounds().midY()}))
        << "Show Handles is not in view";
    c->tearDown();
}

// A new control surface shows its options at once in place of the bin's pane, and a click on
// its row, after the bin's, brings them into view again.
TEST(WorkspaceChoiceXvfbTest, ANewControlSurfaceAndAClickOnItsRowShowItsOptionsInView) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<KXPlugin> bin = newPluginFromThePluginsTab(*c, "Media Bin");
    ASSERT_TRUE(bin);
    Ref<KXPlugin> surface = newPluginFromThePluginsTab(*c, "Control Surface");
    ASSERT_TRUE(surface && surface->dragTabWindow());
    const Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    EXPECT_TRUE(shownIn(*app, *options, window)) << "a new surface's options do not show";
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, options); }, 10)) << "its options are out of view";
    EXPECT_NE(MediaBrowserInspector::shared()->objectView()->window(), window.get()) << "the bin's pane still shows";

    Ref<ProjPluginsView> section = openPluginsTab(*c);
    ASSERT_TRUE(section);
    const Ref<ui::TableView>& table = section->tableView();
    const auto clickRowOf = [&](const Ref<KXPlugin>& plugin) {
        const auto plugins = ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy();
        const long row = long(std::find(plugins.begin(), plugins.end(), plugin) - plugins.begin());
        ASSERT_LT(size_t(row), plugins.size());
        ASSERT_TRUE(scrollIntoReach(*window, *table, {table->rectOfRow(row).midX(), table->rectOfRow(row).midY()}));
        click(*window, *table, {table->rectOfRow(row).midX(), table->rectOfRow(row).midY()});
    };
    clickRowOf(bin);
    ASSERT_TRUE(shownIn(*app, *MediaBrowserInspector::shared(), window));
    clickRowOf(surface);
    EXPECT_TRUE(shownIn(*app, *options, window)) << "the surface's options do not show";
    EXPECT_TRUE(app->runUntil([&] { return topInReach(*window, options); }, 10))
        << "the surface's options are out of view after a click on its row";
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

TEST(WorkspaceChoiceXvfbTest, TheWindowStaysInsideTheScreensFreePartWithItsTitleBar) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(aNewLayerShown(*app, *c));
    Ref<ui::Window> window = c->workspaceWindow();
    QWidget* widget = ui::detail::widgetOf(window->contentView().get());
    ASSERT_TRUE(widget);
    // A panel 40 high along the top, a dock 60 high along the foot, and a title bar of 24 with
    // borders of 2 from a window manager.
    const DesktopReset reset{widget->window()->winId()};
    ASSERT_TRUE(setWorkArea(*app, 0, 40, 1280, 1024 - 100));
    ASSERT_TRUE(xshot::setFrameExtents(reset.window, 2, 2, 24, 2));
    ASSERT_TRUE(app->runUntil([&] { return window->decoratedFrame().height() == window->frame().height() + 26; }, 10));
    // The chain laid out again.
    InspectorChainManager::mainInstance()->chainSizeChanged(InspectorChainManager::mainInstance()->workspaceChain());
    const gfx::Rect free = ui::Screen::mainScreen()->visibleFrame(), decorated = window->decoratedFrame();
    EXPECT_TRUE(free.containsRect(decorated))
        << "the window with its title bar is at " << decorated.x() << ", " << decorated.y() << ", " << decorated.width()
        << " x " << decorated.height() << " outside the free part";
    ui::ScrollView* scroll = dynamic_cast<ui::ScrollView*>(
        InspectorChainManager::mainInstance()->workspaceChain()->chainView()->superview());
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->documentView()->frame().height(), scroll->documentVisibleRect().height()) << "it does not scroll";
    EXPECT_TRUE(xshot::setFrameExtents(reset.window, 0, 0, 0, 0));
    EXPECT_TRUE(setWorkArea(*app, 0, 0, 0, 0));
    c->tearDown();
}
