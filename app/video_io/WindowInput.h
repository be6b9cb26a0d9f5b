#pragma once
// A window of another application as a live input. Its unique ID (its key in the window table)
// is the window-system number; its name "<application>-<title>", made unique. It is listed
// stopped; it runs (is enabled) while a layer plays its library item or while the user keeps it
// on in the list (forceEnabled). While enabled it has a tap, and the window-input render thread
// grabs it once per canvas frame
// (grabOnRenderThread): the window's pixels less the crop margins, cropped further to the size
// limit, published on the tap. A grab that fails (the window closed or is not shown) empties
// the tap, so its receivers see no picture.

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/video_io/LiveInput.h"
#include "platform/capture/X11Windows.h"

inline constexpr const char* kWinVidInputListChangedNotification = "WinVidInputListChangedNotification";
inline constexpr const char* kWinVidInputNameChangedNotification = "WinVidInputNameChangedNotification";
inline constexpr const char* kWinVidInputPropertyChangedNotification = "WinVidInputPropertyChangedNotification";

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
    // The window's bounds on the screen (origin top left) and whether it is shown, as the
    // latest scan saw them; takeFrame answers whether they changed.
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = true;
        bool operator==(const Frame&) const = default;
    };
    Frame frame() const { return frame_.get(); }
    bool takeFrame(const Frame& f);
    // The user's switch in the list: kept on whether or not a layer plays it; off stops it.
    bool forceEnabled() const { return forceEnabled_.load(); }
    void setForceEnabled(bool on);

    // Pixels cut from each side (not below 0).
    struct Margins {
        int top = 0, left = 0, bottom = 0, right = 0;
    };
    Margins margins() const;
    void setMargins(Margins m);
    void setMargin(char side, int value);  // 't', 'l', 'b' or 'r'
    // The size limit: while on, the cropped picture is cropped further to at most width × height
    // (each 1 to kMaxSize, others clamped with a log line).
    struct Limit {
        bool on = true;
        int width = 640, height = 480;
        bool operator==(const Limit&) const = default;
    };
    Limit limit() const;
    void setLimit(Limit l);
    // The larger side of the limit; setMaxSize sets both sides and turns the limit on.
    int maxSize() const;
    void setMaxSize(int size);
    // Grabs a second at most (0: every canvas frame; 0 to 240, others clamped).
    double throttlerFPS() const { return fps_.load(); }
    void setThrottlerFPS(double fps);
    // The size the last grab published (0 × 0 before one).
    std::pair<int, int> publishedSize() const { return {publishedW_.load(), publishedH_.load()}; }

    // Margins, limit and the last enabling are remembered per in-app name across launches, in
    // the position memory file (a property list of {"lPad", "rPad", "tPad", "bPad",
    // "limitSizeFlag", "limitSize": "{w, h}", "lastEnableDate"} by name; an input with default
    // settings that was never enabled is not kept). An input takes its entry when made; every
    // change is remembered, a rename remembers under the old name first. Over 500 entries, a
    // save forgets default entries, then undated ones, then all but the latest enabled.
    static std::string memoryPath();
    // Prunes and writes the memory (atomically); false when it cannot. The project's save and teardown.
    static bool saveToAppSupport();
    static constexpr size_t kMaxRemembered = 500;
    static void pruneMemory(Value::Dictionary& entries);
    // Whether an entry holds the default settings (every key present).
    static bool isDefaultSnap(const Value& entry);
    // When the input was last enabled (none before).
    std::optional<Value::Date> lastEnableDate() const { return lastEnableDate_.get(); }
    // Forgets the memory and reads the file again (tests, start-up).
    static void loadFromAppSupport();
    static Value memoryEntry(const std::string& name);
    // An entry of the memory read into margins and limit (missing or wrong-typed keys keep
    // theirs); false for a non-dictionary.
    static bool readEntry(const Value& entry, Margins& m, Limit& l);

    // {"JEXOName", "running", "fps"}; a snapshot without "fps" leaves the input unthrottled.
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snapshot) override;

    // The render thread: one grab through the thread's grabber; false when nothing was published.
    bool grabOnRenderThread(x11windows::WindowGrabber& grabber);
    // The part of a width × height picture a grab keeps, with y counted up from the bottom edge:
    // the margins cut from each side, then the limit (while on) bounds the size, keeping the
    // bottom-left corner. Sizes are never below 0.
    struct Crop {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Crop&) const = default;
    };
    static Crop cropRect(int width, int height, const Margins& m, const Limit& limit);
    // Crops BGRA rows from the top as a grab does; the size it gives back.
    static std::vector<uint8_t> cropAndLimit(const std::vector<uint8_t>& bgra, int& width, int& height,
                                             const Margins& m, const Limit& limit);

protected:
    explicit WindowInput(const x11windows::TopWindow& window);
    const char* runningChangedNotification() const override { return kWinVidInputListChangedNotification; }
    bool startSource(const Ref<KXTapSend>&) override;
    void stopSource() override {}
    Ref<KXTapSend> makeTap(const std::string& name) override;
    Ref<LiveInputTab> makeController() override;

private:
    void remember() const;
    void takeRemembered();
    const x11windows::TopWindow window_;
    LockedValue<std::string> title_;
    LockedValue<Frame> frame_;
    mutable std::mutex marginLock_;
    Margins margins_;
    Limit limit_;  // under marginLock_
    std::atomic<double> fps_{0};
    std::atomic<bool> forceEnabled_{false};
    std::atomic<int> publishedW_{0}, publishedH_{0};
    std::chrono::steady_clock::time_point lastGrab_;  // the render thread's
    bool grabFailed_ = false;                         // the render thread's: the last grab failed
    LockedValue<std::optional<Value::Date>> lastEnableDate_;
};
