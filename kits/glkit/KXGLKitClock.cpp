#include "kits/glkit/KXGLKitClock.h"

#include <chrono>

Ref<KXGLKitClock> KXGLKitClock::system() {
    static const Ref<KXGLKitClock> clock = makeObject<KXGLKitClock>();
    return clock;
}

double KXGLKitClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
