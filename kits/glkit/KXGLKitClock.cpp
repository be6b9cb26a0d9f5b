/*
 * Reads the steady clock, or for frames() an instant pinned on the calling thread. FrameInstant
 * writes that per-thread value and FrameGridClock reads it, so pinning one thread leaves others on
 * real time.
 */
#include "kits/glkit/KXGLKitClock.h"

#include <chrono>
#include <cmath>

Ref<KXGLKitClock> KXGLKitClock::system() {
    static const Ref<KXGLKitClock> clock = makeObject<KXGLKitClock>();
    return clock;
}

double KXGLKitClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
double& heldInstant() {
    // NaN means nothing is held, which leaves 0 usable as an instant; it must be tested with
    // isnan, as NaN equals nothing.
    thread_local double instant = NAN;
    return instant;
}

class FrameGridClock : public KXGLKitClock {
public:
    double now() const override {
        const double held = heldInstant();
        return std::isnan(held) ? KXGLKitClock::now() : held;
    }
};
}  // namespace

Ref<KXGLKitClock> KXGLKitClock::frames() {
    static const Ref<KXGLKitClock> clock = makeObject<FrameGridClock>();
    return clock;
}

// Saving the outer instant lets the destructor restore it, so scopes must end in reverse order.
KXGLKitClock::FrameInstant::FrameInstant(double seconds) : previous_(heldInstant()) { heldInstant() = seconds; }
KXGLKitClock::FrameInstant::~FrameInstant() { heldInstant() = previous_; }
double KXGLKitClock::FrameInstant::current() { return heldInstant(); }
