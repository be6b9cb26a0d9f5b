/*
 * Merges bursts of clock-pass requests with one atomic flag: a request raises it and posts a
 * delayed block, which lowers it and then runs the pass.
 */
#include "app/plugins/clocks/ClockPass.h"

#include "app/plugins/clocks/ClockPlugin.h"

Ref<ClockPassScheduler> ClockPassScheduler::make(QueueProvider queue, Pass pass, double delaySeconds) {
    return makeObject<ClockPassScheduler>(std::move(queue), std::move(pass), delaySeconds);
}

ClockPassScheduler::ClockPassScheduler(QueueProvider queue, Pass pass, double delaySeconds)
    : queue_(std::move(queue)), pass_(std::move(pass)), delay_(delaySeconds) {}

const Ref<ClockPassScheduler>& ClockPassScheduler::shared() {
    // The queue is looked up anew at each request, not captured here.
    static const Ref<ClockPassScheduler> scheduler =
        make([] { return BuiltInDS::dsProcQueue(); }, [] { ClockPlugin::startEvaluatingClocks(); });
    return scheduler;
}

bool ClockPassScheduler::requestPass() {
    auto queue = queue_ ? queue_() : nullptr;
    // The queue test must come before the exchange: only the posted block clears pending_, so
    // setting it without a queue would refuse every later request.
    if (!queue || pending_.exchange(true, std::memory_order_acq_rel)) return false;
    // Held weakly, so a waiting block does not keep the scheduler alive.
    WeakRef<ClockPassScheduler> weak = selfRef<ClockPassScheduler>();
    dispatch::after(delay_, queue, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first: a frame that ends while this pass runs queues the next one.
        self->pending_.store(false, std::memory_order_release);
        if (self->pass_) self->pass_();
    });
    return true;
}

void ClockPassScheduler::installAsControlTick() {
    renderservices::controlTick.install([] { ClockPassScheduler::shared()->requestPass(); });
}
