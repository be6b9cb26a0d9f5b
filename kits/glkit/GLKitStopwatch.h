#pragma once
// A restartable stopwatch on a KXGLKitClock: start() sets its origin to the present instant,
// timeSinceStart() answers the seconds since then. Not locked: its owner guards it.

#include "kits/glkit/KXGLKitClock.h"

class GLKitStopwatch : public Object {
    friend struct ::ObjectFactory;

public:
    // A started stopwatch (nullptr clock: the system clock).
    static Ref<GLKitStopwatch> make(const Ref<KXGLKitClock>& clock = nullptr);

    void start() { origin_ = clock_->now(); }
    double timeSinceStart() const { return clock_->now() - origin_; }
    const Ref<KXGLKitClock>& clock() const { return clock_; }

protected:
    explicit GLKitStopwatch(Ref<KXGLKitClock> clock) : clock_(std::move(clock)), origin_(clock_->now()) {}

private:
    Ref<KXGLKitClock> clock_;
    double origin_;
};
