#pragma once
// The GL sprite views of the LFO and the step sequencer on the X server: a new frame from the
// shared draw thread, a pixel of the last frame or of the screen at a backing point (y up), and
// a backing point in window coordinates for synthetic mouse events.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace spriteviewxvfb {
inline bool near(uint32_t rgb, uint32_t want, int tolerance = 12) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

inline uint32_t framePixel(const ThreadedCallbackSpriteGLView& view, gfx::Point p) {
    Ref<ui::Image> frame = view.lastFrame();
    if (!frame) return 0xFFFFFFFF;
    const int x = int(p.x), y = frame->height() - 1 - int(p.y);
    if (x < 0 || y < 0 || x >= frame->width() || y >= frame->height()) return 0xFFFFFFFF;
    return frame->rgbaAt(x, y) >> 8;
}

inline gfx::Point inWindow(const ThreadedCallbackSpriteGLView& view, gfx::Point backing) {
    const double m = view.localToBackingBoundsMultiplier();
    return view.convertPointToView({backing.x / m, backing.y / m}, nullptr);
}

inline uint32_t screenPixel(const ThreadedCallbackSpriteGLView& view, gfx::Point backing) {
    const gfx::Point w = inWindow(view, backing);
    const gfx::Rect onScreen = view.window()->convertRectToScreen(gfx::Rect(w.x, w.y, 1, 1));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    std::vector<uint32_t> px =
        xshot::grab(int(onScreen.origin.x), int(screen.size.height - onScreen.origin.y - 1), 1, 1);
    return px.empty() ? 0xFFFFFFFF : px[0];
}

// Runs the application until the screen shows rgb at p; a failure names the pixel, the view's
// window and the X window stack, so a covering window or an unpainted view can be told apart.
inline ::testing::AssertionResult screenShows(const ThreadedCallbackSpriteGLView& view, gfx::Point p, uint32_t rgb) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    if (app->runUntil([&] { return near(screenPixel(view, p), rgb); }, 10)) return ::testing::AssertionSuccess();
    std::ostringstream out;
    const ui::Window* window = view.window();
    out << std::hex << "screen 0x" << screenPixel(view, p) << ", frame 0x" << framePixel(view, p) << std::dec << " at ("
        << p.x << ", " << p.y << "); window";
    if (window) {
        const gfx::Rect f = window->frame();
        out << " \"" << window->title() << "\" at (" << f.origin.x << ", " << f.origin.y << ") " << f.size.width << "x"
            << f.size.height << (window->isVisible() ? " visible" : " hidden");
    } else {
        out << " none";
    }
    out << "; stack:\n" << xshot::stacking();
    return ::testing::AssertionFailure() << out.str();
}

inline bool drawFrame(ThreadedCallbackSpriteGLView& view) {
    const uint64_t before = view.framesPresented();
    for (int i = 0; i < 2000 && view.framesPresented() == before; ++i) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
        if (!thread || !thread->perform([done] { done->store(true); })) return false;
        if (!dispatch::runMainQueueUntil([&] { return done->load(); }, 10)) return false;
    }
    return view.framesPresented() > before;
}

// Draws frames until the one presented shows rgb at p (a frame already under way when the
// state changed may show the state before); false after 10 s.
inline bool frameShows(ThreadedCallbackSpriteGLView& view, gfx::Point p, uint32_t rgb) {
    return dispatch::runMainQueueUntil([&] { return drawFrame(view) && near(framePixel(view, p), rgb); }, 10);
}

inline void send(ui::Window& window, const ThreadedCallbackSpriteGLView& view, ui::EventType type, gfx::Point backing,
                 uint32_t modifiers = 0) {
    window.sendEvent(ui::Event::mouseEvent(type, inWindow(view, backing), modifiers));
}
}  // namespace spriteviewxvfb
