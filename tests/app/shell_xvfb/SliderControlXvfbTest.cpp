// Slider controls in real windows: the composition tab of the test-pattern layer made from the
// Output menu shows its opacity as a slider control, the Workspace Inspector its master fader;
// a drag across one sets its value, the screen shows the bar in the theme's colours with its
// name, and a right click's menu gives the slider a data source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/project/ProjLayers.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/SliderXvfbSupport.h"

namespace {
using sliderxvfb::dragAlong;
using sliderxvfb::expectTheBarShowsItsValue;
using sliderxvfb::onBar;
}  // namespace

TEST(SliderControlXvfbTest, CompositionOpacityDragsShowsAndTakesADataSource) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<Layer>& layer = tab.layer;
    const Ref<DragTabWindow>& window = tab.window;
    const Ref<CompositeeControllerView>& comp = tab.view;
    const Ref<SliderUIObjectControl>& opacity = comp->alphaSlider();
    ASSERT_TRUE(opacity && opacity->window() == window.get());
    Ref<SliderUIObject> model = opacity->slider();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->sliderName(), "Opacity");

    // A drag across the bar: pressed at a quarter, released at 40 %.
    // The render pass lays the bar out.
    ASSERT_TRUE(app->runUntil([&] { return opacity->bgSprite()->rect().width() > 50; }, 20));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, onBar(*opacity, 0.25)));
    EXPECT_NEAR(model->value(), 0.25, 0.01);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, onBar(*opacity, 0.3)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, onBar(*opacity, 0.4)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, onBar(*opacity, 0.4)));
    EXPECT_NEAR(model->value(), 0.4, 0.01);
    EXPECT_NEAR(layer->compController()->compositee()->opacity(), model->value(), 1e-9);
    expectTheBarShowsItsValue(*app, *window, *opacity);

    // A right click inspects the slider; its menu's "Use Data Source" gives it a source.
    const std::string node = "SliderXvfb";
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + node, true);
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(
        *window, onBar(*opacity, 0.8), [&](ui::Menu& menu) { return shellxvfb::dataSourceItem(menu, node); });
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 2),
              (std::vector<std::string>{"Use Data Source", "Use Num FX Asset"}));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Detect MIDI"), titles.end()) << "the inspector's commands";
    bool sourced = false;
    model->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        sourced = r->srcString() == "/" + node && r->enabled();
        return !sourced;
    });
    EXPECT_TRUE(sourced);
    EXPECT_NEAR(model->value(), 0.4, 0.01);
    c->tearDown();
}

// The Workspace Inspector's Layers tab (Windows > Workspace Inspector) shows the master fader
// as a slider control: a drag sets the canvas's master opacity and the screen shows the bar at
// the new value; its right-click menu is the slider's own.
TEST(SliderControlXvfbTest, TheWorkspaceMasterFaderDragsAndShowsItsValue) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Layers"));
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    if (!window->isVisible())
        c->menu()->itemWithTitle("Windows")->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));
    Ref<ProjLayers> layers = WorkspaceInspector::mainInstance()->projLayers();
    ASSERT_TRUE(layers);
    const Ref<SliderUIObjectControl>& fader = layers->masterFaderControl();
    ASSERT_TRUE(fader && fader->window() == window.get());
    Ref<SliderUIObject> model = fader->slider();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->sliderName(), "Master");
    EXPECT_NEAR(model->value(), 1.0, 1e-9);

    // The render pass lays the bar out.
    ASSERT_TRUE(app->runUntil([&] { return fader->bgSprite()->rect().width() > 50; }, 20));
    dragAlong(*window, *fader, 0.9, 0.3);
    EXPECT_NEAR(model->value(), 0.3, 0.02);
    EXPECT_NEAR(RenderContext::current()->masterOpacity(), model->value(), 1e-6);
    expectTheBarShowsItsValue(*app, *window, *fader);

    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*window, onBar(*fader, 0.7));
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 2),
              (std::vector<std::string>{"Use Data Source", "Use Num FX Asset"}));
    EXPECT_NEAR(model->value(), 0.3, 0.02) << "the right click changes no value";
    c->tearDown();
}
