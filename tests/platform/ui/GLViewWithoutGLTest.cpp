// A window holding a GL view on a platform without OpenGL (the offscreen one) shows and
// paints without a context instead of crashing in the flush.

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Window.h"

using namespace ui;

TEST(GLViewWithoutGLTest, WindowWithGLViewShowsAndPaints) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Window> w = Window::initWithContentRect(gfx::Rect(0, 0, 96, 64), kTitledWindowMask);
    Ref<View> content = View::initWithFrame(gfx::Rect(0, 0, 96, 64));
    Ref<GLView> gl = GLView::initWithFrame(gfx::Rect(8, 8, 48, 32));
    int draws = 0;
    gl->setDrawHandler([&](int, int) { ++draws; });
    content->addSubview(gl);
    w->setContentView(content);
    w->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 5));
    gl->setNeedsDisplay(true);
    content->display();
    app->processEvents();
    if (!gl->hasContext()) {
        EXPECT_EQ(draws, 0);
        EXPECT_EQ(gl->grabFramebuffer(), nullptr);
    }
    w->close();
}
