// A button control in a real window: the composition tab of a test-pattern layer made from the
// Output menu shows the layer's visibility toggle as a button control drawn by the render
// pass in the theme's colours; a click turns the model off (and hides the layer), the screen
// shows the off colour, a second click turns it on again, code reaches the same state, and a
// right click's menu binds a data source whose value reaches it too.

#include <gtest/gtest.h>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
void clickAt(ui::Window& window, const ui::View& view, gfx::Point inView) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
}

bool nearRGB(uint32_t got, const ui::Color& want, int tolerance) {
    const uint32_t w = want.withAlpha(1).rgba8() >> 8;
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
}  // namespace

TEST(ButtonControlXvfbTest, TheVisibilityToggleIsAButtonControlDrawnInTheThemeColours) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<LayerPanels>& panels = tab.panels;
    const Ref<DragTabWindow>& window = tab.window;
    const Ref<CompositeeControllerView>& comp = tab.view;
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));

    const Ref<ButtonUIObjectControl>& control = comp->hideButton();
    ASSERT_TRUE(control);
    Ref<ButtonUIObject> model = panels->compositeeTab()->controller()->hideButton();
    ASSERT_TRUE(model);
    EXPECT_EQ(control->button(), model) << "the control shows the controller's own model";
    ASSERT_TRUE(model->boolValue());
    ASSERT_TRUE(app->runUntil([&] { return control->renderedImage() != nullptr; }, 20)) << "never rendered";

    // Inside the body, away from the title: the on fill of the theme (the click inspects the
    // button, so its set is the selected one from then on).
    const gfx::Point inside{6, control->frame().height() / 2};
    const Ref<ColorDict> colors = ButtonUIObject::_buttonColorDict();
    auto fill = [&](const char* selection, const char* key) { return *colors->colorAt({selection, "unsync", key}); };
    EXPECT_TRUE(app->runUntil(
        [&] {
            return nearRGB(shellxvfb::screenPixel(*window, *control, inside), fill("unselected", "onFillColor"), 12);
        },
        20))
        << std::hex << shellxvfb::screenPixel(*window, *control, inside);

    clickAt(*window, *control, inside);
    EXPECT_FALSE(model->boolValue()) << "a click turns the toggle off";
    EXPECT_FALSE(panels->compositeeTab()->controller()->compositee()->visible());
    EXPECT_TRUE(app->runUntil(
        [&] {
            return nearRGB(shellxvfb::screenPixel(*window, *control, inside), fill("selected", "offFillColor"), 12);
        },
        20))
        << std::hex << shellxvfb::screenPixel(*window, *control, inside);

    clickAt(*window, *control, inside);
    EXPECT_TRUE(model->boolValue());
    EXPECT_TRUE(panels->compositeeTab()->controller()->compositee()->visible());

    // The same state from code: the control follows.
    model->setBoolValue(false);
    EXPECT_TRUE(app->runUntil([&] { return !panels->compositeeTab()->controller()->compositee()->visible(); }, 10));
    EXPECT_TRUE(app->runUntil([&] { return control->state() == ui::ControlState::Off; }, 10));
    EXPECT_TRUE(app->runUntil(
        [&] {
            return nearRGB(shellxvfb::screenPixel(*window, *control, inside), fill("selected", "offFillColor"), 12);
        },
        20));

    // A right click inspects the button and opens its menu; "Use Data Source" binds a receiver
    // to the node chosen there, and a value sent to that node reaches the same state.
    ButtonUIObject::uninspectAll();
    const std::string node = "ButtonXvfb";
    shellxvfb::freshInputNode("/" + node);
    const gfx::Point at = control->convertPointToView(inside, nullptr);
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*window, at, [&](ui::Menu& menu) {
        EXPECT_EQ(ButtonUIObject::firstInspectedObject(), model) << "a right press inspects";
        return shellxvfb::dataSourceItem(menu, node);
    });
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Use Data Source");
    EXPECT_FALSE(model->boolValue()) << "the right click changes no value";
    Ref<KXNodeReceiver> bound = model->receiverArray()->lockFirstObject();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->srcString(), "/" + node);
    EXPECT_TRUE(bound->enabled());
    Ref<OSCMessage> msg = OSCMessage::createWithAddress("/" + node);
    msg->addFloat(1);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    EXPECT_TRUE(app->runUntil([&] { return model->boolValue(); }, 10)) << "the node's value turns it on";
    EXPECT_TRUE(app->runUntil([&] { return panels->compositeeTab()->controller()->compositee()->visible(); }, 10));
    EXPECT_TRUE(app->runUntil([&] { return control->state() == ui::ControlState::On; }, 10));
    ButtonUIObject::uninspectAll();
    c->tearDown();
}
