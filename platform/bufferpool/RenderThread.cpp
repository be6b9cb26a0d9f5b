/*
 * Runs a callback at an interval on a loop thread and gives that thread an array whose objects are
 * released after each tick. The shared State carries the pause flag, the in-call flag and the
 * array between the loop and its controllers. Pausing leaves the loop ticking but skips the
 * callback; stopping ends the loop itself.
 */
#include "platform/bufferpool/RenderThread.h"

#include <atomic>
#include <mutex>

#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/Dispatch.h"

namespace {
thread_local Ref<MutLockArray<Object>> tlsDeleteArray;
}

struct RenderThread::State {
    explicit State(Call c) : call(std::move(c)) {}

    // On the thread, once per interval.
    void tick() {
        if (!tlsDeleteArray) tlsDeleteArray = MutLockArray<Object>::make();
        {
            std::lock_guard lock(mutex);
            // Published once, under the mutex, so other threads can fetch this thread's array
            // through deleteArray(); before the first tick they get null.
            if (!deleteArray) deleteArray = tlsDeleteArray;
        }
        bool alive = true;
        // Marked before the pause is read, so a pauser that then sees no call under way knows
        // that no call starts after its pause.
        inCall.store(true);
        if (!paused.load()) alive = call();
        inCall.store(false);
        tlsDeleteArray->lockRemoveAllObjects();  // released here, on the render thread
        // Only the callback returning false ends the loop; a paused tick leaves alive true.
        if (!alive) {
            if (Ref<KXThreadLoop> l = loop.lock()) l->stop();
        }
    }

    const Call call;
    std::atomic<bool> paused{false};
    std::atomic<bool> inCall{false};
    std::mutex mutex;
    Ref<MutLockArray<Object>> deleteArray;
    WeakRef<KXThreadLoop> loop;
};

Ref<MutLockArray<Object>> RenderThread::threadDeleteArray() { return tlsDeleteArray; }

void RenderThread::setThreadDeleteArray(const Ref<MutLockArray<Object>>& array) { tlsDeleteArray = array; }

Ref<RenderThread> RenderThread::make(double interval, Call call) {
    auto thread = makeObject<RenderThread>();
    thread->state_ = std::make_shared<State>(std::move(call));
    // The loop gets a weak reference to the state, and the state a weak one to the loop, so
    // neither keeps the other alive.
    thread->loop_ = KXThreadLoop::initWithTimeInterval(interval, WeakRef<State>(thread->state_),
                                                       [](State& state) { state.tick(); });
    thread->state_->loop = thread->loop_;
    return thread;
}

void RenderThread::start() {
    // Cleared before the loop starts, so the first tick already makes its call.
    state_->paused.store(false, std::memory_order_release);
    loop_->start();
}

void RenderThread::pause() { state_->paused.store(true, std::memory_order_release); }

bool RenderThread::pauseAndWait(double timeoutSeconds) {
    // Sequentially consistent, unlike pause(): this side writes paused then reads inCall, while
    // tick() writes inCall then reads paused, so at least one sees the other's write. Weaker
    // ordering would let both miss.
    state_->paused.store(true);
    // Off the main thread this does not wait; false means a call was still under way.
    if (!dispatch::isMainThread()) return !state_->inCall.load();
    // A copy of its own keeps the state alive if work run from the main queue drops this object
    // during the wait.
    const std::shared_ptr<State> state = state_;
    return dispatch::runMainQueueUntil([&state] { return !state->inCall.load(); }, timeoutSeconds);
}

bool RenderThread::paused() const { return state_->paused.load(std::memory_order_acquire); }

void RenderThread::stop() { loop_->stop(); }

void RenderThread::stopAndWaitUntilDone() { loop_->stopAndWaitUntilDone(); }

double RenderThread::interval() const { return loop_->interval(); }

void RenderThread::setInterval(double interval) { loop_->setInterval(interval); }

Ref<MutLockArray<Object>> RenderThread::deleteArray() const {
    std::lock_guard lock(state_->mutex);
    return state_->deleteArray;
}

void RenderThread::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The loop is stopped and waited for before the base class's teardown, so ticks do not overlap
    // it.
    if (loop_) loop_->stopAndWaitUntilDone();
    Object::prepareToBeDeleted();
}
