#pragma once
// What the X server shows of a view in the shell's windows (link XScreenshot.cpp).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace shellxvfb {
// The view's pixels as 0xRRGGBB, rows from the top.
inline std::vector<uint32_t> onScreen(const ui::View& view) {
    const gfx::Rect r =
        ui::Screen::toWindowSystem(view.window()->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr)));
    return xshot::grab(int(r.x()), int(r.y()), int(r.width()), int(r.height()));
}

// The screen pixel (0xRRGGBB) at a point of the view in that window, or 0 off screen.
inline uint32_t screenPixel(const ui::Window& window, const ui::View& view, gfx::Point inView) {
    const gfx::Point inWindow = view.convertPointToView(inView, nullptr);
    const gfx::Rect onScreen = window.convertRectToScreen(gfx::Rect(inWindow, {1, 1}));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0 : px[0];
}

// Whether each channel is within the tolerance of the grey level.
inline bool grey(uint32_t rgb, int level, int tolerance = 12) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((rgb >> shift) & 0xFF) - level) > tolerance) return false;
    return true;
}
}  // namespace shellxvfb
