// A movie layer's tabs in the workspace inspector: the layer a new project selects shows its tab
// strip under its name as soon as the Layers tab shows, the source tab keeps its rows at the
// top, a click on a tab of the strip brings that tab into reach, and the strip's Window button
// moves the tabs into one window.

#include <gtest/gtest.h>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/LayerTabStrip.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace shellxvfb;

namespace {
// A movie dropped on a new bin's grid and its cell clicked: it plays on the selected layer (false,
// and the test told which step failed, when it does not).
bool playAMovieFromANewBin(ui::Application& app, AppController& c, const Ref<Layer>& layer) {
    Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(app, c);
    const std::string movie = mediafix::make(
        "layertabs_red.avi", "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=64x48:r=10:d=2\" -c:v mjpeg -q:v 1");
    if (!bin || movie.empty()) {
        ADD_FAILURE() << "no bin or no movie";
        return false;
    }
    if (!dropAndClickTheFirstClip(app, *bin, {movie})) return false;
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    if (player && app.runUntil([&] { return player->currentFile() != nullptr; }, 60)) return true;
    ADD_FAILURE() << "the click played nothing";
    return false;
}

std::string titleBarName(const Ref<InspectorObject>& inspector) {
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    return pane ? pane->objectNameString()->string() : "";
}
}  // namespace

TEST(LayerTabsXvfbTest, AMovieLayersTabsShowUnderItsNameAndMoveIntoTheirWindow) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    openWorkspaceTab(*c, "Files");
    // File > New makes and selects Layer 1 while the Layers tab is not shown.
    fileMenuItem(*c, "New")->performAction();
    ASSERT_EQ(Canvas::mainCanvas()->layerArray()->count(), 1u);
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(playAMovieFromANewBin(*app, *c, layer));

    // Shown, the Layers tab inspects the selected layer: no click on its row.
    openWorkspaceTab(*c, "Layers");
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels) << "the selected layer was not inspected";
    ASSERT_TRUE(app->runUntil([&] { return layerShownInWorkspace(*c, panels); }, 10));
    Ref<LayerTabStripInspector> strip = LayerTabStripInspector::sharedInspector();
    ASSERT_TRUE(shownIn(*app, *strip, window));
    EXPECT_EQ(strip->panels(), panels);
    EXPECT_EQ(titleBarName(strip), layer->layerNameString());
    const std::vector<std::string> labels = strip->labels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1], "FX");
    EXPECT_EQ(labels[2], "Composition");
    // Each tab's pane names the tab; the strip stands above them.
    EXPECT_EQ(titleBarName(CompositeeControllerInspector::sharedInspector()),
              panels->compositeeTab()->controllerTabTitle());
    const auto chain = InspectorChainManager::mainInstance()->workspaceChain()->itemArray()->lockCreateArrayCopy();
    const auto at = [&](const Ref<InspectorObject>& i) { return std::find(chain.begin(), chain.end(), i); };
    EXPECT_LT(at(strip), at(LayerSrcControllerInspector::sharedInspector()));

    // The source tab's rows stand at its top, however tall its pane: its resize handle dragged
    // down makes it taller.
    auto srcPane =
        std::dynamic_pointer_cast<ObjectChainObjectView>(LayerSrcControllerInspector::sharedInspector()->objectView());
    ASSERT_TRUE(srcPane);
    srcPane->updateSpritesIfNeeded();
    Ref<KXSprite> handle = srcPane->resizeHandleSprite();
    ASSERT_TRUE(handle);
    const gfx::Point grip{handle->rect().midX(), handle->rect().midY()};
    ASSERT_TRUE(scrollIntoReach(*window, *srcPane, grip));
    const double before = srcPane->frame().height();
    const gfx::Point from = srcPane->convertPointToView(grip, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from, 0, 1));
    for (int step = 1; step <= 5; ++step)
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {from.x, from.y - 60.0 * step}, 0, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {from.x, from.y - 300}, 0, 1));
    LayerSrcControllerInspector::sharedInspector()->refresh();
    ASSERT_GT(srcPane->frame().height(), before + 100) << "the drag did not make the pane taller";
    const Ref<ui::TextField>& width = panels->srcTab()->sizeFields.width;
    ASSERT_TRUE(width);
    const Ref<ui::View> content = panels->srcTab()->contentView();
    EXPECT_LE(content->bounds().maxY() - width->frame().maxY(), 12) << "rows under empty space";

    // A click on "Composition" in the strip brings the opacity slider into reach.
    ASSERT_TRUE(wheelUntil(*window, 3, [&] { return reaches(*window, *strip->tabView(), {20, 10}); }));
    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    ASSERT_TRUE(comp);
    const Ref<SliderUIObjectControl>& opacity = comp->alphaSlider();
    const gfx::Point onOpacity{opacity->bounds().midX(), opacity->bounds().midY()};
    EXPECT_FALSE(reaches(*window, *opacity, onOpacity)) << "the opacity slider was in reach already";
    ASSERT_TRUE(choosePage(*app, window, *strip->tabView(), 2));
    EXPECT_TRUE(reaches(*window, *opacity, onOpacity)) << "the strip did not bring the composition tab";

    // Window moves the tabs into one window, which names them; the strip leaves with them.
    ASSERT_TRUE(wheelUntil(*window, 3, [&] { return reaches(*window, *strip->windowButton(), {10, 10}); }));
    const Ref<ButtonUIObjectControl>& button = strip->windowButton();
    click(*window, *button, {button->bounds().midX(), button->bounds().midY()});
    Ref<DragTabWindow> tabs;
    ASSERT_TRUE(app->runUntil([&] { return (tabs = panels->compositeeTab()->dragTabWindow()) != nullptr; }, 10));
    EXPECT_EQ(tabs->dragTabViewControllers()->lockCreateArrayCopy().size(), 3u);
    EXPECT_EQ(panels->fxTab()->dragTabWindow(), tabs);
    EXPECT_TRUE(app->runUntil([&] { return strip->countOfObjectsInInspector() == 0; }, 10));
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
