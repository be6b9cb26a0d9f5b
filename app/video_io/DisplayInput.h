#pragma once
// A screen of the X server as a live input: while running, a display stream
// (platform/capture) grabs the screen at the chosen rate on its own thread and publishes every
// frame on the input's tap at once (the smoothing flag is kept, not used). It follows its screen
// by display ID (the XRandR output): its unique ID is "Display <n>", n that screen's place in the
// screen list (main screen first) as the last reload found it, and empty once the screen is
// gone; its base name is "Screen <n + 1>" with its place when it was made.

#include <memory>

#include "app/video_io/LiveInput.h"
#include "platform/capture/X11DisplayStream.h"
#include "platform/gl/Screens.h"

inline constexpr const char* kDisplayInputRunningChangedNotification = "kDisplayInputRunningChangedNotification";

class DisplayInput : public LiveInput {
    friend struct ::ObjectFactory;

public:
    // The input of the screen of that display ID, named uniquely.
    static Ref<DisplayInput> initWithDisplayID(int32_t displayID);
    // The screens present, main screen first (renderservices::screens); none without an X server.
    static std::vector<gl::ScreenInfo> screens();

    LiveInputKind kind() const override { return LiveInputKind::Display; }
    std::string uniqueID() const override;
    int32_t displayID() const { return displayID_; }
    // Its screen's place in `screens` (-1 when it is gone): the reload gives it after a change.
    void updatePosition(const std::vector<gl::ScreenInfo>& screens);
    int position() const { return position_.load(); }

    double fps() const { return fps_.load(); }
    // 1 to 240 a second; others are clamped with a log line. A running input restarts.
    void setFPS(double fps);
    // The capture size as a fraction of the screen's (0 to 1; taken at the next start).
    double scale() const { return scale_.load(); }
    void setScale(double scale);
    // Rate and scale together: a running input restarts once in them.
    void setFormat(double fps, double scale);
    bool smoothFPS() const { return smooth_.load(); }
    void setSmoothFPS(bool on) { smooth_.store(on); }
    uint64_t publishedFrames() const { return published_.load(); }

    // {"JEXOName", "running", "fps", "scale", "smooth", "controller"}.
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snapshot) override;

protected:
    DisplayInput(int32_t displayID, int position);
    const char* runningChangedNotification() const override { return kDisplayInputRunningChangedNotification; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;
    Ref<LiveInputTab> makeController() override;
    std::string uiItemDescription() const override;

private:
    const int32_t displayID_;
    std::atomic<int> position_;
    std::atomic<double> fps_{30};
    std::atomic<double> scale_{1};
    mutable std::atomic<bool> named_{false};  // the first description was given
    std::atomic<bool> smooth_{false};
    std::unique_ptr<x11capture::DisplayStream> stream_;  // under the control lock
    LockedValue<Ref<KXTapSend>> liveTap_;
    std::atomic<uint64_t> published_{0};
};
