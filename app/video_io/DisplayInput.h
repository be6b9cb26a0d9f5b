#pragma once
// A screen of the X server as a live input: while running, a display stream
// (platform/capture) grabs the screen at the chosen rate on its own thread and publishes every
// frame on the input's tap at once (the smoothing flag is kept, not used). Its unique ID is
// "Display <n>", n the screen's place in the screen list (main screen first); its base name
// "Screen <n + 1>".

#include <memory>

#include "app/video_io/LiveInput.h"
#include "platform/capture/X11DisplayStream.h"

inline constexpr const char* kDisplayInputRunningChangedNotification = "kDisplayInputRunningChangedNotification";

class DisplayInput : public LiveInput {
    friend struct ::ObjectFactory;

public:
    // The input of the screen at that place, named uniquely.
    static Ref<DisplayInput> initWithScreenIndex(int index);
    // "Display 0", "Display 1", ... for the screens present; none without an X server.
    static std::vector<std::string> displayIDs();

    LiveInputKind kind() const override { return LiveInputKind::Display; }
    std::string uniqueID() const override { return "Display " + std::to_string(index_); }
    int screenIndex() const { return index_; }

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
    explicit DisplayInput(int index);
    const char* runningChangedNotification() const override { return kDisplayInputRunningChangedNotification; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;
    Ref<LiveInputTab> makeController() override;
    std::string uiItemDescription() const override;

private:
    const int index_;
    std::atomic<double> fps_{30};
    std::atomic<double> scale_{1};
    mutable std::atomic<bool> named_{false};  // the first description was given
    std::atomic<bool> smooth_{false};
    std::unique_ptr<x11capture::DisplayStream> stream_;  // under the control lock
    LockedValue<Ref<KXTapSend>> liveTap_;
    std::atomic<uint64_t> published_{0};
};
