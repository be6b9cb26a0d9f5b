// A real window on the X server with a GL sprite view: an engine thread renders a texture on
// its own context, then draws the view, whose sprite shows that texture; the X server's pixels
// must show it. Where the window system's GL shares with the engine the frame reaches the
// window as a texture, else as a read-back image. Presses reach the sprite either way.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Fence.h"
#include "platform/gl/Framebuffer.h"
#include "platform/gl/Texture.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteGLView.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

using gfx::Rect;

namespace {
// What the engine thread hands the sprite: its texture and the fence after rendering it.
struct Shared {
    std::mutex lock;
    Ref<gl::Texture> texture;
    Ref<gl::Fence> fence;
    std::set<std::thread::id> drewTexture;
};

class Holder : public Object {
public:
    static Ref<Holder> make() { return makeObject<Holder>(); }

protected:
    Holder() = default;
    friend struct ::ObjectFactory;
};

bool near(uint32_t rgb, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
    return true;
}
}  // namespace

TEST(SpriteGLViewXvfbTest, TextureFromAnEngineThreadShowsInTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_EQ(app->platformName(), "xcb");

    const Rect content(100, 200, 160, 120);
    Ref<ui::Window> window = ui::Window::initWithContentRect(content, ui::kTitledWindowMask);
    window->setTitle("JEXO5 sprite GL view test");
    Ref<KXSpriteGLView> view = KXSpriteGLView::initWithFrame(Rect(0, 0, 160, 120));
    ASSERT_TRUE(view->openGLContext()) << "no engine GL context";
    view->setClearColor(ui::Color::greenColor());
    window->setContentView(view);
    EXPECT_EQ(view->presentsWithoutCopy(), ui::GLView::sharesWithEngine());

    Shared shared;
    Ref<Holder> delegate = Holder::make();
    Ref<KXSprite> sprite = view->spriteManager()->makeNewSpriteAtTopForRect(Rect(40, 30, 80, 60));
    sprite->setDelegate(delegate);
    sprite->setDrawCallback([&shared](Object&, const Ref<KXSprite>& s) {
        std::lock_guard<std::mutex> g(shared.lock);
        if (!shared.texture) return;
        if (shared.fence) shared.fence->waitOnServer();
        shared.drewTexture.insert(std::this_thread::get_id());
        Rect r = s->rect();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, shared.texture->name());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0), glVertex2d(r.minX(), r.minY());
        glTexCoord2d(1, 0), glVertex2d(r.maxX(), r.minY());
        glTexCoord2d(1, 1), glVertex2d(r.maxX(), r.maxY());
        glTexCoord2d(0, 1), glVertex2d(r.minX(), r.maxY());
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    });

    window->makeKeyAndOrderFront();
    // The first redraw initialises the view on the main thread.
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed() && view->initialized(); }, 10));

    // The engine thread: a texture rendered on its own context (left half red, right half
    // blue), then a draw of the view from that thread.
    Ref<gl::Context> engine;
    std::thread::id engineID;
    auto drawn = std::async(std::launch::async, [&] {
        engineID = std::this_thread::get_id();
        engine = gl::Context::create();
        gl::ContextLock lock(engine);
        if (!lock) return false;
        Ref<gl::Framebuffer> fb = gl::Framebuffer::create(64, 64);
        if (!fb) return false;
        fb->bind();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 32, 64);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(32, 0, 32, 64);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        gl::Framebuffer::unbind();
        {
            std::lock_guard<std::mutex> g(shared.lock);
            shared.texture = fb->texture();
            shared.fence = gl::Fence::insert();
        }
        return view->performDrawing(view->backingBounds());
    });
    ASSERT_EQ(drawn.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(drawn.get());

    // The screen: the window's content area in the X server's top-left coordinates.
    Rect x = ui::Screen::toWindowSystem(window->frame());
    int wx = int(x.x()), wy = int(x.y());
    auto onScreen = [&](int vx, int vy) {  // view point, y up
        std::vector<uint32_t> px = xshot::grab(wx + vx, wy + 119 - vy, 1, 1);
        return px.empty() ? 0xFFFFFFFFu : px[0];
    };
    bool shown = app->runUntil(
        [&] {
            return near(onScreen(60, 60), 0xFF0000) && near(onScreen(100, 60), 0x0000FF) &&
                   near(onScreen(10, 10), 0x00FF00);
        },
        10);
    EXPECT_TRUE(shown) << std::hex << "left 0x" << onScreen(60, 60) << ", right 0x" << onScreen(100, 60)
                       << ", outside 0x" << onScreen(10, 10);

    // The frame's pixels are readable whichever way it reached the window.
    Ref<ui::Image> frame = view->lastFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(near(frame->rgbaAt(60, 119 - 60) >> 8, 0xFF0000));
    EXPECT_TRUE(near(frame->rgbaAt(10, 119 - 10) >> 8, 0x00FF00));

    // A redisplay of the view draws it again on the main thread.
    uint64_t presented = view->framesPresented();
    view->setNeedsDisplay(true);
    EXPECT_TRUE(app->runUntil([&] { return view->framesPresented() > presented; }, 10));

    // A press on the sprite, through whatever view shows the frames.
    std::vector<std::pair<int, gfx::Point>> actions;
    sprite->setActionCallback([&](Object&, const Ref<KXSprite>& s) {
        actions.push_back({s->lastActionType(), s->lastActionCoords()});
    });
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {50, 40}));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {55, 40}));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].first, kKXSpriteMouseDown);
    EXPECT_EQ(actions[0].second, (gfx::Point{50, 40}));
    EXPECT_EQ(actions[1].first, kKXSpriteMouseUp);

    {
        std::lock_guard<std::mutex> g(shared.lock);
        EXPECT_TRUE(shared.drewTexture.count(engineID));
        shared.texture.reset();
        shared.fence.reset();
    }
    window->close();
    view->prepareToBeDeleted();
    engine.reset();
}
