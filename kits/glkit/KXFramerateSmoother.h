#pragma once
// Re-times a jittery stream of buffers (a capture queue) for a consumer polling at its own rate
// (the render thread): each arriving buffer gets a frame number from its time stamp, and each
// request returns the buffer whose frame number matches a steadily running vend clock,
// repeating or skipping buffers as needed. At most four buffers are held. The nominal frame
// duration is set by the owner or detected with a frame-rate meter; with none the newest buffer
// passes through.

#include <cstdint>
#include <deque>
#include <mutex>

#include "kits/glkit/FPSCalculator.h"
#include "kits/glkit/GLKitStopwatch.h"
#include "platform/bufferpool/KXBuffer.h"

class KXFramerateSmoother : public Object, public FPSCalculatorDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxBuffers = 4;
    // Seconds of arriving frames the meter measures before each detection report.
    static constexpr double kDetectionInterval = 3.0;

    static Ref<KXFramerateSmoother> make(const Ref<KXGLKitClock>& clock = nullptr);

    // Producer's thread, once per arriving buffer; nullptr is ignored.
    void handleInputBuffer(const Ref<KXBuffer>& buffer);
    // Consumer's thread, once per output frame; nullptr with nothing queued.
    Ref<KXBuffer> allocSafelyGetBuffer();
    // 0: not set (pass-through).
    void setInputFPS(double fps);
    void setInputFrameDurationInSeconds(double seconds);
    double inputFrameDurationInSeconds();
    // Measures the input and sets the duration once it settles near a common rate.
    void autoDetectInputFPS();
    // Re-synchronises: the newest buffer is vended until four new buffers have arrived.
    void resetStream();

    void FPSCalculatedToBe(double fps, double nearestCommonFPS) override;

    // The queued frame numbers, oldest first (for inspection).
    std::deque<int64_t> frameIndexes();

protected:
    explicit KXFramerateSmoother(const Ref<KXGLKitClock>& clock);

private:
    Ref<FPSCalculator> meter();

    std::mutex bufferLock_;
    Ref<GLKitStopwatch> bufferVendSwatch_;
    Ref<GLKitStopwatch> bufferInputSwatch_;
    double bufferInputTimestampDelta_ = 0.0;
    std::deque<Ref<KXBuffer>> bufferArray_;
    std::deque<int64_t> frameIndexArray_;
    double inputFrameDurationInSeconds_ = 0.0;
    bool waitingToFill_ = false;
    bool waitingToReset_ = false;

    std::mutex calcLock_;
    Ref<FPSCalculator> fpsCalc_;
};
