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

    // The clock of pictures shown on a frame grid: the system clock, except on a thread inside a
    // FrameInstant, where it reads that instant (the refresh the pictures being made are for).
    static Ref<KXGLKitClock> frames();

    // Holds frames() on the calling thread at `seconds` (on the system clock's base) while it
    // lives; scopes nest.
    class FrameInstant {
    public:
        explicit FrameInstant(double seconds);
        ~FrameInstant();
        FrameInstant(const FrameInstant&) = delete;
        FrameInstant& operator=(const FrameInstant&) = delete;
        // The instant held on this thread, or NaN outside every scope.
        static double current();

    private:
        double previous_;
    };

    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double now() const;

protected:
    KXGLKitClock() = default;
};
