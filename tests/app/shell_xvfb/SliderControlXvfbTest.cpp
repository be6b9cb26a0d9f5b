// A slider control in a real window: the composition tab of the test-pattern layer made from
// the Output menu shows its opacity as a slider control; a drag across it sets the opacity, the
// screen shows the bar in the theme's colours with its name, and a right click's menu gives the
// slider a data source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/slider/SliderControlDrawing.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The control as the screen shows it: rows from the top, 0xRRGGBB.
struct OnScreen {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // At (x, y) of the control's bounds (y up).
    uint32_t at(double x, double y) const {
        const int px = int(x), py = height - 1 - int(y);
        if (px < 0 || py < 0 || px >= width || py >= height) return 0xFFFFFFFF;
        return pixels[size_t(py) * size_t(width) + size_t(px)];
    }
};

OnScreen grab(const ui::Window& window, const ui::View& view) {
    const gfx::Rect onScreen = window.convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    OnScreen out;
    out.width = int(onScreen.size.width);
    out.height = int(onScreen.size.height);
    out.pixels = xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.maxY()), out.width, out.height);
    return out;
}

bool near(uint32_t got, const std::optional<ui::Color>& want, int tolerance = 4) {
    if (!want) return false;
    const uint32_t w = want->rgba8() >> 8;
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}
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
    app->processEvents(0.2);
    const gfx::Rect B = opacity->bgSprite()->rect();
    ASSERT_GT(B.width(), 50);
    auto inWindow = [&](double fraction) {
        return opacity->convertPointToView({B.x() + B.width() * fraction, B.midY()}, nullptr);
    };
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, inWindow(0.25)));
    EXPECT_NEAR(model->value(), 0.25, 0.01);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, inWindow(0.3)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, inWindow(0.4)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, inWindow(0.4)));
    EXPECT_NEAR(model->value(), 0.4, 0.01);
    EXPECT_NEAR(layer->compController()->compositee()->opacity(), model->value(), 1e-9);

    // Rendered off the main thread and copied to the screen: fill up to the value, the head,
    // the bar beyond it, the name on the left in the text colour.
    const sliderdraw::Colors colors = sliderdraw::Colors::fromDict(model->getRelevantColorDict());
    OnScreen shown;
    const double head = B.x() + B.width() * model->value();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shown = grab(*window, *opacity);
            return !shown.pixels.empty() && near(shown.at(head, B.midY()), colors.slider) &&
                   near(shown.at(B.x() + B.width() * 0.7, B.midY()), colors.bg);
        },
        20))
        << hex(shown.at(head, B.midY())) << " " << hex(shown.at(B.x() + B.width() * 0.7, B.midY()));
    EXPECT_TRUE(near(shown.at(head - 20, B.y() + 2 + B.height() * 0.3), colors.fill))
        << hex(shown.at(head - 20, B.y() + 2 + B.height() * 0.3));
    int light = 0;
    for (double x = B.x() + 2; x < B.x() + 40; ++x)
        for (double y = B.y(); y < B.maxY(); ++y) light += ((shown.at(x, y) >> 8) & 0xFF) > 200;
    EXPECT_GT(light, 10) << "no name text on the left";

    // A right click inspects the slider; its menu's "Use Data Source" gives it a source.
    const std::string node = "SliderXvfb";
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + node, true);
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (long i = 0; menu.itemAtIndex(i); ++i) titles.push_back(menu.itemAtIndex(i)->title());
        Ref<ui::MenuItem> use = menu.itemWithTitle("Use Data Source");
        return use && use->submenu() ? use->submenu()->itemWithTitle(node) : nullptr;
    });
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, inWindow(0.8)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, inWindow(0.8)));
    ui::Menu::setTestHandler(nullptr);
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
