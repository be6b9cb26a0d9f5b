#include "app/control/ground/PublishPass.h"

#include <mutex>

namespace publishpass {
namespace {
struct State {
    std::mutex lock;
    Ref<dispatch::Queue> queue;
    std::function<void()> controlSurfaces;
    std::function<void()> oscQueryClients;
};
State& state() {
    static auto* s = new State;
    return *s;
}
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
    std::lock_guard lk(state().lock);
    state().controlSurfaces = std::move(controlSurfaces);
    state().oscQueryClients = std::move(oscQueryClients);
}

void runPublishCallbacks() {
    std::function<void()> surfaces, clients;
    {
        std::lock_guard lk(state().lock);
        surfaces = state().controlSurfaces;
        clients = state().oscQueryClients;
    }
    if (surfaces) surfaces();
    if (clients) clients();
}
}  // namespace publishpass
