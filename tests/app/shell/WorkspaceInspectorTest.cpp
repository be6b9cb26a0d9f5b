// The workspace inspector: its place in the workspace window, the remembered height of each
// tab (top edge kept), the tab view saved across launches, a preset recall that refreshes
// without bringing the window forward, the tap source's button bringing a tap's origin in, and
// the effects tabs showing the assets tab.

#include <gtest/gtest.h>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/players/previews/AssetRefCompModeInspector.h"
#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapSend.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/support/Afresh.h"

TEST(WorkspaceInspectorTest, EachTabKeepsItsHeightAndThePanelItsTopEdge) {
    Ref<AppController> c = AppController::init();
    Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(w && w->tabView() && w->objectView());
    ASSERT_TRUE(w->objectView()->window()) << "the inspector is not in the workspace window";
    EXPECT_EQ(w->objectView()->window(), c->workspaceWindow().get());
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(w->objectView());
    ASSERT_TRUE(pane);
    const int original = w->rememberedHeight(0);
    EXPECT_GT(original, 0);

    w->tabView()->selectTabViewItemAtIndex(3);  // presets
    w->tabViewUsed(nullptr);
    const gfx::Rect before = pane->frame();
    const gfx::Rect windowBefore = c->workspaceWindow()->frame();
    pane->setExpandedSize({before.size.width, 250});
    w->_userResizedObjectView();
    EXPECT_EQ(w->rememberedHeight(3), 250);
    w->tabView()->selectTabViewItemAtIndex(4);
    w->tabViewUsed(nullptr);
    EXPECT_DOUBLE_EQ(pane->frame().size.height, original);
    w->tabView()->selectTabViewItemAtIndex(3);
    w->tabViewUsed(nullptr);
    EXPECT_DOUBLE_EQ(pane->frame().size.height, 250);
    // The chain lays the panel out again; the window keeps its top edge.
    ui::Application::sharedApplication()->processEvents(0.3);
    const gfx::Rect windowAfter = c->workspaceWindow()->frame();
    EXPECT_DOUBLE_EQ(windowAfter.origin.y + windowAfter.size.height, windowBefore.origin.y + windowBefore.size.height);
    c->tearDown();
}

// What a mapping list shows for the workspace inspector's controls names them under it.
TEST(WorkspaceInspectorTest, ItsTabsFaderAndPresetButtonsAreDescribedUnderIt) {
    Ref<AppController> c = AppController::init();
    Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(w && w->tabView() && w->projLayers() && w->projPresets());
    EXPECT_EQ(w->tabView()->uiItemDescription(), "Workspace Inspector, Tab View");
    ASSERT_TRUE(w->projLayers()->masterFader());
    EXPECT_EQ(w->projLayers()->masterFader()->uiItemDescription(),
              "Workspace Inspector -> 'Layers' -> 'Master' Slider");
    Ref<BoolNodeReceiver> next = w->projPresets()->buttonReceiver("Trigger");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->receiverDescription(), "Workspace Inspector -> 'Presets' -> Trigger");
    ASSERT_TRUE(ProjVideoInputs::mainInstance());
    EXPECT_EQ(ProjVideoInputs::mainInstance()->inputTypeModel()->uiItemDescription(),
              "Workspace Inspector -> 'Video Inputs' -> Video Input type Pop-Up Button");
    c->tearDown();
}

TEST(WorkspaceInspectorTest, PresetRecallRefreshesWithoutBringingTheWindowForward) {
    Ref<AppController> c = AppController::init();
    c->workspaceWindow()->orderOut();
    NotificationCenter::defaultCenter().post("PresetDoneNotification");
    EXPECT_FALSE(c->workspaceWindow()->isVisible());
    ASSERT_TRUE(WorkspaceInspector::mainInstance()->makeVisibleOnTab("Plugins"));
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    EXPECT_EQ(WorkspaceInspector::mainInstance()->tabView()->selectedTabViewIndex(), 5);
    c->tearDown();
}

TEST(WorkspaceInspectorTest, TabViewIsSavedAtTerminationAndTheNextLaunchShowsLayers) {
    {
        Ref<AppController> c = AppController::init();
        WorkspaceInspector::mainInstance()->tabView()->selectTabViewItemAtIndex(1);
        c->applicationWillTerminate();
        c->tearDown();
    }
    scanguard::relaunch();  // the quit stopped the scans for the rest of that run
    EXPECT_TRUE(UserDefaults::standard().objectForKey("WITabView").isDictionary());
    Ref<AppController> c = AppController::init();
    EXPECT_EQ(WorkspaceInspector::mainInstance()->tabView()->selectedTabViewIndex(), WorkspaceInspector::kLayersTab);
    c->tearDown();
}

// The tap source's show-input button reaches the inspector through the seam the shell installs.
TEST(WorkspaceInspectorTest, ATapsOriginBringsItsTabForwardSelected) {
    using Origin = MediaPlayerReceiver::TapOrigin;
    Ref<AppController> c = AppController::init();
    Ref<WorkspaceInspector> w = WorkspaceInspector::mainInstance();
    Ref<Canvas> canvas = Canvas::mainCanvas();
    ASSERT_TRUE(w && canvas);
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Chorus"));
    canvas->insertLayers({layer}, 0, nullptr);
    struct Case {
        Origin origin;
        const char* name;
        int tab;
        Ref<Layer> selected;
    } cases[] = {
        {Origin::Layer, "Chorus", WorkspaceInspector::kLayersTab, layer},
        {Origin::Layer, "Nobody", WorkspaceInspector::kLayersTab, nullptr},
        {Origin::CaptureInput, "Cam A", 1, nullptr},
        {Origin::NDI, "Studio (Feed)", 1, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c->workspaceWindow()->orderOut();
        w->tabView()->selectTabViewItemAtIndex(0);
        MediaPlayerReceiver::inspectTapOrigin(k.origin, k.name);
        EXPECT_TRUE(c->workspaceWindow()->isVisible());
        EXPECT_EQ(w->tabView()->selectedTabViewIndex(), k.tab);
        if (k.origin == Origin::Layer) {
            EXPECT_EQ(w->selectedLayer(), k.selected);
        }
    }
    canvas->deleteLayer(layer);

    // A plug-in's tap is named by the plug-in and selects it in the plug-in list.
    Ref<ProjPlugins> plugins = ProjPlugins::make();
    Ref<ClockPlugin> clock = ClockPlugin::make();
    plugins->pluginArray()->lockAddObject(clock);
    Ref<KXTapSend> tap = KXTapSend::initWithNamePluginPtr("Clock Tap", clock);
    const MediaPlayerReceiver::TapOriginTarget target = MediaPlayerReceiver::tapOriginFor(tap);
    EXPECT_EQ(target, (MediaPlayerReceiver::TapOriginTarget{Origin::Plugin, clock->pluginName()}));
    MediaPlayerReceiver::inspectTapOrigin(target.origin, target.name);
    EXPECT_EQ(w->tabView()->selectedTabViewIndex(), 5);
    EXPECT_EQ(plugins->selectedPlugin(), clock);
    tap->prepareToBeDeleted();
    plugins->deleteAllPlugins();
    c->tearDown();
}

// The master effects tab's show-assets button brings the workspace window forward on the assets
// tab, previewing "Main Output"; termination writes the asset library's file.
// The Assets tab is built with the workspace inspector, but the source and composition-mode
// inspectors (each with preview players and their GL contexts) are made when an asset is first
// inspected in them.
TEST(WorkspaceInspectorTest, TheSourceAndModeInspectorsAreMadeWhenAnAssetIsFirstInspected) {
    auto modeInspectors = [] {
        size_t n = 0;
        for (const Ref<InspectorObject>& i : InspectorChainManager::registeredInspectors())
            n += std::dynamic_pointer_cast<AssetRefCompModeInspector>(i) != nullptr;
        return n;
    };
    // Made once a process: after an earlier case of this run inspected an asset, a fresh
    // process shows the first inspection.
    if (AssetRefTXTIMGInspector::existing() || modeInspectors() != 0) return testenv::expectPassesAfresh();
    Ref<AppController> c = AppController::init();
    AssetRefTXTIMG::uninspectAll();
    AssetRefCompMode::uninspectAll();
    EXPECT_FALSE(AssetRefTXTIMG::firstInspectedObject());
    EXPECT_FALSE(AssetRefCompMode::firstInspectedObject());
    EXPECT_FALSE(AssetRefTXTIMGInspector::existing());
    EXPECT_EQ(modeInspectors(), 0u);

    Ref<AssetRefTXTIMG> scene = AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kCompositionSceneType);
    AssetRefTXTIMG::inspectThisObject(scene);
    ASSERT_TRUE(AssetRefTXTIMGInspector::existing());
    EXPECT_EQ(AssetRefTXTIMG::firstInspectedObject(), scene);
    Ref<AssetRefCompMode> mode =
        assettest::scannedCompModes()->assetWithType(AssetRefCompMode::kCoreImageType, "Addition");
    ASSERT_TRUE(mode);
    AssetRefCompMode::inspectThisObject(mode);
    EXPECT_EQ(modeInspectors(), 1u);
    EXPECT_EQ(AssetRefCompMode::firstInspectedObject(), mode);
    EXPECT_FALSE(AssetRefTXTIMG::firstInspectedObject()) << "inspecting a mode empties the source inspector";
    AssetRefCompMode::uninspectAll();
    EXPECT_FALSE(AssetRefCompMode::firstInspectedObject());
    c->tearDown();
}

TEST(WorkspaceInspectorTest, TheEffectsTabShowsTheAssetsTabAndTerminationSavesTheLibrary) {
    Ref<AppController> c = AppController::init();
    c->workspaceWindow()->orderOut();
    Ref<LayerFXController> master = Canvas::mainCanvas()->fxController();
    master->updateControllerTabTitle();
    master->showAssetsClicked(nullptr);
    EXPECT_TRUE(c->workspaceWindow()->isVisible());
    EXPECT_EQ(WorkspaceInspector::mainInstance()->tabView()->selectedTabViewIndex(), 2);
    EXPECT_EQ(AssetRefVidFXChain::inspectorInstance()->previewSourceName(), "Main Output");

    master->saveAssetButtonUsed(nullptr);
    c->applicationWillTerminate();
    c->tearDown();
    EXPECT_FALSE(LayerFXController::presentVidFXAssets.installed());
    scanguard::relaunch();  // the quit stopped the scans for the rest of that run
    AssetMgrVidFX::tearDownMainInstance();
    EXPECT_TRUE(AssetMgrVidFX::mainInstance()->assetWithName("Chain 1")) << "read back from the saved file";
}
