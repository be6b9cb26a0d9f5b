#pragma once
// One call queued to the main thread until it has run: requests made meanwhile fold into it.
// request() is safe on any thread; the call runs on the main thread while its owner lives.

#include <atomic>
#include <memory>

#include "platform/foundation/Dispatch.h"

class MainQueueCoalescer {
public:
    template <class T>
    void request(const WeakRef<T>& owner, void (T::*call)()) {
        if (queued_->exchange(true)) return;
        std::shared_ptr<std::atomic<bool>> queued = queued_;
        dispatch::async(dispatch::main(), [owner, call, queued] {
            Ref<T> p = owner.lock();
            if (!p) return;
            queued->store(false);
            ((*p).*call)();
        });
    }

private:
    std::shared_ptr<std::atomic<bool>> queued_ = std::make_shared<std::atomic<bool>>(false);
};
