// Render threads: calls per interval, pause and resume, the per-thread delete array, and scenes
// handing their context back to the thread that made them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/gl/Context.h"

namespace {

// Counts calls and wakes waiters; waits are bounded.
struct Target : Object {
    // Guards calls and thread while the render thread writes them in call(); the tests read them
    // under the same lock through waitFor() and count().
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    std::thread::id thread;
    // Set before the render thread starts, then run on that thread by each call().
    std::function<void()> onCall;

    void call() {
        std::function<void()> fn;
        {
            std::lock_guard lock(m);
            ++calls;
            thread = std::this_thread::get_id();
            // The hook is copied under the lock but run after it is released, so a hook that
            // blocks for a long time does not hold up count() or waitFor().
            fn = onCall;
        }
        if (fn) fn();
        cv.notify_all();
    }
    bool waitFor(const std::function<bool()>& predicate) {
        std::unique_lock lock(m);
        // The predicate runs with m held, so it reads calls directly; calling count() from it
        // would lock m a second time. On a timeout the result is the predicate's last value.
        return cv.wait_for(lock, std::chrono::seconds(5), predicate);
    }
    int count() {
        std::lock_guard lock(m);
        return calls;
    }
};

struct Tracked : Object {
    std::atomic<std::thread::id>* releasedOn;
    explicit Tracked(std::atomic<std::thread::id>* r) : releasedOn(r) {}
    // Records the thread that drops the last reference, which is what the delete array test is
    // about.
    ~Tracked() override { releasedOn->store(std::this_thread::get_id()); }
};

// The thread gets only a weak reference, so the test's own Ref has to keep the target alive while
// calls are wanted.
Ref<RenderThread> makeThread(const Ref<Target>& target) {
    return RenderThread::initWithTimeInterval(0.001, WeakRef<Target>(target), [](Target& t) { t.call(); });
}

}  // namespace

TEST(RenderThreadTest, CallsItsTargetAndPausesAndResumes) {
    auto target = makeObject<Target>();
    auto thread = makeThread(target);
    EXPECT_DOUBLE_EQ(thread->interval(), 0.001);
    thread->start();
    ASSERT_TRUE(target->waitFor([&] { return target->calls >= 3; }));
    EXPECT_NE(target->thread, std::this_thread::get_id());
    thread->pause();
    EXPECT_TRUE(thread->paused());
    const int paused = target->count();
    thread->start();
    EXPECT_FALSE(thread->paused());
    // A call under way at the pause could add one to the count, so three more are required: with
    // paused at 3 the count must reach 6.
    ASSERT_TRUE(target->waitFor([&] { return target->calls > paused + 2; }));
    thread->stopAndWaitUntilDone();
}

// Teardown pauses the canvas's thread before the process ends: a frame under way must have
// returned by then, and none may start after.
TEST(RenderThreadTest, PauseAndWaitReturnsOnceTheCallUnderWayHasEnded) {
    auto target = makeObject<Target>();
    std::atomic<bool> entered{false}, release{false}, ended{false};
    target->onCall = [&] {
        // Only the first call is held; later ones return at once.
        if (entered.exchange(true)) return;
        // Gives up after about 30 s, so a failed test does not leave the render thread blocked for
        // good.
        for (int i = 0; i < 30000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended.store(true);
    };
    auto thread = makeThread(target);
    thread->start();
    for (int i = 0; i < 30000 && !entered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered.load());
    // The hook cannot end before release is set, so this short wait has to time out.
    EXPECT_FALSE(thread->pauseAndWait(0.05)) << "the held call is still under way";
    release.store(true);
    EXPECT_TRUE(thread->pauseAndWait(30));
    EXPECT_TRUE(ended.load()) << "returned before the call ended";
    const int calls = target->count();
    // Leaves a thread that was not really paused time to make further calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(target->count(), calls) << "a call started after the pause";
    thread->stopAndWaitUntilDone();
}

TEST(RenderThreadTest, ObjectsHandedToTheDeleteArrayAreReleasedOnTheRenderThread) {
    auto target = makeObject<Target>();
    std::atomic<std::thread::id> releasedOn{};
    std::atomic<bool> handed{false};
    target->onCall = [&] {
        if (handed.exchange(true)) return;
        Ref<MutLockArray<Object>> array = RenderThread::threadDeleteArray();
        // A failed ASSERT in a lambda returns from the lambda only; the test body goes on to its
        // own wait.
        ASSERT_TRUE(array);
        // The array holds the only reference once this statement ends, so the destructor runs
        // wherever the array is emptied.
        array->lockAddObject(makeObject<Tracked>(&releasedOn));
    };
    EXPECT_FALSE(RenderThread::threadDeleteArray());  // this thread has none
    auto thread = makeThread(target);
    thread->start();
    // Emptying the array does not notify cv; a later call() does, and the predicate is then
    // evaluated again.
    ASSERT_TRUE(target->waitFor([&] { return releasedOn.load() != std::thread::id(); }));
    EXPECT_EQ(releasedOn.load(), target->thread);
    EXPECT_TRUE(thread->deleteArray());
    thread->stopAndWaitUntilDone();
}

TEST(RenderThreadTest, SceneReleasedElsewhereHandsItsContextToItsRenderThread) {
    auto target = makeObject<Target>();
    std::mutex sceneMutex;
    Ref<GLScene> scene;
    target->onCall = [&] {
        // waitFor() takes m and then sceneMutex in its predicate. This hook takes sceneMutex with
        // m already released, so the two orders cannot deadlock.
        std::lock_guard lock(sceneMutex);
        if (!scene) scene = GLScene::initWithSharedContext(nullptr, {4, 4});
    };
    auto thread = makeThread(target);
    thread->start();
    ASSERT_TRUE(target->waitFor([&] {
        std::lock_guard lock(sceneMutex);
        return scene != nullptr;
    }));
    thread->stopAndWaitUntilDone();  // the array stays; nothing empties it any more
    Ref<MutLockArray<Object>> array = thread->deleteArray();
    ASSERT_TRUE(array);
    // The scene was made inside the hook, on the render thread, and so refers to that thread's
    // array.
    EXPECT_EQ(scene->renderThreadDeleteArray(), array);
    WeakRef<gl::Context> context = scene->context();
    // Counted first because the array may already hold other objects; only the increase by one
    // matters.
    const size_t before = array->count();
    scene.reset();  // on this thread, not the scene's
    EXPECT_EQ(array->count(), before + 1);
    EXPECT_FALSE(context.expired());
    // The context expires here and not at the scene's reset, which shows that the array held its
    // last reference.
    array->lockRemoveAllObjects();
    EXPECT_TRUE(context.expired());
}
