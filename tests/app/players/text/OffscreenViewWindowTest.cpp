// The offscreen view window draws its view into GPU buffers on the main thread, for whichever
// thread asks, hands them out as buffers or shared surfaces by its upload mode, and a layer
// shows them. Runs on Qt's offscreen platform and under xvfb-run.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/players/fileplayer/MediaPlayer.h"
#include "app/players/sources/text/OffscreenViewWindow.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerFrameSource.h"
#include "app/render/layers/Layer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Image.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

using rendertest::RGBA;

namespace {

// Delegate that keeps a strong reference to every view it is told about, in the order told, so a
// test can check both how many views were reported and that the reported one is the same object as
// theView().
class CreatedViews : public Object, public OffscreenViewWindowDelegate {
public:
    static Ref<CreatedViews> make() { return makeObject<CreatedViews>(); }
    void offscreenViewWindowCreatedView(const Ref<ui::View>& view) override { views.push_back(view); }
    std::vector<Ref<ui::View>> views;
};

// A layer source the way a page player uses the window: every pass asks for a fresh drawing and
// takes the latest one.
class WindowFrameSource : public Object, public LayerFrameSource {
public:
    // The window is filled in after construction, and the other methods use it without a check, so
    // w must not be null.
    static Ref<WindowFrameSource> make(const Ref<OffscreenViewWindow>& w) {
        Ref<WindowFrameSource> source = makeObject<WindowFrameSource>();
        source->window = w;
        return source;
    }
    Ref<KXFrame> allocAndRenderFrame() override {
        // The request comes before the buffer is taken. On the main thread it draws at once, so
        // this pass gets the new picture; on another thread it is only queued, so this pass gets
        // the previous one, or no frame at all before the first drawing.
        window->forceWebWindowRender();
        Ref<KXBuffer> buffer = window->allocAndSafelyGetBuffer();
        if (!buffer) return nullptr;
        Ref<KXFrame> frame = KXFrame::make();
        frame->setImg(buffer);
        return frame;
    }
    gfx::Size playerSize() const override { return window->size(); }
    void setPlayerSize(gfx::Size size) override { window->setSize(size.width, size.height); }
    Ref<OffscreenViewWindow> window;
};

class OffscreenViewWindowTest : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, so the tests can use the canvas and
    // the pool without checking them again.
    void SetUp() override {
        ASSERT_TRUE(rendertest::canvas());
        ASSERT_TRUE(KXBufferPool::globalKXBufferPool()) << "no GL (Mesa surfaceless EGL required)";
    }
    // The cast gives null both for a window without a view and for a view of another class;
    // callers that can't rule this out must check.
    Ref<OVWTestView> testView(const Ref<OffscreenViewWindow>& w) {
        return std::dynamic_pointer_cast<OVWTestView>(w->theView());
    }
    // Waits for the main thread to have run what other threads asked of it.
    static void drain() {
        // The condition is never true, so the loop ends on its time limit and not on the first
        // finished task.
        dispatch::runMainQueueUntil([] { return false; }, 0.05);
    }
};

// A view whose drawing waits (at most 20 s) until the test lets it finish.
class HeldView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<HeldView> make(const gfx::Rect& frame) { return makeObject<HeldView>(frame); }
    void drawRect(const gfx::Rect&, gfx::Context&) override {
        // One mutex and one condition variable serve both flags. The wait gives up the mutex,
        // which lets waitUntilDrawing() and release() get in while the drawing is held. Nothing
        // resets released, so later drawings pass straight through, and after the time limit the
        // drawing goes on even without a release.
        std::unique_lock lock(m);
        drawing = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    }
    bool waitUntilDrawing() {
        std::unique_lock lock(m);
        // Returns false if no drawing starts in time. Since drawing stays true once set, a drawing
        // that began before this call is still noticed.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return drawing; });
    }
    void release() {
        std::lock_guard lock(m);
        released = true;
        changed.notify_all();
    }

protected:
    explicit HeldView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    std::mutex m;
    std::condition_variable changed;
    bool drawing = false, released = false;
};

// Reads the middle pixel, (20, 15) for a 40 by 30 buffer. An unreadable buffer gives a default
// RGBA, so the caller's colour check decides instead of an access outside the pixels.
RGBA centre(const Ref<KXBuffer>& buffer) {
    const rendertest::Picture pic = rendertest::readBuffer(buffer);
    return pic.pixels.empty() ? RGBA{} : pic.at(pic.width / 2, pic.height / 2);
}

}  // namespace

TEST_F(OffscreenViewWindowTest, RendersTheViewAndFollowsItsChanges) {
    Ref<CreatedViews> delegate = CreatedViews::make();
    Ref<OffscreenViewWindow> w =
        OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView, delegate, 0, {40, 30});
    ASSERT_TRUE(w);
    Ref<OVWTestView> view = testView(w);
    ASSERT_TRUE(view);
    // The delegate is told while the window is being made, before any drawing is asked for.
    ASSERT_EQ(delegate->views.size(), 1u);
    EXPECT_EQ(delegate->views[0], view);
    EXPECT_FALSE(w->window()->isVisible());

    // Nothing before the first drawing.
    EXPECT_FALSE(w->allocAndSafelyGetBuffer());
    view->setColor(ui::Color::redColor());
    // This runs on the main thread, so the drawing is finished when the call returns and no
    // drain() is needed before the getter.
    w->forceWebWindowRender();
    Ref<KXBuffer> first = w->allocAndSafelyGetBuffer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (gfx::Size{40, 30}));
    EXPECT_TRUE(rendertest::near(centre(first), RGBA{255, 0, 0, 255})) << centre(first);

    // A change of the view shows in the next drawing; a buffer already taken keeps its picture.
    view->setColor(ui::Color::blueColor());
    w->forceWebWindowRender();
    Ref<KXBuffer> second = w->allocAndSafelyGetBuffer();
    ASSERT_TRUE(second);
    EXPECT_TRUE(rendertest::near(centre(second), RGBA{0, 0, 255, 255})) << centre(second);
    EXPECT_TRUE(rendertest::near(centre(first), RGBA{255, 0, 0, 255})) << centre(first);
    Ref<ui::Image> bitmap = w->allocAndGetBitmapRep();
    ASSERT_TRUE(bitmap);
    // The pixel is packed with red in the highest byte and alpha in the lowest: 0x0000FFFF is red
    // 0, green 0, blue 255, alpha 255.
    EXPECT_EQ(bitmap->rgbaAt(20, 15), 0x0000FFFFu);
}

TEST_F(OffscreenViewWindowTest, RequestsFromOtherThreadsCoalesceOnTheMainThread) {
    Ref<OffscreenViewWindow> w = OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView);
    ASSERT_TRUE(w);
    Ref<OVWTestView> view = testView(w);
    view->setColor(ui::Color::greenColor());
    // The checks below compare against this count, so a drawing made during creation would not
    // upset them.
    const int before = view->drawCount();
    // Joining at once keeps the main thread blocked while the requests come in. It can't serve its
    // queue in that time, which is why the count is still unchanged right after the join.
    std::thread([&] {
        for (int i = 0; i < 50; ++i) w->forceWebWindowRender();
        // The render thread's getter does not draw.
        EXPECT_FALSE(w->allocAndSafelyGetBuffer());
    }).join();
    EXPECT_EQ(view->drawCount(), before);
    drain();
    // Fifty requests made before the main thread got to run end in a single drawing.
    EXPECT_EQ(view->drawCount(), before + 1);
    Ref<KXBuffer> buffer = w->allocAndSafelyGetBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), OffscreenViewWindow::kDefaultSize);
    EXPECT_TRUE(rendertest::near(centre(buffer), RGBA{0, 255, 0, 255})) << centre(buffer);
}

TEST_F(OffscreenViewWindowTest, ResizesOnTheMainThreadAndClampsBadSizes) {
    Ref<OffscreenViewWindow> w = OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView);
    ASSERT_TRUE(w);
    // The main thread sits in join() meanwhile, so the resize can only be queued: it is reported
    // as pending and size() keeps the old value until drain() lets it run.
    std::thread([&] { w->setSize(64, 16); }).join();
    EXPECT_TRUE(w->pendingResizeCall());
    EXPECT_EQ(w->size(), OffscreenViewWindow::kDefaultSize);
    drain();
    EXPECT_FALSE(w->pendingResizeCall());
    EXPECT_EQ(w->size(), (gfx::Size{64, 16}));
    w->forceWebWindowRender();
    ASSERT_TRUE(w->allocAndSafelyGetBuffer());
    // Taking the buffer does not use it up; a second call without a new drawing still gets one.
    EXPECT_EQ(w->allocAndSafelyGetBuffer()->size(), (gfx::Size{64, 16}));

    // The first element names std::pair so that the list's type can be deduced; the others convert
    // to it. NaN has a case of its own because every ordered comparison with it is false, so a
    // plain "not above zero" test would let it through.
    for (auto [width, height] : {std::pair{0.0, 10.0}, {10.0, 0.0}, {-4.0, -4.0}, {std::nan(""), 5.0}})
        w->setSize(width, height);
    EXPECT_EQ(w->size(), (gfx::Size{64, 16}));
    // Too large is handled differently from unusable: the width is cut to the texture limit and
    // the height of 8 is kept, where the sizes above left the window as it was.
    w->setSize(100000, 8);
    EXPECT_EQ(w->size(), (gfx::Size{double(MediaPlayer::maxTextureSide()), 8}));
    w->forceWebWindowRender();
    ASSERT_TRUE(w->allocAndSafelyGetBuffer());
    EXPECT_EQ(w->allocAndSafelyGetBuffer()->size().width, MediaPlayer::maxTextureSide());
}

TEST_F(OffscreenViewWindowTest, WindowsWithoutAViewAndRefusedDelegates) {
    // A view kept in another process: nothing to draw here.
    Ref<OffscreenViewWindow> flash = OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentFlashView);
    ASSERT_TRUE(flash);
    EXPECT_FALSE(flash->theView());
    flash->forceWebWindowRender();
    EXPECT_FALSE(flash->allocAndSafelyGetBuffer());

    // A web view needs its maker; the one registered is used.
    OffscreenViewWindow::setViewMaker(OffscreenViewWindow::kContentWebView, nullptr);
    {
        logging::Capture log;
        // The result is dereferenced directly: without a maker the window is still created, just
        // with no view, and the log tells why.
        EXPECT_FALSE(OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentWebView)->theView());
        EXPECT_TRUE(log.contains("err: no view for content mode 1"));
    }
    OffscreenViewWindow::setViewMaker(OffscreenViewWindow::kContentWebView, [](const gfx::Rect& frame) {
        return Ref<ui::View>(OVWTestView::initWithFrame(frame));
    });
    EXPECT_TRUE(OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentWebView)->theView());
    // Makers are registered on the class, not on a window, so this one would otherwise stay in
    // force for later tests.
    OffscreenViewWindow::setViewMaker(OffscreenViewWindow::kContentWebView, nullptr);

    // The capture has to start before the window is made, because the delegate is refused, and the
    // message logged, during creation.
    logging::Capture log;
    // An Object that does not implement OffscreenViewWindowDelegate. It compiles as a delegate
    // argument, so the mismatch is found at run time; the window then has no delegate but still
    // gets its view.
    struct Stranger : Object {};
    Ref<Object> stranger = makeObject<Stranger>();
    Ref<OffscreenViewWindow> w =
        OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView, stranger);
    ASSERT_TRUE(w);
    EXPECT_TRUE(log.contains("doesn't conform to protocol in -[OffscreenViewWindow setDelegate:]"));
    EXPECT_FALSE(w->delegate());
    EXPECT_TRUE(w->theView());

    // Made off the main thread: refused.
    std::thread([] { EXPECT_FALSE(OffscreenViewWindow::createWithContentMode(3)); }).join();
    // Torn down: draws and hands out nothing.
    w->forceWebWindowRender();
    // A drawing was requested just before, so the empty getter below shows that teardown also
    // gives up a finished drawing and does not merely block new ones.
    w->prepareToBeDeleted();
    w->forceWebWindowRender();
    EXPECT_FALSE(w->allocAndSafelyGetBuffer());
}

TEST_F(OffscreenViewWindowTest, ALayerShowsTheDrawing) {
    Ref<Canvas> c = rendertest::canvas();
    c->setCanvasSize({32, 24});
    Ref<OffscreenViewWindow> w =
        OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView, nullptr, 0, {32, 24});
    ASSERT_TRUE(w);
    Ref<Layer> layer = Layer::create();
    // The window's source takes the place of a file player, so each pass of the canvas that
    // renders this layer goes through allocAndRenderFrame().
    layer->srcController()->setFilePlayer(WindowFrameSource::make(w));
    layer->setLayerSize({32, 24});
    ASSERT_TRUE(layer->setLayerName("Page"));
    c->insertLayers({layer}, 0, nullptr);
    // The render thread's request is drawn by the main thread; the next pass shows it.
    auto show = [&](const ui::Color& color) {
        testView(w)->setColor(color);
        // This pass may still show the old colour; it is needed for the request it queues. drain()
        // then lets the main thread draw, and the second pass picks up the result.
        c->renderCallback();
        drain();
        c->renderCallback();
        return rendertest::readBuffer(c->sTap()->allocAndSafelyGetBuffer());
    };
    const rendertest::Picture yellow = show(ui::Color::yellowColor());
    const rendertest::Picture blue = show(ui::Color::blueColor());
    // The layers are removed before the fatal checks, so a failure there doesn't leave this layer
    // on the canvas that other tests get too.
    c->deleteAllLayers();
    ASSERT_FALSE(yellow.pixels.empty());
    ASSERT_FALSE(blue.pixels.empty());
    EXPECT_TRUE(rendertest::near(yellow.at(16, 12), RGBA{255, 255, 0, 255}, 6)) << yellow.at(16, 12);
    EXPECT_TRUE(rendertest::near(blue.at(16, 12), RGBA{0, 0, 255, 255}, 6)) << blue.at(16, 12);
}

// The getters answer the previous drawing at once while a drawing is under way: they never
// wait for the view to draw.
TEST_F(OffscreenViewWindowTest, GettersDoNotWaitForADrawingUnderWay) {
    Ref<OffscreenViewWindow> w =
        OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView, nullptr, 0, {40, 30});
    ASSERT_TRUE(w);
    Ref<OVWTestView> view = testView(w);
    view->setColor(ui::Color::redColor());
    w->forceWebWindowRender();
    ASSERT_TRUE(w->allocAndSafelyGetBuffer());
    auto held = HeldView::make(gfx::Rect(0, 0, 40, 30));
    // As a subview, held is drawn as part of the view's own drawing and keeps it unfinished until
    // released. It paints nothing itself, so the colours read below come from the view alone.
    view->addSubview(held);
    view->setColor(ui::Color::blueColor());
    Ref<KXBuffer> during;
    Ref<ui::Image> bitmap;
    std::thread getter([&] {
        // On a timeout the thread leaves during empty, and the check after the join reports it.
        if (!held->waitUntilDrawing()) return;
        during = w->allocAndSafelyGetBuffer();
        bitmap = w->allocAndGetBitmapRep();
        held->release();
    });
    // The drawing runs here on the main thread while the other thread calls the getters and then
    // releases it. The limit is longer than the 20 s hold, so a getter that waits for the drawing
    // lets it end by itself and would then bring back blue, not red.
    testenv::finishWithin(std::chrono::seconds(30), "a getter waited for the drawing under way",
                          [&] { w->forceWebWindowRender(); });
    // during and bitmap are written by the other thread without a lock, so they may be read only
    // after this join.
    getter.join();
    ASSERT_TRUE(during);
    EXPECT_TRUE(rendertest::near(centre(during), RGBA{255, 0, 0, 255})) << "the previous drawing";
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->rgbaAt(20, 15), 0xFF0000FFu);
}

// Each upload mode: what a drawing leaves for the three getters, and the shared surface found
// again by its ID from the pool, keeping its drawing after the next one.
TEST_F(OffscreenViewWindowTest, UploadModesAndTheSharedSurface) {
    // The mode 7 has no named constant here and is expected to behave like kUploadNoBuffer: the
    // window is made and keeps the number, but a drawing leaves all three getters empty.
    const struct {
        int64_t mode;
        bool draws;
    } cases[] = {{OffscreenViewWindow::kUploadBitmap, true},
                 {OffscreenViewWindow::kUploadCachedDisplay, true},
                 {OffscreenViewWindow::kUploadShown, true},
                 {OffscreenViewWindow::kUploadNoBuffer, false},
                 {7, false}};
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    for (const auto& c : cases) {
        SCOPED_TRACE("upload mode " + std::to_string(c.mode));
        Ref<OffscreenViewWindow> w = OffscreenViewWindow::createWithContentMode(OffscreenViewWindow::kContentTestView,
                                                                                nullptr, c.mode, {24, 16});
        ASSERT_TRUE(w);
        EXPECT_EQ(w->uploadMode(), c.mode);
        // Only kUploadShown starts with a visible window; after the first drawing the window is
        // hidden in every mode.
        EXPECT_EQ(w->window()->isVisible(), c.mode == OffscreenViewWindow::kUploadShown);
        EXPECT_FALSE(w->allocSafelyGetIOSurfaceRef()) << "nothing before the first drawing";
        testView(w)->setColor(ui::Color::redColor());
        w->forceWebWindowRender();
        EXPECT_FALSE(w->window()->isVisible());
        Ref<KXBuffer> buffer = w->allocAndSafelyGetBuffer();
        Ref<gl::Surface> red = w->allocSafelyGetIOSurfaceRef();
        EXPECT_EQ(bool(w->allocAndGetBitmapRep()), c.draws);
        if (!c.draws) {
            EXPECT_FALSE(buffer);
            EXPECT_FALSE(red);
            continue;
        }
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->size(), (gfx::Size{24, 16}));
        EXPECT_TRUE(rendertest::near(centre(buffer), RGBA{255, 0, 0, 255})) << centre(buffer);
        ASSERT_TRUE(red);
        EXPECT_NE(red->surfaceID(), 0u);
        EXPECT_EQ(red->width(), 24);
        EXPECT_EQ(red->height(), 16);
        // The surface is what the buffer getter hands out now, and asking again copies nothing.
        EXPECT_EQ(w->allocAndSafelyGetBuffer()->localSurfaceRef(), red);
        EXPECT_EQ(w->allocSafelyGetIOSurfaceRef(), red);
        // The surface is looked up by its number alone, without the window, and must show the same
        // picture.
        Ref<KXBuffer> found = pool->allocBufferForIOSurfaceID(red->surfaceID());
        ASSERT_TRUE(found);
        EXPECT_TRUE(rendertest::near(centre(found), RGBA{255, 0, 0, 255})) << centre(found);

        // The next drawing gets a surface of its own from the render thread; the first keeps red.
        red->incrementUseCount();
        testView(w)->setColor(ui::Color::blueColor());
        w->forceWebWindowRender();
        Ref<gl::Surface> blue;
        // The main thread is blocked in join(), so the surface has to be made ready on the asking
        // thread without help from the main one.
        std::thread([&] { blue = w->allocSafelyGetIOSurfaceRef(); }).join();
        ASSERT_TRUE(blue);
        EXPECT_NE(blue->surfaceID(), red->surfaceID());
        EXPECT_TRUE(rendertest::near(centre(pool->allocBufferForIOSurfaceID(blue->surfaceID())), RGBA{0, 0, 255, 255}));
        EXPECT_TRUE(rendertest::near(centre(pool->allocBufferForIOSurfaceID(red->surfaceID())), RGBA{255, 0, 0, 255}));
        // Balances the increment made before the second drawing. It comes after both surfaces have
        // been read back, so red counts as in use throughout the comparison.
        red->decrementUseCount();
        w->prepareToBeDeleted();
        EXPECT_FALSE(w->allocSafelyGetIOSurfaceRef());
    }
}
