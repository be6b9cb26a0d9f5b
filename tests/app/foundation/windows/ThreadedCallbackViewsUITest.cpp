// The shared draw thread of the live control views: rates, visibility, throttled redraw
// requests, teardown during a pass and stopping the thread; and the external-render flags.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "app/foundation/windows/KXSpriteViewExternalRender.h"
#include "app/foundation/windows/NSViewExternalRender.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/foundation/windows/ThreadedCallbackSpriteView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

using gfx::Rect;

namespace {
// Waits until every pass queued so far has run.
bool passesDone() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
    if (!thread || !thread->perform([done] { done->store(true); })) return false;
    return dispatch::runMainQueueUntil([&] { return done->load(); }, 10);
}

class CountingGLView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<CountingGLView> make(const Rect& frame) { return makeView<CountingGLView>(frame); }
    void finishedDrawing() override {
        ThreadedCallbackSpriteGLView::finishedDrawing();
        draws->fetch_add(1);
    }
    std::shared_ptr<std::atomic<int>> draws = std::make_shared<std::atomic<int>>(0);

protected:
    using ThreadedCallbackSpriteGLView::ThreadedCallbackSpriteGLView;
    friend struct ::ObjectFactory;
};

// Holds the first pass inside its drawNow until released.
class BlockingGLView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<BlockingGLView> make(const Rect& frame) { return makeView<BlockingGLView>(frame); }
    void drawNow() override {
        passes.fetch_add(1);
        if (blocked.exchange(false)) {
            entered.set_value();
            release.get_future().wait();
            released.store(true);
        }
    }
    std::atomic<bool> blocked{true}, released{false};
    std::atomic<int> passes{0};
    std::promise<void> entered, release;

protected:
    using ThreadedCallbackSpriteGLView::ThreadedCallbackSpriteGLView;
    friend struct ::ObjectFactory;
};

struct Shown {
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(0, 0, 200, 200), ui::kTitledWindowMask);
    Shown() {
        window->setContentView(ui::View::initWithFrame(Rect(0, 0, 200, 200)));
        window->orderFront();
        ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 5);
    }
    ~Shown() { window->close(); }
    void add(const Ref<ui::View>& v) { window->contentView()->addSubview(v); }
};

// Runs passes (initialising the GL view on the main thread in between) until it drew.
bool drawsOnAPass(const Ref<CountingGLView>& view) {
    int before = view->draws->load();
    for (int i = 0; i < 20 && view->draws->load() == before; ++i) {
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        if (!passesDone()) return false;
    }
    return view->draws->load() > before;
}
}  // namespace

TEST(ThreadedCallbackViews, RatesComeFromTheDefaultAndChangeForAllViews) {
    UserDefaults& defaults = UserDefaults::standard();
    struct Case {
        Value stored;
        double glRate;
    };
    for (const Case& c : {Case{Value(), 20}, Case{Value(10), 10}}) {
        if (c.stored.isNull())
            defaults.removeObjectForKey("itemRenderingFPS");
        else
            defaults.setObject("itemRenderingFPS", c.stored);
        auto gl = ThreadedCallbackSpriteGLView::initWithFrame(Rect(0, 0, 10, 10));
        auto sprite = ThreadedCallbackSpriteView::initWithFrame(Rect(0, 0, 10, 10));
        EXPECT_EQ(gl->throttler()->fps(), c.glRate);
        EXPECT_TRUE(gl->throttler()->running());
        EXPECT_EQ(sprite->throttler()->fps(), 20);  // the default is not read
        ThreadedCallbackSpriteGLView::setMaxDrawFPSForAllViews(7);
        EXPECT_EQ(gl->throttler()->fps(), 7);
        EXPECT_EQ(sprite->throttler()->fps(), 7);
        gl->prepareToBeDeleted();
        gl->setMaxDrawFPS(3);  // ignored after teardown
        EXPECT_EQ(gl->throttler()->fps(), 7);
        EXPECT_FALSE(gl->throttler()->running());
    }
    defaults.removeObjectForKey("itemRenderingFPS");
}

TEST(ThreadedCallbackViews, PassesDrawOnlyViewsThatCanBeSeen) {
    Shown shown;
    auto view = CountingGLView::make(Rect(10, 10, 40, 30));
    auto offWindow = CountingGLView::make(Rect(0, 0, 40, 30));
    view->setMaxDrawFPS(0);  // unthrottled: every pass may draw
    offWindow->setMaxDrawFPS(0);
    shown.add(view);
    ASSERT_TRUE(drawsOnAPass(view));
    EXPECT_EQ(offWindow->draws->load(), 0);

    // The window system's display cycle never draws the view.
    int before = view->draws->load();
    view->drawRect(view->backingBounds());
    EXPECT_EQ(view->draws->load(), before);

    struct Step {
        const char* what;
        std::function<void()> hide, show;
    };
    const Step steps[] = {
        {"hidden view", [&] { view->setHidden(true); }, [&] { view->setHidden(false); }},
        {"hidden window", [&] { shown.window->orderOut(); }, [&] { shown.window->orderFront(); }},
        {"clipped away",
         [&] {
             view->setFrameOrigin({500, 500});
         },
         [&] {
             view->setFrameOrigin({10, 10});
         }},
    };
    for (const Step& s : steps) {
        s.hide();
        before = view->draws->load();
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        ASSERT_TRUE(passesDone());
        EXPECT_EQ(view->draws->load(), before) << s.what;
        s.show();
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        ASSERT_TRUE(passesDone());
        EXPECT_EQ(view->draws->load(), before + 1) << s.what;
    }
}

TEST(ThreadedCallbackViews, ThrottlerKeepsEachViewToItsSlot) {
    Shown shown;
    auto view = CountingGLView::make(Rect(0, 0, 20, 20));
    shown.add(view);
    view->setMaxDrawFPS(0);
    ASSERT_TRUE(drawsOnAPass(view));  // initialised
    view->setMaxDrawFPS(0.001);       // one slot lasts far longer than the test
    ASSERT_TRUE(drawsOnAPass(view));
    int drawn = view->draws->load();
    for (int i = 0; i < 3; ++i) ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    ASSERT_TRUE(passesDone());
    EXPECT_EQ(view->draws->load(), drawn);
}

TEST(ThreadedCallbackViews, ViewTornDownDuringAPassIsNotDrawnOrReleasedThere) {
    Shown shown;
    auto blocker = BlockingGLView::make(Rect(0, 0, 20, 20));
    auto victim = CountingGLView::make(Rect(0, 30, 20, 20));
    victim->setMaxDrawFPS(0);
    shown.add(blocker);
    shown.add(victim);
    auto victimDraws = victim->draws;
    WeakRef<CountingGLView> weakVictim = victim;

    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    ASSERT_EQ(blocker->entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    victim->removeFromSuperview();
    victim->prepareToBeDeleted();
    victim.reset();  // the pass holds the last reference now
    EXPECT_FALSE(weakVictim.expired());
    blocker->release.set_value();
    ASSERT_TRUE(passesDone());
    EXPECT_EQ(victimDraws->load(), 0);
    // The pass handed its reference to the main thread, which released the view.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return weakVictim.expired(); }, 10));
    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    EXPECT_TRUE(passesDone());
}

TEST(ThreadedCallbackViews, SpriteViewAsksForOneRedrawPerSlotWhileFlagged) {
    Shown shown;
    auto view = ThreadedCallbackSpriteView::initWithFrame(Rect(0, 0, 30, 30));
    shown.add(view);
    view->setMaxDrawFPS(0.001);
    view->display();
    ASSERT_FALSE(view->needsDisplay());

    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();  // nothing flagged: no request
    ASSERT_TRUE(passesDone());
    dispatch::drainMainQueue();
    EXPECT_FALSE(view->needsDisplay());

    view->setNeedsRender();
    view->setNeedsRender(true);
    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    ASSERT_TRUE(passesDone());
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return view->needsDisplay(); }, 10));
    view->display();
    EXPECT_FALSE(view->needsRender());  // the redraw cleared it

    view->setNeedsRender();  // flagged again within the same slot: no second request
    ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
    ASSERT_TRUE(passesDone());
    dispatch::drainMainQueue();
    EXPECT_FALSE(view->needsDisplay());
    EXPECT_TRUE(view->needsRender());
}

// A stop holds until a later start-up allows the thread again, so it runs in a process of its
// own. The child is started afresh ("threadsafe"): a forked copy would hold the draw thread and
// the locks of the earlier tests without the threads behind them.
TEST(ThreadedCallbackViewsDeathTest, DrawThreadStopsAndJoins) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // _Exit skips the exit handlers: the child's test home goes first.
            auto leave = [](int code) {
                std::error_code ec;
                std::filesystem::remove_all(testenv::homeFolder(), ec);
                std::_Exit(code);
            };
            auto view = BlockingGLView::make(Rect(0, 0, 10, 10));
            Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
            ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
            if (view->entered.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) leave(2);

            // A stop asked for during a pass returns only once that pass is over.
            std::atomic<bool> stopReturnedAfterThePass{false};
            std::thread stopper([&] {
                ThreadedCallbackSpriteGLView::stopDrawThread();
                stopReturnedAfterThePass.store(view->released.load());
            });
            const bool asked =
                dispatch::runMainQueueUntil([] { return !ThreadedCallbackSpriteGLView::drawThread(); }, 10);
            view->release.set_value();
            stopper.join();
            if (!asked || !stopReturnedAfterThePass.load()) leave(3);
            if (thread->runLoop() || thread->perform([] {})) leave(4);  // the thread has ended

            const int passes = view->passes.load();
            ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();  // does nothing
            if (ThreadedCallbackSpriteGLView::drawThread() || view->passes.load() != passes) leave(5);

            // A shell started again in the process lets the thread be made anew: passes run.
            ThreadedCallbackSpriteGLView::allowDrawThread();
            Ref<KXThreadLoop> again = ThreadedCallbackSpriteGLView::drawThread();
            if (!again || again == thread) leave(6);
            ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
            if (!dispatch::runMainQueueUntil([&] { return view->passes.load() > passes; }, 10)) leave(7);
            ThreadedCallbackSpriteGLView::stopDrawThread();
            leave(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ExternalRenderViews, FlagFollowsCreationDrawingAndTeardown) {
    auto plain = NSViewExternalRender::initWithFrame(Rect(0, 0, 10, 10));
    auto sprite = KXSpriteViewExternalRender::initWithFrame(Rect(0, 0, 10, 10));
    EXPECT_TRUE(plain->needsRender());
    EXPECT_TRUE(sprite->needsRender());

    sprite->grab();  // drawing clears it, a layout request sets it
    EXPECT_FALSE(sprite->needsRender());
    sprite->setSpritesNeedUpdate(true);
    EXPECT_TRUE(sprite->needsRender());
    plain->setNeedsRender(false);
    EXPECT_FALSE(plain->needsRender());

    plain->prepareToBeDeleted();
    sprite->prepareToBeDeleted();
    plain->setNeedsRender();
    sprite->setNeedsRender();
    EXPECT_FALSE(plain->needsRender());
    EXPECT_FALSE(sprite->needsRender());
}
