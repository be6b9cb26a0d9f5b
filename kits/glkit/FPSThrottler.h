#pragma once
// Paces a loop that spins faster than the work it gates: the time since start() is divided
// into slots of 1/fps seconds, and a frame is due whenever the slot under the present moment
// differs from the slot of the last frame made. It never sleeps. Thread-safe.
//
//   if (throttle->isItTimeForAnotherFrame()) { render(); throttle->lastFrameOccurredNow(); }

#include <cstdint>
#include <mutex>

#include "kits/glkit/GLKitStopwatch.h"

class FPSThrottler : public Object {
    friend struct ::ObjectFactory;

public:
    // 30 fps, not running, no last frame.
    static Ref<FPSThrottler> make(const Ref<KXGLKitClock>& clock = nullptr);

    // (Re)starts the slot count at 0 and forgets the last frame.
    void start();
    void stop();
    // A different rate forgets the last frame and restarts a running throttle; 0: unthrottled.
    // NaN, infinite and negative rates are ignored.
    void setFPS(double fps);
    double fps();
    bool running();

    // Due when the present slot (or, with a tolerance, the slot a fraction x of a frame from
    // now) is not the last frame's. Never due while stopped; always due at 0 fps.
    bool isItTimeForAnotherFrameWithTolerance(double tolerance);
    bool isItTimeForAnotherFrame() { return isItTimeForAnotherFrameWithTolerance(0.0); }
    // Seconds since the start of the last frame's slot.
    double elapsedTimeSinceLastFrame();
    // Books the present slot, or the coming one when it begins within the tolerance.
    void lastFrameOccurredNowWithTolerance(double tolerance);
    void lastFrameOccurredNow() { lastFrameOccurredNowWithTolerance(0.0); }

    static constexpr uint64_t kNoFrame = UINT64_MAX;

protected:
    explicit FPSThrottler(Ref<KXGLKitClock> clock) : clock_(std::move(clock)) {}

private:
    double position() const;  // slot position p; lock_ held

    Ref<KXGLKitClock> clock_;
    std::mutex lock_;
    Ref<GLKitStopwatch> swatch_;
    double fps_ = 30.0;
    uint64_t lastFrameIndex_ = kNoFrame;
};
