// A layer's tabbed panels: which tabs a plain and a group layer get and their titles, typed
// sizes through the group tab, one window for all tabs that goes when the layer goes, and a
// tab in no window shown in its inspector under its title, the group tabs' editor view of the
// sub-layers' corner pins, and the canvas's own tabs.

#include <gtest/gtest.h>

#include "app/effects/core/VidFXChain.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/editors/LayerGroupSpriteView.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/services/RenderSettings.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "tests/app/render/RenderTestSupport.h"

using namespace rendertest;

namespace {
// A solid-colour layer of 64 by 48, the same size as most of the groups made below.
Ref<Layer> plainLayer(const std::string& name) { return colorLayer(name, {64, 48}, {0, 0, 255, 255}); }
}  // namespace

// The lists are compared as ordered vectors, so the order of the tabs is checked as well as their
// titles.
TEST(LayerPanelsTest, PlainAndGroupLayersGetTheirTabsUnderTheirNames) {
    struct Case {
        bool group;
        std::vector<std::string> titles;
    } cases[] = {
        {false, {"P Source", "P FX", "P Composition"}},
        {true, {"P Source", "P Group Controls", "P FX", "P Composition"}},
    };
    for (const Case& c : cases) {
        Ref<Layer> layer = c.group ? group("P", {64, 48}) : plainLayer("P");
        // The first call makes the panels and a repeated call returns the same object, so tabs
        // held elsewhere stay the layer's own.
        Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer);
        ASSERT_TRUE(panels);
        EXPECT_EQ(LayerPanels::panelsForLayer(layer), panels) << "made once";
        std::vector<std::string> titles;
        for (const auto& tab : panels->tabs()) {
            titles.push_back(tab->controllerTabTitle());
            EXPECT_EQ(tab->layer(), layer);
            EXPECT_TRUE(tab->inspectButtonVisibility());
            EXPECT_TRUE(tab->contentView());
        }
        EXPECT_EQ(titles, c.titles) << c.group;
        // Renamed, the tabs and their window-tab receivers follow the new name.
        ASSERT_TRUE(layer->setLayerName("Q"));
        // No panel is rebuilt between the rename and these checks, so a title kept from the time
        // the tab was made would still read "P FX" here.
        EXPECT_EQ(panels->fxTab()->controllerTabTitle(), "Q FX");
        EXPECT_EQ(panels->compositeeTab()->controllerTabTitle(), "Q Composition");
        std::vector<std::string> receivers;
        for (const auto& tab : panels->tabs()) receivers.push_back(tab->tabSpriteReceiver()->receiverDescription());
        // This is the list for a plain layer. A group's extra receiver is inserted at index 1,
        // between source and effects, the same place its tab has in the titles above.
        std::vector<std::string> expected = {"Layer 'Q' Src Controls -> Window Tab",
                                             "Layer 'Q' FX Controls -> Window Tab",
                                             "Layer 'Q' Comp. Controls -> Window Tab"};
        if (c.group) expected.insert(expected.begin() + 1, "Layer 'Q' Group Controls -> Window Tab");
        EXPECT_EQ(receivers, expected) << c.group;
        // Deleting the layer takes its panels out of the lookup and marks the tabs deleted. The
        // local reference keeps the panels object alive, so its effects tab can still be asked
        // afterwards.
        layer->prepareToBeDeleted();
        EXPECT_FALSE(LayerPanels::existingPanelsForLayer(layer.get()));
        EXPECT_TRUE(panels->fxTab()->deleted());
    }
    EXPECT_FALSE(LayerPanels::panelsForLayer(nullptr));
}

// Both fields are filled in before the tab is told they were used, because one call takes width
// and height together. The size is then read back from the group controller and from the width
// field.
TEST(LayerPanelsTest, GroupTabFieldsSetTheCheckedRenderSize) {
    Ref<Layer> layer = group("Sized", {64, 48});
    Ref<LayerGroupTab> tab = LayerPanels::panelsForLayer(layer)->groupTab();
    ASSERT_TRUE(tab && tab->sizeFields.width && tab->sizeFields.height);
    EXPECT_EQ(tab->sizeFields.width->stringValue(), "64");
    // The rows cover an expression, the lower limit and rounding: "1920/2" becomes 960, "0" and
    // "-5" are both raised to 1, and "959.5" is rounded to 960.
    struct Case {
        const char *width, *height;
        gfx::Size size;
    } cases[] = {{"1920/2", "540", {960, 540}}, {"0", "-5", {1, 1}}, {"959.5", "100", {960, 100}}};
    for (const Case& c : cases) {
        tab->sizeFields.width->setStringValue(c.width);
        tab->sizeFields.height->setStringValue(c.height);
        tab->sizeFieldUsed();
        EXPECT_EQ(layer->groupController()->renderSize(), c.size) << c.width;
        // In the second row the field must change from the typed "0" to 1, so what is displayed
        // agrees with the size in use.
        EXPECT_EQ(tab->sizeFields.width->intValue(), int(c.size.width)) << "the field shows what was taken";
    }
    layer->prepareToBeDeleted();
}

TEST(LayerPanelsTest, GroupTabsShowTheSublayerEditorAndOnlyTheCanvasTabTheHandlesSwitch) {
    // Installed before the group's panels are made, since the tab is expected to hold a
    // LayerGroupSpriteView from the start.
    quadediting::install();
    Ref<Layer> layer = group("Edited", {64, 48});
    canvas()->insertLayers({layer}, 0, nullptr);
    // The last argument is the parent: the group went in with null, at the canvas's top level, and
    // this layer goes inside the group. The editor must list this inner layer and not the group
    // itself.
    canvas()->insertLayers({plainLayer("Inner")}, 0, layer);
    Ref<LayerGroupTab> tab = LayerPanels::panelsForLayer(layer)->groupTab();
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->showHandlesToggle) << "a group layer's tab has no handles switch";
    auto view = std::dynamic_pointer_cast<LayerGroupSpriteView>(tab->sublayerSpriteView);
    ASSERT_TRUE(view && tab->zoomInButton && tab->zoomOutButton);
    EXPECT_TRUE(view->isDescendantOf(tab->contentView().get()));
    EXPECT_EQ(view->lastGroupSize(), gfx::Size(64, 48));
    // Updated by hand so that the sprites are built now and the names can be read without waiting
    // for a frame.
    view->updateSprites();
    EXPECT_EQ(view->groupManager()->rectLayerNames(), std::vector<std::string>{"Inner"});
    // The zoom button's model zooms the view; the group's new size reaches it.
    tab->zoomInButton->performClick();
    // The click reaches the view by way of the event loop, so the factor is waited for, ten
    // seconds at most, instead of being read at once.
    EXPECT_TRUE(
        ui::Application::sharedApplication()->runUntil([&] { return view->groupManager()->zoomFactor() == 2.0f; }, 10));
    // This goes to the controller directly and leaves the tab's own fields alone. The view's size
    // is read on the next line with no events run, so the controller has to pass it on before it
    // returns.
    layer->groupController()->sizeFieldsUsed("32", "24");
    EXPECT_EQ(view->lastGroupSize(), gfx::Size(32, 24));

    Ref<LayerGroupTab> canvasTab = LayerPanels::panelsForCanvas()->groupTab();
    ASSERT_TRUE(canvasTab && canvasTab->showHandlesToggle && canvasTab->sublayerSpriteView);
    // The tab's switch must use the very button object the canvas's group controller holds; an
    // equal copy would fail this comparison and could drift out of step with the controller.
    EXPECT_EQ(canvasTab->showHandlesToggle->button(), canvas()->groupController()->showHandlesToggle());
    canvas()->deleteAllLayers();
}

TEST(LayerPanelsTest, TabsShareOneWindowThatGoesWithTheLayer) {
    Ref<Layer> layer = plainLayer("Windowed");
    Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer);
    // One call puts all three tabs of a plain layer into one window, with the source tab in front.
    Ref<DragTabWindow> window = panels->openInWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->dragTabViewControllers()->lockCreateArrayCopy().size(), 3u);
    EXPECT_EQ(window->selectedController(), panels->srcTab());
    EXPECT_EQ(panels->openInWindow(), window) << "an open window comes to the front";
    // A tab in a window is not inspected.
    panels->inspect();
    EXPECT_FALSE(panels->fxTab()->inspected());
    layer->prepareToBeDeleted();
    // Gives the event loop a moment to finish closing. The local reference keeps the window object
    // alive, so its tab list can still be read and must be empty.
    ui::Application::sharedApplication()->processEvents(0.1);
    EXPECT_FALSE(panels->fxTab()->dragTabWindow());
    EXPECT_TRUE(window->dragTabViewControllers()->lockCreateArrayCopy().empty());
}

// Windows are told apart by their snapshots: each layer's new window stands apart from those
// already open, so a recall keeps or closes the right one.
TEST(LayerPanelsTest, NewWindowsOfSeveralLayersStandApart) {
    // Holds the layers until the end, so each window is made while the earlier ones are still open
    // and has to differ from them.
    std::vector<Ref<Layer>> layers;
    std::vector<Value> frames;
    for (const char* name : {"Apart 1", "Apart 2", "Apart 3"}) {
        layers.push_back(plainLayer(name));
        Ref<DragTabWindow> window = LayerPanels::panelsForLayer(layers.back())->openInWindow();
        ASSERT_TRUE(window);
        frames.push_back(window->createSnapshot());
    }
    // All three pairs are compared, because windows that alternated between two places would pass
    // the neighbouring pairs and fail only on the first and third.
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_NE(frames[0], frames[2]);
    for (const Ref<Layer>& layer : layers) layer->prepareToBeDeleted();
    ui::Application::sharedApplication()->processEvents(0.1);
}

// Two layers' tabs share a window: selecting a layer (the layer list inspects it) brings its own
// tab into view there.
TEST(LayerPanelsTest, InspectingALayerShowsItsTabInTheWindowsThatHoldIt) {
    Ref<Layer> first = plainLayer("Shown 1"), second = plainLayer("Shown 2");
    Ref<LayerPanels> a = LayerPanels::panelsForLayer(first), b = LayerPanels::panelsForLayer(second);
    Ref<DragTabWindow> window = a->openInWindow();
    ASSERT_TRUE(window);
    window->addController(b->fxTab());
    // Brings the second layer's tab to the front first. Otherwise the first layer's source tab
    // could already be selected, and the next check would pass without inspectOnly doing anything.
    window->selectController(b->fxTab());
    LayerPanels::inspectOnly(first);
    EXPECT_EQ(window->selectedController(), a->srcTab());
    // Only the effects tab of the second layer is in this window, so that is the one selected,
    // although the layer also has a source tab.
    LayerPanels::inspectOnly(second);
    EXPECT_EQ(window->selectedController(), b->fxTab());
    EXPECT_TRUE(b->srcTab()->inspected()) << "its tabs in no window show in their inspectors";
    first->prepareToBeDeleted();
    second->prepareToBeDeleted();
    ui::Application::sharedApplication()->processEvents(0.1);
}

TEST(LayerPanelsTest, ATabInNoWindowShowsInItsInspectorUnderItsTitle) {
    Ref<Layer> layer = plainLayer("Seen");
    Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer);
    // None of the tabs has been put in a window here, so all three are handed to their inspectors;
    // a tab in a window would be passed over.
    panels->inspect();
    struct Case {
        Ref<LayerWinUIController> tab;
        Ref<InspectorObject> inspector;
    } cases[] = {{panels->srcTab(), LayerSrcControllerInspector::sharedInspector()},
                 {panels->fxTab(), LayerFXControllerInspector::sharedInspector()},
                 {panels->compositeeTab(), CompositeeControllerInspector::sharedInspector()}};
    // Each row pairs a tab with the shared inspector for its kind. The inspector must hold that
    // tab and take its title as its own name.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.tab->inspected()) << c.tab->controllerTabTitle();
        EXPECT_EQ(c.inspector->firstInspectedObject(), c.tab);
        EXPECT_EQ(c.inspector->name(), c.tab->controllerTabTitle());
        auto container = std::dynamic_pointer_cast<DragTabViewControllerInspector>(c.inspector)->containerView();
        ASSERT_TRUE(container);
        // The tab's own content view is placed directly inside the inspector's container, so no
        // second view is built for inspection.
        EXPECT_EQ(c.tab->contentView()->superview(), container.get());
    }
    // Two kinds of tab need two inspector objects; with one shared between them, the tab inspected
    // last would displace the other.
    EXPECT_NE(LayerSrcControllerInspector::sharedInspector(), LayerFXControllerInspector::sharedInspector());
    // Deleted, the layer's tabs leave their inspectors.
    layer->prepareToBeDeleted();
    ui::Application::sharedApplication()->processEvents(0.1);
    for (const Case& c : cases) EXPECT_FALSE(c.inspector->firstInspectedObject());
}

// The display-driven setting is static and outlasts a test, so the fixture puts back the value it
// found, even when an assertion ends the test early.
class CanvasPanelsTest : public CanvasTest {
protected:
    void TearDown() override {
        RenderSettings::setDisplayDrivenRenderer(displayDriven);
        CanvasTest::TearDown();
    }
    // Initialised when the fixture is constructed, which is before SetUp and the test body, so it
    // holds the value from before the test changed anything.
    const bool displayDriven = RenderSettings::displayDrivenRenderer();
};

TEST_F(CanvasPanelsTest, TheCanvasTabsSetItsSizeRateAndMasterEffects) {
    // The rate field is there only while the render thread drives the render.
    for (bool driven : {true, false}) {
        // Set before the tab is made, because whether there is a rate field is checked on a newly
        // made tab for each value.
        RenderSettings::setDisplayDrivenRenderer(driven);
        Ref<LayerGroupTab> tab = LayerGroupTab::initForCanvas(c);
        ASSERT_TRUE(tab);
        // A canvas tab belongs to no layer and works on the canvas's own group controller.
        EXPECT_FALSE(tab->layer());
        EXPECT_EQ(tab->controller(), c->groupController());
        EXPECT_EQ(bool(tab->rateField), !driven) << driven;
        tab->prepareToBeDeleted();
    }
    // The loop ended with the setting at false, so this tab has the rate field the cases below
    // type into.
    Ref<LayerGroupTab> tab = LayerGroupTab::initForCanvas(c);
    ASSERT_TRUE(tab && tab->rateField && tab->sizeFields.width);
    EXPECT_EQ(tab->sizeFields.width->stringValue(), "64");
    // Seconds per frame as found at the start; its reciprocal is the rate put back after the
    // cases.
    const double before = c->canvasRenderThread()->interval();
    // The interval is one divided by the rate: "12.5" gives 1 / 12.5 = 0.08 seconds. Text that is
    // no number gives 30 frames per second, and a height of "0" becomes 1. The last row depends on
    // the one before it: "-5" is refused, so the 30 set there remains.
    struct Case {
        const char *width, *height, *rate;
        gfx::Size size;
        double interval;
        const char* shown;
    } cases[] = {{"1280/2", "360", "12.5", {640, 360}, 0.08, "12.5"},
                 {"96", "0", "not a rate", {96, 1}, 1.0 / 30, "30"},
                 {"80", "60", "-5", {80, 60}, 1.0 / 30, "30"}};  // refused: the rate stays
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        tab->sizeFields.width->setStringValue(k.width);
        tab->sizeFields.height->setStringValue(k.height);
        tab->sizeFieldUsed();
        EXPECT_EQ(Canvas::canvasSize(), k.size);
        tab->rateField->setStringValue(k.rate);
        tab->rateFieldUsed();
        EXPECT_DOUBLE_EQ(c->canvasRenderThread()->interval(), k.interval);
        EXPECT_EQ(tab->rateField->stringValue(), k.shown) << "the field shows the rate taken";
    }
    // Goes through the controller as typed text, so the interval is turned back into a rate first.
    // std::to_string writes six decimals, which makes an interval of 1/30 read "30.000000".
    c->groupController()->rateFieldUsed(std::to_string(1.0 / before));
    tab->prepareToBeDeleted();

    // The effects tab edits the canvas's master chain.
    Ref<LayerFXTab> fx = LayerFXTab::initForCanvas(c);
    ASSERT_TRUE(fx && fx->chainScrollView);
    EXPECT_EQ(fx->controllerTabTitle(), "Canvas/Main Output FX");
    // An effect is taken from the list so that the test relies on no particular name. The check
    // for an empty list must come first, since front() on an empty vector is undefined.
    const std::vector<std::string> effects = LayerFXTab::listedEffectNames();
    ASSERT_FALSE(effects.empty());
    ASSERT_TRUE(fx->addEffectNamed(effects.front()));
    // Read from the canvas's own effects controller, which shows that the tab added the effect to
    // the master chain and not to one of its own.
    EXPECT_EQ(c->fxController()->chain()->count(), 1);
    fx->prepareToBeDeleted();
    // Without a canvas both makers return null instead of a tab.
    EXPECT_FALSE(LayerGroupTab::initForCanvas(nullptr));
    EXPECT_FALSE(LayerFXTab::initForCanvas(nullptr));
}
