#include "app/control/ground/PublishPass.h"

#include <mutex>

#include "platform/foundation/Hook.h"

namespace publishpass {
namespace {
struct State {
    std::mutex lock;
    Ref<dispatch::Queue> queue;
    Hook<void()> controlSurfaces{"publishpass::controlSurfaces"};
    Hook<void()> oscQueryClients{"publishpass::oscQueryClients"};
};
State& state() {
    static auto* s = new State;
    return *s;
}
[[maybe_unused]] const bool kHooksMade = (state(), true);
}  // namespace

Ref<dispatch::Queue> controlSurfaceDSQueue() {
    std::lock_guard lk(state().lock);
    return state().queue;
}

Ref<dispatch::Queue> createControlSurfaceDSQueue() {
    std::lock_guard lk(state().lock);
    if (!state().queue) state().queue = dispatch::Queue::createSerial("ControlSurfaceDS");
    return state().queue;
}

void setPublishCallbacks(std::function<void()> controlSurfaces, std::function<void()> oscQueryClients) {
    state().controlSurfaces.install(std::move(controlSurfaces));
    state().oscQueryClients.install(std::move(oscQueryClients));
}

void runPublishCallbacks() {
    state().controlSurfaces();
    state().oscQueryClients();
}
}  // namespace publishpass
