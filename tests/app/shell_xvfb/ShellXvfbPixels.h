#pragma once
// What the X server shows of a view in the shell's windows (link XScreenshot.cpp).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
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

// A rectangle as "w x h at x,y" for failure messages.
inline std::string describe(const gfx::Rect& r) {
    return std::to_string(int(r.width())) + "x" + std::to_string(int(r.height())) + " at " +
           std::to_string(int(r.x())) + "," + std::to_string(int(r.y()));
}

// Whether each channel is within the tolerance of the grey level.
inline bool grey(uint32_t rgb, int level, int tolerance = 12) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((rgb >> shift) & 0xFF) - level) > tolerance) return false;
    return true;
}

// Whether each channel of a 0xRRGGBB pixel is within the tolerance of the wanted one's.
inline bool nearRGB(uint32_t rgb, uint32_t want, int tolerance = 12) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
}
}  // namespace shellxvfb

namespace shellxvfb {
// What the X server shows in that region of the screen (in its coordinates), written as
// <name>.png into the folder JEXO_SCREENSHOT_DIR names (scripts/screenshots builds the user
// guide's pictures from them); nothing is written while it is unset. False when none of the
// region is on screen or the file is not written.
inline bool saveScreenshot(gfx::Rect region, const std::string& name) {
    Ref<ui::Screen> screen = ui::Screen::mainScreen();
    if (!screen) return false;
    const gfx::Rect r = region.intersection(ui::Screen::toWindowSystem(screen->frame()));
    const int w = int(r.width()), h = int(r.height());
    const std::vector<uint32_t> rgb = xshot::grab(int(r.x()), int(r.y()), w, h);
    if (w <= 0 || h <= 0 || rgb.size() != size_t(w) * size_t(h)) return false;
    const char* dir = std::getenv("JEXO_SCREENSHOT_DIR");
    if (!dir || !*dir) return true;
    std::vector<uint8_t> rgba;
    rgba.reserve(rgb.size() * 4);
    for (uint32_t p : rgb) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
    Ref<ui::Image> image = ui::Image::makeWithRGBA(w, h, rgba.data());
    return image && image->writeToFile(std::string(dir) + "/" + name + ".png");
}
// The same for the view's part on screen, for a whole window, and for the whole screen.
inline bool saveScreenshot(const ui::View& view, const std::string& name) {
    return view.window() && saveScreenshot(ui::Screen::toWindowSystem(view.window()->convertRectToScreen(
                                               view.convertRectToView(view.bounds(), nullptr))),
                                           name);
}
inline bool saveScreenshot(const ui::Window& window, const std::string& name) {
    return saveScreenshot(ui::Screen::toWindowSystem(window.frame()), name);
}
inline bool saveScreenshot(const std::string& name) {
    Ref<ui::Screen> screen = ui::Screen::mainScreen();
    return screen && saveScreenshot(ui::Screen::toWindowSystem(screen->frame()), name);
}

// A picture of windows for the user guide, only while JEXO_SCREENSHOT_DIR is set: each brought to
// the front in turn, as a user's click would, and the box around them shot after half a second of
// the event loop so they and their item controls (drawn by a timer) show what they draw now;
// with `from`, only the part from that view's top edge down. A picture is no check;
// scripts/screenshots tells a missing one.
inline void guideShot(const std::vector<ui::Window*>& windows, const std::string& name,
                      const ui::View* from = nullptr) {
    const char* dir = std::getenv("JEXO_SCREENSHOT_DIR");
    if (!dir || !*dir || windows.empty()) return;
    for (ui::Window* w : windows) w->orderFront();
    ui::Application::sharedApplication()->runUntil([] { return false; }, 0.5);
    gfx::Rect region = ui::Screen::toWindowSystem(windows.front()->frame());
    for (ui::Window* w : windows) region = region.unionWith(ui::Screen::toWindowSystem(w->frame()));
    if (from && from->window()) {
        const gfx::Rect view = from->window()->convertRectToScreen(from->convertRectToView(from->bounds(), nullptr));
        const double top = ui::Screen::toWindowSystem(view).y();
        if (top > region.y() && top < region.maxY()) region = {region.x(), top, region.width(), region.maxY() - top};
    }
    saveScreenshot(region, name);
}
inline void guideShot(ui::Window& window, const std::string& name, const ui::View* from = nullptr) {
    guideShot(std::vector<ui::Window*>{&window}, name, from);
}
}  // namespace shellxvfb
