// The pointer read on an X server, on the main thread and on others.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"

// After gtest, which has a type of the name Xlib defines as a macro.
#include <X11/Xlib.h>

// Another thread reads where the pointer is now (not where the main thread last saw it), in the
// same bottom-left coordinates as the main thread.
TEST(PointerXvfbTest, AnyThreadReadsThePointerWhereItIsNow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_EQ(app->platformName(), "xcb");
    const gfx::Rect screen = ui::Screen::mainScreen()->frame();
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    auto warp = [&](int px, int py) {
        XWarpPointer(x, 0, DefaultRootWindow(x), 0, 0, 0, 0, px, py);
        XSync(x, False);
    };
    auto offMain = [] {
        std::optional<gfx::Point> read;
        std::thread([&] { read = ui::Event::mouseLocation(); }).join();
        return read;
    };
    warp(5, 7);
    const std::optional<gfx::Point> first = ui::Event::mouseLocation();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, gfx::Point(5, screen.size.height - 7));

    struct Case {
        int x, y;
    };
    for (const Case c : {Case{100, 200}, Case{0, 0}, Case{1279, 1023}, Case{640, 1}, Case{321, 654}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        warp(c.x, c.y);
        const gfx::Point expected(c.x, screen.size.height - c.y);
        EXPECT_EQ(offMain(), std::optional<gfx::Point>(expected));
        EXPECT_EQ(ui::Event::mouseLocation(), std::optional<gfx::Point>(expected));
    }
    XCloseDisplay(x);
}
