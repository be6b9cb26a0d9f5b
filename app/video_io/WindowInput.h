#pragma once
// A window of another application as a live input. Its unique ID (its key in the window table)
// is the window-system number; its name "<application>-<title>", made unique. While enabled it
// has a tap, and the window-input render thread grabs it once per canvas frame
// (grabOnRenderThread): the window's pixels less the crop margins, scaled down to fit the size
// limit, published on the tap. A grab of a window that closed meanwhile publishes nothing.

#include <string>

#include "app/video_io/LiveInput.h"
#include "platform/capture/X11Windows.h"

inline constexpr const char* kWinVidInputListChangedNotification = "WinVidInputListChangedNotification";
inline constexpr const char* kWinVidInputNameChangedNotification = "WinVidInputNameChangedNotification";

class WindowInput : public LiveInput {
    friend struct ::ObjectFactory;

public:
    static constexpr int kMaxSize = 16384;
    // An input of the window, named uniquely after its application and title.
    static Ref<WindowInput> initWithWindow(const x11windows::TopWindow& window);
    // "<application>-<title>" with "/" and NUL made "-".
    static std::string baseName(const std::string& application, const std::string& title);

    LiveInputKind kind() const override { return LiveInputKind::Window; }
    std::string uniqueID() const override { return std::to_string(window_.number); }
    int32_t windowNumber() const { return window_.number; }
    const std::string& application() const { return window_.application; }
    std::string title() const { return title_.get(); }
    // A new title renames the input (unique again) and answers true; the same title, false.
    bool titleChanged(const std::string& title);

    // Pixels cut from each side (not below 0).
    struct Margins {
        int top = 0, left = 0, bottom = 0, right = 0;
    };
    Margins margins() const;
    void setMargins(Margins m);
    // The largest width or height published: 1 to kMaxSize, others clamped with a log line.
    int maxSize() const { return maxSize_.load(); }
    void setMaxSize(int size);

    // The render thread: one grab through the thread's grabber; false when nothing was published.
    bool grabOnRenderThread(x11windows::WindowGrabber& grabber);
    // Crops and scales BGRA rows as a grab does (nearest pixel); the size it gives back.
    static std::vector<uint8_t> cropAndLimit(const std::vector<uint8_t>& bgra, int& width, int& height,
                                             const Margins& m, int maxSize);

protected:
    explicit WindowInput(const x11windows::TopWindow& window);
    const char* runningChangedNotification() const override { return kWinVidInputListChangedNotification; }
    bool startSource(const Ref<KXTapSend>&) override { return true; }
    void stopSource() override {}
    Ref<KXTapSend> makeTap(const std::string& name) override;

private:
    const x11windows::TopWindow window_;
    LockedValue<std::string> title_;
    mutable std::mutex marginLock_;
    Margins margins_;
    std::atomic<int> maxSize_{1920};
};
