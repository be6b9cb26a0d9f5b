#pragma once
// A thread with its own run loop and raised priority; objects queued on its delete list are
// released on the thread after every pass of the loop. stop() ends it within about a second.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

class NonLoopAudioRenderThread : public Object {
public:
    static Ref<NonLoopAudioRenderThread> make();
    ~NonLoopAudioRenderThread() override;

    void stop() { needsToStop_.store(true); }
    bool needsToStop() const { return needsToStop_.load(); }
    void setNeedsToStop(bool v) { needsToStop_.store(v); }
    // The thread's run loop once it runs (blocks queued on it run on the thread).
    Ref<RunLoop> runLoop() const;
    // Releases the object on the thread after the current pass.
    void addToDeleteArray(const Ref<Object>& object);
    bool isFinished() const { return finished_.load(); }

protected:
    NonLoopAudioRenderThread() = default;
    friend struct ::ObjectFactory;

private:
    void threadCallback();

    std::atomic<bool> needsToStop_{false}, finished_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    Ref<RunLoop> loop_;
    std::vector<Ref<Object>> deleteArray_;
};
