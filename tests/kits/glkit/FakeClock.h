/*
 * Holds a time in seconds that now() returns unchanged until a test moves it with advance() or
 * set(); being atomic, it can be read from other threads.
 */
#pragma once
// A clock the tests move by hand.

#include <atomic>

#include "kits/glkit/KXGLKitClock.h"

class FakeClock : public KXGLKitClock {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeClock> make(double start = 1000.0) { return makeObject<FakeClock>(start); }
    double now() const override { return now_.load(); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }
    void set(double seconds) { now_.store(seconds); }

protected:
    explicit FakeClock(double start) : now_(start) {}

private:
    std::atomic<double> now_;
};
