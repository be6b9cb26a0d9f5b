// A real window on an X server: it maps, is exposed and keeps its frame.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace ui;

TEST(WindowXvfbTest, WindowMapsOnTheXServer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<Application> app = Application::sharedApplication();
    ASSERT_EQ(app->platformName(), "xcb");
    ASSERT_FALSE(Screen::screens().empty());
    Ref<Screen> main = Screen::mainScreen();
    EXPECT_EQ(main->frame(), gfx::Rect(0, 0, 1280, 1024));

    Ref<Window> w = Window::initWithContentRect(gfx::Rect(100, 200, 320, 240), kTitledWindowMask | kClosableWindowMask);
    w->setTitle("JEXO5 window test");
    w->setContentView(View::make());
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 10)) << "window never exposed";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->frame().size, gfx::Size(320, 240));
    EXPECT_EQ(w->contentView()->frame(), gfx::Rect(0, 0, 320, 240));
    w->close();
    EXPECT_FALSE(w->isVisible());
}
