#pragma once
// The time source of the kit's pacing and playback classes: seconds on a monotonic time base.
// Instants ("dates") are plain doubles on that base. Every class that reads the time takes a
// clock at creation (nullptr: the system clock), so tests can drive time by hand.

#include "platform/foundation/Object.h"

class KXGLKitClock : public Object {
    friend struct ::ObjectFactory;

public:
    // The process-wide steady clock.
    static Ref<KXGLKitClock> system();
    // clock, or the system clock when it is nullptr.
    static Ref<KXGLKitClock> orSystem(const Ref<KXGLKitClock>& clock) { return clock ? clock : system(); }

    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double now() const;

protected:
    KXGLKitClock() = default;
};
