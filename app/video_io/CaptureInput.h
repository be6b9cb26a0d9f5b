#pragma once
// A capture device (camera, capture card) as a live input: while running, a capture session
// (platform/media) on the device delivers frames on its own thread; each becomes a GPU buffer
// published on the input's tap at once, or, with smoothing on, queued in a frame smoother
// whose frame due now the render thread publishes (pushBufferToTap). The device's format is
// chosen from its list and kept across restarts. A device that another program holds leaves
// the input stopped with the status "Used by other app".

#include <memory>
#include <mutex>
#include <vector>

#include "app/video_io/LiveInput.h"
#include "kits/glkit/KXFramerateSmoother.h"
#include "platform/media/CaptureSession.h"

inline constexpr const char* kCaptureInputRunningChangedNotification = "CaptureInputRunningChangedNotifcation";

class CaptureInput : public LiveInput {
    friend struct ::ObjectFactory;

public:
    // An input for the device, named uniquely after it; nullptr for a device without an ID.
    static Ref<CaptureInput> initWithDevice(const capturedevices::Device& device);

    LiveInputKind kind() const override { return LiveInputKind::Capture; }
    std::string uniqueID() const override { return device_.uniqueID; }
    const capturedevices::Device& device() const { return device_; }

    // The device's formats (opens the device once to read them; empty when it cannot be read).
    std::vector<capture::Format> formats();
    capture::Format activeFormat();
    // One of formats(): applied at once when running, and at every start.
    bool setVideoDeviceFormat(const capture::Format& format);

    bool smoothFPS() const;
    // Turning smoothing on empties the smoother's queue.
    void setSmoothFPS(bool on);
    // The render thread, once per canvas frame: with smoothing on, the frame due now.
    void pushBufferToTap();
    // Frames published since the input was made (for the status line and tests).
    uint64_t publishedFrames() const { return published_.load(); }

    // {"JEXOName", "smooth", "running", "format": {"w", "h", "fps", "pix"}}.
    Value createSnapshot() const override;
    // Takes back the saved name (moving another capture input that holds it to a fresh name),
    // the smoothing, the format, then starts or stops as saved.
    void loadSnapshot(const Value& snapshot) override;

    void prepareToBeDeleted() override;

protected:
    explicit CaptureInput(const capturedevices::Device& device);
    const char* runningChangedNotification() const override { return kCaptureInputRunningChangedNotification; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;

private:
    bool openSession();
    void frameArrived(const capture::Frame& frame);

    const capturedevices::Device device_;
    std::unique_ptr<capture::CaptureSession> session_;  // under the control lock
    std::optional<capture::Format> chosenFormat_;       // under the control lock
    mutable std::mutex smoothLock_;
    bool smooth_ = false;
    Ref<KXFramerateSmoother> smoother_;  // under smoothLock_
    LockedValue<Ref<KXTapSend>> liveTap_;
    std::atomic<uint64_t> published_{0};
};
