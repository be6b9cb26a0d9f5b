/*
 * Holds the serial queue and the two hooks of the publishing pass; the queue is made on the first
 * create call and then shared.
 */
#include "app/control/ground/PublishPass.h"

#include <mutex>

namespace publishpass {
namespace {
struct State {
    std::mutex lock;
    Ref<dispatch::Queue> queue;
};
State& state() {
    static auto* s = new State;
    return *s;
}
}  // namespace

Hook<void()>& controlSurfaces = *new Hook<void()>("publishpass::controlSurfaces");
Hook<void()>& oscQueryClients = *new Hook<void()>("publishpass::oscQueryClients");

Ref<dispatch::Queue> controlSurfaceDSQueue() {
    std::lock_guard lk(state().lock);
    return state().queue;
}

Ref<dispatch::Queue> createControlSurfaceDSQueue() {
    std::lock_guard lk(state().lock);
    // Tested under the lock, so threads calling at once all get one queue.
    if (!state().queue) state().queue = dispatch::Queue::createSerial("ControlSurfaceDS");
    return state().queue;
}

void runPublishCallbacks() {
    controlSurfaces();
    oscQueryClients();
}
}  // namespace publishpass
