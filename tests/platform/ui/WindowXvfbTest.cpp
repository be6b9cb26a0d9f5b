// Real windows on an X server: one maps, is exposed and keeps its frame; a GL view shares
// the engine's textures, and shows its drawing on the screen again after a move or after its
// window's composition went to the front buffer; the engine's GL closes with the application.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <cstdlib>

#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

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

// The window system's EGL display goes to the engine: a texture made in an engine context
// is readable in a view's context, and the view's drawing shows in its framebuffer.
TEST(WindowXvfbTest, GLViewsShareTexturesWithTheEngine) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<Application> app = Application::sharedApplication();
    if (!GLView::sharesWithEngine()) GTEST_SKIP() << "the X server's GL is not EGL here";

    Ref<gl::Context> engine = gl::Context::create();
    ASSERT_TRUE(engine);
    GLuint texture = 0;
    {
        gl::ContextLock lock(engine);
        ASSERT_TRUE(lock);
        const uint8_t blue[4] = {0, 0, 255, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
        glFinish();
    }

    Ref<Window> w = Window::initWithContentRect(gfx::Rect(0, 0, 64, 64), kTitledWindowMask);
    Ref<GLView> view = GLView::initWithFrame(gfx::Rect(0, 0, 64, 64));
    uint8_t seen[4] = {};
    int draws = 0;
    GLint profile = 0, major = 0, minor = 0;
    bool fixedFunctionWorks = false;
    view->setDrawHandler([&](int width, int height) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        while (glGetError() != GL_NO_ERROR) {}
        glMatrixMode(GL_PROJECTION);  // legacy calls fail in a core context
        glLoadIdentity();
        fixedFunctionWorks = glGetError() == GL_NO_ERROR;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen);
        glViewport(0, 0, width, height);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ++draws;
    });
    w->setContentView(view);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed() && draws > 0; }, 10));
    EXPECT_TRUE(view->hasContext());
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << "profile mask " << profile;
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(fixedFunctionWorks);
    EXPECT_EQ(seen[2], 255);
    EXPECT_EQ(seen[0], 0);
    Ref<Image> frame = view->grabFramebuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rgbaAt(32, 32), 0xFF0000FFu);
    w->close();
    {
        gl::ContextLock lock(engine);
        glDeleteTextures(1, &texture);
    }
}

// A toggle given an image strip draws the tile of its state in place of its title: off, then
// on; without the strip it looks plain again.
TEST(WindowXvfbTest, ButtonsDrawTheTileOfTheirState) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<Application> app = Application::sharedApplication();
    Ref<Window> w = Window::initWithContentRect(gfx::Rect(100, 200, 120, 60), kTitledWindowMask);
    Ref<View> content = View::make();
    w->setContentView(content);
    Ref<Button> button = Button::initWithFrame(gfx::Rect(10, 10, 60, 40), ButtonType::PushOnPushOff);
    button->setTitle("Title");
    content->addSubview(button);
    w->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 10)) << "window never exposed";

    // Tiles of 6 × 4: red, green, blue; shown scaled to 60 × 40, so the centre is one colour.
    Ref<Image> strip = Image::make(18, 4);
    const Color tiles[3] = {Color::redColor(), Color::greenColor(), Color::blueColor()};
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 4; ++y) strip->setColorAt(x, y, tiles[x / 6]);
    button->setImageTile(strip, {6, 4});
    auto centre = [&] { return button->grab()->rgbaAt(30, 20); };
    EXPECT_EQ(centre(), 0xFF0000FFu) << "off";
    button->setState(ControlState::On);
    EXPECT_EQ(centre(), 0x0000FFFFu) << "on";
    button->setImageTile(nullptr, {6, 4});
    const uint32_t plain = centre();
    EXPECT_NE(plain, 0x0000FFFFu);
    EXPECT_NE(plain, 0xFF0000FFu);
    w->close();
}

namespace {
uint32_t screenPixel(int x, int y) {
    const std::vector<uint32_t> px = xshot::grab(x, y, 1, 1);
    return px.empty() ? 0xDEADu : px[0];
}
}  // namespace

// A GL view drawn once and then moved (out of its superview and back, with its superview, or
// through another window) shows its drawing on the screen again, without being asked to.
TEST(WindowXvfbTest, AGLViewMovedShowsItsDrawingAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<Application> app = Application::sharedApplication();
    for (const char* move : {"out and back", "with its superview", "through another window"}) {
        SCOPED_TRACE(move);
        Ref<Window> w = Window::initWithContentRect(gfx::Rect(100, 100, 200, 200), kTitledWindowMask);
        Ref<View> content = View::make();
        w->setContentView(content);
        Ref<View> holder = View::make();
        holder->setFrame(gfx::Rect(0, 0, 200, 200));
        content->addSubview(holder);
        Ref<GLView> view = GLView::initWithFrame(gfx::Rect(0, 0, 200, 200));
        int draws = 0;
        view->setDrawHandler([&](int width, int height) {
            glViewport(0, 0, width, height);
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ++draws;
        });
        holder->addSubview(view);
        w->makeKeyAndOrderFront();
        const gfx::Rect screen = Screen::mainScreen()->frame();
        int x = 0, y = 0;
        auto red = [&] {
            const gfx::Rect r = w->frame();
            x = int(r.midX());
            y = int(screen.size.height - r.midY());
            return screenPixel(x, y) == 0xFF0000u;
        };
        ASSERT_TRUE(app->runUntil([&] { return w->isExposed() && draws > 0 && red(); }, 10));

        if (std::string(move) == "out and back") {
            view->removeFromSuperview();
            app->processEvents(0.1);
            holder->addSubview(view);
        } else if (std::string(move) == "with its superview") {
            holder->removeFromSuperview();
            app->processEvents(0.1);
            content->addSubview(holder);
        } else {
            Ref<Window> other = Window::initWithContentRect(gfx::Rect(400, 100, 200, 200), kTitledWindowMask);
            other->setContentView(View::make());
            other->makeKeyAndOrderFront();
            ASSERT_TRUE(app->runUntil([&] { return other->isExposed(); }, 10));
            other->contentView()->addSubview(view);
            app->processEvents(0.1);
            holder->addSubview(view);
            other->close();
        }
        EXPECT_TRUE(app->runUntil(red, 10))
            << "the screen shows " << std::hex << screenPixel(x, y) << std::dec << " after " << draws << " draws";
        w->close();
    }
}

// A window whose composition context is left drawing to the front buffer (as the software
// driver sometimes starts one) shows its next frames all the same, not the stale back buffer.
TEST(WindowXvfbTest, AWindowComposedIntoItsFrontBufferShowsItsFramesAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<Application> app = Application::sharedApplication();
    Ref<Window> w = Window::initWithContentRect(gfx::Rect(120, 120, 160, 160), kTitledWindowMask);
    w->setContentView(View::make());
    Ref<GLView> view = GLView::initWithFrame(gfx::Rect(0, 0, 160, 160));
    float green = 0;
    view->setDrawHandler([&](int width, int height) {
        glViewport(0, 0, width, height);
        glClearColor(1 - green, green, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    });
    w->contentView()->addSubview(view);
    w->makeKeyAndOrderFront();
    const gfx::Rect screen = Screen::mainScreen()->frame();
    auto shows = [&](uint32_t colour) {
        const gfx::Rect r = w->frame();
        return screenPixel(int(r.midX()), int(screen.size.height - r.midY())) == colour;
    };
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed() && shows(0xFF0000u); }, 10));

    QOpenGLWidget* widget = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QOpenGLWidget* found = top->findChild<QOpenGLWidget*>(); found && top->isVisible()) widget = found;
    ASSERT_NE(widget, nullptr);
    // Connected after the view's own handling: runs once a composition is done, its context
    // still current on the window.
    bool broken = false;
    QMetaObject::Connection breaker = QObject::connect(widget, &QOpenGLWidget::frameSwapped, [&] {
        QOpenGLContext* c = QOpenGLContext::currentContext();
        if (broken || !c || c->isOpenGLES()) return;
        auto drawBuffer = reinterpret_cast<void (*)(GLenum)>(c->getProcAddress("glDrawBuffer"));
        ASSERT_NE(drawBuffer, nullptr);
        drawBuffer(GL_FRONT);
        broken = true;
    });
    widget->update();
    ASSERT_TRUE(app->runUntil([&] { return broken; }, 10));
    QObject::disconnect(breaker);
    green = 1;
    view->setNeedsDisplay(true);
    EXPECT_TRUE(app->runUntil([&] { return shows(0x00FF00u); }, 10)) << "the window keeps its old frame";
    w->close();
}

// The window system's EGL display, which the engine adopted, ends with the application: a
// context bound after that (as statics released at exit do) finds the engine closed and is
// refused without a word, rather than failing on the display that has gone.
TEST(WindowXvfbTest, AContextBoundAfterTheApplicationHasGoneFindsTheEngineClosed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Application::sharedApplication();
    if (!GLView::sharesWithEngine()) GTEST_SKIP() << "the X server's GL is not EGL here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process whose application can end
    EXPECT_EXIT(
        {
            Ref<gl::Context> engine = gl::Context::create();
            Application::shutdown();
            const bool bound = engine && engine->makeCurrent();
            std::exit(engine && !bound && gl::Context::isClosed() ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("could not make GL context")));
}
