/*
 * Runs a thread around a run loop, with a repeating timer on it that makes the call. start()
 * creates the thread and waits until body() publishes its loop in the shared State; perform() then
 * queues blocks there. Stopping sets a flag and stops the loop, and the mutex guards this
 * handshake.
 */
#include "platform/basics/KXThreadLoop.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace {
// Zero, negative and NaN values become 0 and large ones are capped: -2 gives 0, 5e9 gives 1e9.
double sanitizedInterval(double interval) { return interval > 0 ? std::min(interval, 1e9) : 0; }
}  // namespace

struct KXThreadLoop::State {
    std::mutex m;
    std::condition_variable cv;
    const Call call;  // empty: the thread only runs its run loop
    std::atomic<double> interval;
    std::atomic<bool> stopRequested{false};
    // Guarded by m:
    bool alive = false;  // the thread body runs
    Ref<RunLoop> loop;   // set while alive, once the loop exists
    std::thread thread;
    std::thread::id threadId;
    // The thread's own:
    Ref<Timer> timer;

    State(double iv, Call c) : call(std::move(c)), interval(sanitizedInterval(iv)) {}
    // The last reference may go away on the thread itself, where a join would wait for itself, so
    // that case detaches.
    ~State() {
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    // Needs m held. alive is checked too because a finished thread's id can be reused by a new
    // one.
    bool onThread() const { return alive && threadId == std::this_thread::get_id(); }

    // On the thread: (re)schedules the call at the current interval.
    void rearm() {
        if (timer) timer->invalidate();
        timer.reset();
        if (!call || stopRequested) return;
        // The callback can use a raw this because body() holds a reference to the State and
        // invalidates the timer before it returns.
        timer = Timer::scheduledTimer(interval, true, [this](Timer&) {
            if (stopRequested) return;
            if (!call()) {
                stopRequested = true;  // the target is gone
                RunLoop::current()->stop();
            }
        });
    }

    static void body(std::shared_ptr<State> st) {
        Ref<RunLoop> loop = RunLoop::current();
        {
            std::lock_guard guard(st->m);
            st->loop = loop;
        }
        st->cv.notify_all();
        st->rearm();
        while (!st->stopRequested) loop->run();
        if (st->timer) st->timer->invalidate();
        st->timer.reset();
        {
            std::lock_guard guard(st->m);
            st->loop.reset();
            st->alive = false;
        }
        st->cv.notify_all();
    }
};

KXThreadLoop::KXThreadLoop(double interval, Call call) : state_(std::make_shared<State>(interval, std::move(call))) {}

Ref<KXThreadLoop> KXThreadLoop::make(double interval, Call call) {
    return makeObject<KXThreadLoop>(interval, std::move(call));
}

Ref<KXThreadLoop> KXThreadLoop::initWithTimeInterval(double interval) { return make(interval, nullptr); }

void KXThreadLoop::start() {
    State& st = *state_;
    std::unique_lock lock(st.m);
    for (;;) {
        if (st.alive && !st.stopRequested) {
            st.cv.wait(lock, [&] { return st.loop || !st.alive; });
            return;
        }
        if (st.alive) {
            if (st.onThread()) {
                KXLog("err: KXThreadLoop cannot restart from its own thread while it stops");
                return;
            }
            st.cv.wait(lock, [&] { return !st.alive; });
        }
        if (!st.thread.joinable()) break;
        // Moved out under the lock so that just one caller joins it, and joined without the lock
        // so that others can go on.
        std::thread finished = std::move(st.thread);
        lock.unlock();
        finished.join();
        lock.lock();  // look again: another start may have come first
    }
    st.stopRequested = false;
    st.alive = true;
    // m stays held until the wait below, so the new thread cannot publish its loop before threadId
    // is set.
    st.thread = std::thread(State::body, state_);
    st.threadId = st.thread.get_id();
    st.cv.wait(lock, [&] { return st.loop || !st.alive; });
}

void KXThreadLoop::stop() {
    State& st = *state_;
    // The flag goes first: if the loop stopped before it was set, body() would just run it again.
    st.stopRequested = true;
    if (Ref<RunLoop> loop = runLoop()) loop->stop();
}

void KXThreadLoop::stopAndWaitUntilDone() {
    stop();
    State& st = *state_;
    std::unique_lock lock(st.m);
    if (st.onThread()) return;  // ends once the current call returns
    st.cv.wait(lock, [&] { return !st.alive; });
    if (!st.thread.joinable()) return;
    std::thread finished = std::move(st.thread);
    lock.unlock();
    finished.join();
}

void KXThreadLoop::setInterval(double interval) {
    state_->interval = sanitizedInterval(interval);
    // rearm() has to run on the thread, which owns the timer. With no loop the block is dropped,
    // and body() picks up the stored interval at the next start.
    perform([st = state_] { st->rearm(); });
}

double KXThreadLoop::interval() const { return state_->interval; }

Ref<RunLoop> KXThreadLoop::runLoop() const {
    std::lock_guard guard(state_->m);
    return state_->loop;
}

bool KXThreadLoop::perform(RunLoop::Block block) {
    Ref<RunLoop> loop = runLoop();
    if (!loop || !block) return false;
    loop->perform(std::move(block));
    return true;
}

void KXThreadLoop::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stopAndWaitUntilDone();
    Object::prepareToBeDeleted();
}
