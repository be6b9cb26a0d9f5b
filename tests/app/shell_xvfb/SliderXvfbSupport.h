#pragma once
// Slider controls as a real X server shows them: their pixels, drags along the bar, and the
// check that the bar shows the model's value in the theme's colours (link XScreenshot.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/uiobjects/slider/SliderControlDrawing.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace sliderxvfb {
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

inline OnScreen grab(const ui::Window& window, const ui::View& view) {
    const gfx::Rect onScreen = window.convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    OnScreen out;
    out.width = int(onScreen.size.width);
    out.height = int(onScreen.size.height);
    out.pixels = xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.maxY()), out.width, out.height);
    return out;
}

inline bool near(uint32_t got, const std::optional<ui::Color>& want, int tolerance = 4) {
    if (!want) return false;
    const uint32_t w = want->rgba8() >> 8;
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

inline std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}

// The point at a share of the control's bar (its background sprite), in window coordinates.
inline gfx::Point onBar(const SliderUIObjectControl& control, double fraction) {
    const gfx::Rect B = control.bgSprite()->rect();
    return control.convertPointToView({B.x() + B.width() * fraction, B.midY()}, nullptr);
}

// A left-button drag along the bar from one share to another, in steps.
inline void dragAlong(ui::Window& window, const SliderUIObjectControl& control, double from, double to) {
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, onBar(control, from)));
    for (int step = 1; step <= 4; ++step)
        window.sendEvent(
            ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, onBar(control, from + (to - from) * step / 4)));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, onBar(control, to)));
}

// Rendered off the main thread and copied to the screen: the fill up to the value, the head,
// the bar beyond it in the theme's colours, and the name on the left in the text colour.
inline void expectTheBarShowsItsValue(ui::Application& app, const ui::Window& window,
                                      const SliderUIObjectControl& control) {
    Ref<SliderUIObject> model = control.slider();
    ASSERT_TRUE(model);
    const sliderdraw::Colors colors = sliderdraw::Colors::fromDict(model->getRelevantColorDict());
    const gfx::Rect B = control.bgSprite()->rect();
    OnScreen shown;
    const double head = B.x() + B.width() * model->value();
    const double beyond = B.x() + B.width() * (model->value() + 1) / 2;
    EXPECT_TRUE(app.runUntil(
        [&] {
            shown = grab(window, control);
            return !shown.pixels.empty() && near(shown.at(head, B.midY()), colors.slider) &&
                   near(shown.at(beyond, B.midY()), colors.bg);
        },
        20))
        << hex(shown.at(head, B.midY())) << " " << hex(shown.at(beyond, B.midY()));
    EXPECT_TRUE(near(shown.at(head - 20, B.y() + 2 + B.height() * 0.3), colors.fill))
        << hex(shown.at(head - 20, B.y() + 2 + B.height() * 0.3));
    int light = 0;
    for (double x = B.x() + 2; x < B.x() + 40; ++x)
        for (double y = B.y(); y < B.maxY(); ++y) light += ((shown.at(x, y) >> 8) & 0xFF) > 200;
    EXPECT_GT(light, 10) << "no name text on the left";
}
}  // namespace sliderxvfb
