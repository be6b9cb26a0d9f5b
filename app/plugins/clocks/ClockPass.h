#pragma once
// Queues the clock pass once per canvas frame on the control tick's queue, and only while
// none is pending: a pass that runs late is not followed by a pile of queued ones. The
// canvas upkeep's control-tick step runs requestPass() of the shared scheduler.

#include <atomic>
#include <functional>

#include "platform/foundation/Dispatch.h"

class ClockPassScheduler : public Object {
    friend struct ::ObjectFactory;

public:
    using QueueProvider = std::function<Ref<dispatch::Queue>()>;
    using Pass = std::function<void()>;

    static Ref<ClockPassScheduler> make(QueueProvider queue, Pass pass, double delaySeconds = 0.0001);
    // "DSProc", running the clock pass; installed as the canvas upkeep's control-tick step.
    static const Ref<ClockPassScheduler>& shared();
    // Makes the canvas upkeep's control-tick step request a pass of the shared scheduler.
    static void installAsControlTick();

    // Queues one pass unless one is already waiting; answers whether it queued.
    bool requestPass();
    bool passPending() const { return pending_.load(std::memory_order_acquire); }

protected:
    ClockPassScheduler(QueueProvider queue, Pass pass, double delaySeconds);

private:
    QueueProvider queue_;
    Pass pass_;
    double delay_;
    std::atomic<bool> pending_{false};
};
