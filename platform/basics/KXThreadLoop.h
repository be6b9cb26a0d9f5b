#pragma once
// A thread running its own run loop. With a target it calls fn(target) on that thread once per
// interval while started; the target is held weakly and the loop ends once it is gone. Without
// one it only runs the run loop, which takes queued blocks (and timers).

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

class KXThreadLoop : public Object {
public:
    static Ref<KXThreadLoop> initWithTimeInterval(double interval);

    template <class T, class F>
    requires std::is_invocable_v<F&, T&>
    static Ref<KXThreadLoop> initWithTimeInterval(double interval, WeakRef<T> target, F fn) {
        return make(interval, [target = std::move(target), fn = std::move(fn)]() mutable {
            Ref<T> strong = target.lock();
            if (!strong) return false;
            fn(*strong);
            return true;
        });
    }

    // Starts the thread; answers once its run loop is there. Does nothing while it runs.
    void start();
    // Asks the thread to end after its current call; does not wait.
    void stop();
    // Stops and returns once the thread has finished (at once when called on the thread
    // itself, which then ends after the current call returns). No call starts after this.
    void stopAndWaitUntilDone();

    void setInterval(double interval);
    double interval() const;
    // The thread's run loop while the thread runs, else nullptr.
    Ref<RunLoop> runLoop() const;
    // Queues block on the thread's run loop; false (and dropped) when the thread is not running.
    bool perform(RunLoop::Block block);

    void prepareToBeDeleted() override;  // stops and waits

protected:
    using Call = std::function<bool()>;  // false once the target is gone
    friend struct ::ObjectFactory;
    KXThreadLoop(double interval, Call call);
    static Ref<KXThreadLoop> make(double interval, Call call);

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the thread, which may outlive this object
};
