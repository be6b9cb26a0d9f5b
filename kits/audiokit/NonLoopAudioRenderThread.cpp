/*
 * Runs a thread that alternates between passes of its run loop, each bounded to one second, and
 * releasing queued objects. The stop flag is checked between passes, and lock_ guards the loop
 * reference and the queue.
 */
#include "kits/audiokit/NonLoopAudioRenderThread.h"

#include <pthread.h>

#include "platform/foundation/Log.h"

Ref<NonLoopAudioRenderThread> NonLoopAudioRenderThread::make() {
    auto t = makeObject<NonLoopAudioRenderThread>();
    t->thread_ = std::thread([raw = t.get()] { raw->threadCallback(); });
    return t;
}

NonLoopAudioRenderThread::~NonLoopAudioRenderThread() {
    // The flag is set before the loop is woken. If the thread has not recorded its loop yet,
    // runLoop() is null, but the thread then finds the flag set and never enters a pass.
    stop();
    if (auto loop = runLoop()) loop->stop();
    if (thread_.joinable()) thread_.join();
}

Ref<RunLoop> NonLoopAudioRenderThread::runLoop() const {
    std::lock_guard guard(lock_);
    return loop_;
}

void NonLoopAudioRenderThread::addToDeleteArray(const Ref<Object>& object) {
    std::lock_guard guard(lock_);
    if (object) deleteArray_.push_back(object);
}

void NonLoopAudioRenderThread::threadCallback() {
    {
        std::lock_guard guard(lock_);
        loop_ = RunLoop::current();
    }
    sched_param sp{};
    sp.sched_priority = sched_get_priority_max(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &sp) != 0) KXLog("\terror setting thread priority to 1.0");
    while (!needsToStop_.load()) {
        runLoop()->runUntil(1.0);
        std::vector<Ref<Object>> release;
        {
            std::lock_guard guard(lock_);
            // Swapped out so that destructors run without lock_ and may themselves call
            // addToDeleteArray().
            release.swap(deleteArray_);
        }
        release.clear();  // released here, on this thread
    }
    finished_.store(true);
}
