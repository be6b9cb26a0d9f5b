// GL sprite views on the headless display: drawing from a worker thread under glLock into the
// presented frame, initialisation on the main thread, hosted views and flipped hosts in the
// frame's pixels, fence pacing, the lock rules and teardown during a draw.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/uitoolbox/KXSpriteGLView.h"
#include "platform/uitoolbox/KXView.h"
#include "tests/platform/uitoolbox/SpriteTestSupport.h"

using gfx::Rect;
using spritetest::Recorder;

namespace {
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

// Fills the sprite's rect with the colour named by its user info.
void glFill(Object&, const Ref<KXSprite>& s) {
    ui::Color c = ui::Color::system(s->userInfo().toString());
    Rect r = s->rect();
    glColor4d(c.red, c.green, c.blue, c.alpha);
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
}

Ref<KXSprite> addFilled(const Ref<KXSpriteManager>& m, const Ref<Object>& delegate, const char* colour, const Rect& r) {
    Ref<KXSprite> s = m->makeNewSpriteAtTopForRect(r);
    s->setUserInfo(Value(colour));
    s->setDelegate(delegate);
    s->setDrawCallback(glFill);
    return s;
}

// Exposes the fence fields and counts initialisations.
class ProbeView : public KXSpriteGLView {
public:
    static Ref<ProbeView> make(const Rect& frame) { return makeView<ProbeView>(frame); }
    void initializeGL() override {
        KXSpriteGLView::initializeGL();
        inits.push_back({std::this_thread::get_id(), gl::Context::current() == openGLContext()});
    }
    bool fencesExist() const { return fenceA.exists() && fenceB.exists(); }

    std::vector<std::pair<std::thread::id, bool>> inits;  // thread, context bound

protected:
    using KXSpriteGLView::KXSpriteGLView;
    friend struct ::ObjectFactory;
};

class SpriteGLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        view = ProbeView::make(Rect(0, 0, 64, 32));
        // No EGL is a broken machine here (Mesa is installed), never a skip.
        ASSERT_TRUE(view->openGLContext()) << "no engine GL context";
        view->setClearColor(ui::Color::blueColor());
        delegate = Recorder::make();
    }
    // The frame's pixel at view point (x, y) (y up from the bottom).
    static uint32_t at(const Ref<ui::Image>& img, int x, int y) { return img->rgbaAt(x, img->height() - 1 - y); }

    Ref<ui::Application> app;
    Ref<ProbeView> view;
    Ref<Recorder> delegate;
};
}  // namespace

TEST_F(SpriteGLViewTest, WorkerDrawsUnderGLLockIntoTheFrame) {
    Ref<KXSprite> s = addFilled(view->spriteManager(), delegate, "red", Rect(0, 0, 16, 16));
    std::set<std::thread::id> drawThreads;
    bool lockHeldElsewhere = false, contextBound = false;
    s->setDrawCallback([&](Object& d, const Ref<KXSprite>& sp) {
        drawThreads.insert(std::this_thread::get_id());
        contextBound = gl::Context::current() == view->openGLContext();
        lockHeldElsewhere = !std::async(std::launch::async, [&] {
                                 bool got = view->glLock().try_lock();
                                 if (got) view->glLock().unlock();
                                 return got;
                             }).get();
        glFill(d, sp);
    });

    std::thread::id workerID;
    auto drawOnWorker = [&] {
        return std::async(std::launch::async,
                          [&] {
                              workerID = std::this_thread::get_id();
                              return view->performDrawing(view->backingBounds());
                          })
            .get();
    };
    // Before initialisation the worker draws nothing and the main thread initialises.
    EXPECT_FALSE(drawOnWorker());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->initialized(); }, 10));
    ASSERT_EQ(view->inits.size(), 1u);
    EXPECT_EQ(view->inits[0].first, std::this_thread::get_id());
    EXPECT_TRUE(view->inits[0].second);

    ASSERT_TRUE(drawOnWorker());
    EXPECT_EQ(drawThreads, (std::set<std::thread::id>{workerID}));
    EXPECT_TRUE(lockHeldElsewhere);
    EXPECT_TRUE(contextBound);
    EXPECT_EQ(gl::Context::current(), nullptr);  // the main thread's binding is untouched
    EXPECT_EQ(view->framesPresented(), 1u);

    Ref<ui::Image> frame = view->lastFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 64);
    ASSERT_EQ(frame->height(), 32);
    EXPECT_EQ(at(frame, 4, 4), kRed);    // the sprite, bottom left
    EXPECT_EQ(at(frame, 4, 28), kBlue);  // cleared above it
    EXPECT_EQ(at(frame, 40, 4), kBlue);

    // The window system paints the presented frame without drawing again.
    Ref<ui::Image> shown = view->grab();
    ASSERT_TRUE(shown);
    EXPECT_EQ(at(shown, 4, 4), kRed);
    EXPECT_EQ(at(shown, 40, 20), kBlue);
    EXPECT_EQ(drawThreads.size(), 1u);
    // A later redraw the window system asks for draws on the main thread.
    view->grab();
    EXPECT_EQ(drawThreads.size(), 2u);
    EXPECT_EQ(view->inits.size(), 1u);
}

TEST_F(SpriteGLViewTest, HostedViewsLandWhereTheirFramesSay) {
    struct Case {
        bool hostFlipped;
        // Points in image rows from the bottom.
        int hostSpriteY, hostedClearY, hostedSpriteY;
    };
    const Case cases[] = {{false, 28, 10, 5}, {true, 3, 26, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostFlipped ? "flipped host" : "unflipped host");
        Ref<ProbeView> v = ProbeView::make(Rect(0, 0, 64, 32));
        v->setFlipped(c.hostFlipped);
        v->setClearColor(ui::Color::blueColor());
        addFilled(v->spriteManager(), delegate, "red", Rect(40, 24, 8, 8));
        // x 8..24, y 4..12 of the host; its sprite in its own bottom-left corner (unflipped).
        Ref<KXView> hosted = KXView::initWithFrame(Rect(8, 4, 16, 8));
        hosted->setClearColor(ui::Color::greenColor());
        addFilled(hosted->spriteManager(), delegate, "red", Rect(0, 0, 4, 4));
        v->addKXSubview(hosted);
        EXPECT_EQ(hosted->spriteCtx(), v->openGLContext());

        ASSERT_TRUE(v->performDrawing(v->backingBounds()));  // main thread: initialises at once
        Ref<ui::Image> f = v->lastFrame();
        ASSERT_TRUE(f);
        EXPECT_EQ(at(f, 44, c.hostSpriteY), kRed);
        EXPECT_EQ(at(f, 20, c.hostedClearY), kGreen);
        EXPECT_EQ(at(f, 9, c.hostedSpriteY), kRed);
        EXPECT_EQ(at(f, 30, 16), kBlue);  // outside everything
    }
}

TEST_F(SpriteGLViewTest, FenceModesKeepDrawingWhenTheGPUIsDone) {
    addFilled(view->spriteManager(), delegate, "red", Rect(0, 0, 8, 8));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        view->setFenceMode(mode);
        uint64_t before = view->framesPresented();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(view->performDrawing(view->backingBounds()));
        EXPECT_EQ(view->framesPresented(), before + 4);
    }
    EXPECT_TRUE(view->fencesExist());  // the context has sync objects (GL 3.2 and later)

    // Marked uninitialised: a worker's next draw is refused and the main thread sets up again.
    view->setInitialized(false);
    EXPECT_FALSE(std::async(std::launch::async, [&] { return view->performDrawing(view->backingBounds()); }).get());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->initialized(); }, 10));
    EXPECT_EQ(view->inits.size(), 2u);
    EXPECT_EQ(view->inits.back().first, std::this_thread::get_id());
}

TEST_F(SpriteGLViewTest, LockRules) {
    EXPECT_TRUE(view->_lock());
    EXPECT_TRUE(view->_lock());  // nests
    EXPECT_EQ(gl::Context::current(), view->openGLContext());
    view->_unlock();
    EXPECT_EQ(gl::Context::current(), view->openGLContext());
    view->_unlock();
    EXPECT_EQ(gl::Context::current(), nullptr);
    view->_unlock();                                                 // unbalanced: logged, ignored
    std::async(std::launch::async, [&] { view->_unlock(); }).get();  // not the owner: ignored
    EXPECT_TRUE(view->glLock().try_lock());
    view->glLock().unlock();

    Ref<ProbeView> empty = ProbeView::make(Rect(0, 0, 0, 0));
    EXPECT_FALSE(empty->performDrawing(Rect(0, 0, 10, 10)));  // nothing to draw into
    EXPECT_EQ(empty->framesPresented(), 0u);
}

TEST_F(SpriteGLViewTest, TeardownWaitsForTheDrawInProgress) {
    ASSERT_TRUE(view->performDrawing(view->backingBounds()));
    Ref<KXSprite> s = addFilled(view->spriteManager(), delegate, "red", Rect(0, 0, 8, 8));
    std::atomic<bool> inside{false}, tearing{false}, sawDeleted{false};
    s->setDrawCallback([&](Object& d, const Ref<KXSprite>& sp) {
        inside = true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Stay in the draw until the main thread's teardown has begun.
        while (!(tearing && view->deleted()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        sawDeleted = view->deleted();
        glFill(d, sp);
    });
    auto worker = std::async(std::launch::async, [&] {
        bool first = view->performDrawing(view->backingBounds());
        bool after = view->performDrawing(view->backingBounds());
        return std::make_pair(first, after);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inside && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(inside);
    tearing = true;
    view->prepareToBeDeleted();  // returns once the worker's draw has finished
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [first, after] = worker.get();
    EXPECT_TRUE(sawDeleted);
    EXPECT_TRUE(first);   // the draw under way completed
    EXPECT_FALSE(after);  // none starts after teardown
    EXPECT_EQ(view->openGLContext(), nullptr);
    EXPECT_EQ(view->lastFrame(), nullptr);
}
