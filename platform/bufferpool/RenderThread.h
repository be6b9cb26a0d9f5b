#pragma once
// A thread that calls a weakly held target once per interval. Each thread has a delete array:
// objects that render code hands over (through threadDeleteArray()) are released on that
// thread after each call. pause() suspends the calls without ending the thread; start() resumes.

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"

class KXThreadLoop;

class RenderThread : public Object {
    friend struct ::ObjectFactory;

public:
    template <class T, class F>
    requires std::is_invocable_v<F&, T&>
    static Ref<RenderThread> initWithTimeInterval(double interval, WeakRef<T> target, F selector) {
        return make(interval, [target = std::move(target), selector = std::move(selector)]() mutable {
            Ref<T> strong = target.lock();
            if (!strong) return false;
            selector(*strong);
            return true;
        });
    }

    // The calling thread's delete array ("deleteArray" of its thread dictionary), or nullptr.
    static Ref<MutLockArray<Object>> threadDeleteArray();
    // Installs a delete array for the calling thread (display-link threads make their own).
    static void setThreadDeleteArray(const Ref<MutLockArray<Object>>& array);

    // Starts the thread, or resumes the calls after pause().
    void start();
    void pause();
    // Pauses, and on the main thread also waits (running the main queue) until a call under
    // way has returned, at most timeoutSeconds; false if it is still running.
    bool pauseAndWait(double timeoutSeconds);
    bool paused() const;
    // Asks the thread to end; does not wait.
    void stop();
    // Stops and returns once the thread has ended (no call starts after this).
    void stopAndWaitUntilDone();
    double interval() const;
    void setInterval(double interval);
    // The thread's delete array (made by its first call), or nullptr before.
    Ref<MutLockArray<Object>> deleteArray() const;

    void prepareToBeDeleted() override;

protected:
    using Call = std::function<bool()>;  // false once the target is gone
    RenderThread() = default;
    static Ref<RenderThread> make(double interval, Call call);

private:
    struct State;
    std::shared_ptr<State> state_;
    Ref<KXThreadLoop> loop_;
};
