#pragma once
// A capture card's input as a live input: the kit's input (KXBMInput) with this as its
// delegate, and its tab (BMInputController: mode, detection, hot-swap, smoothing, status).
// Started, it captures in its mode (detecting it first where the card can) and publishes each
// frame on its tap as it arrives, or, smoothing, the newest frame once per rendered frame. The
// kit's status changes reach the input on the kit's thread and are followed on the main thread:
// a capture the card ended stops the input. "kBMInputRunningChangedNotification" (object: the
// input) follows the card's running state on the main thread, 0.25 s after its last change
// (flips within that time give one notice). Its unique ID is the kit's unique name. The card's
// sound is published as an audio device named like the input (KXAudioManager), which starts
// the input when a consumer starts it.

#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/video_io/LiveInput.h"
#include "app/video_io/LiveInputTab.h"
#include "platform/blackmagic/KXBlackmagicKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

inline constexpr const char* kBMInputRunningChangedNotification = "kBMInputRunningChangedNotification";

class BMInputController;
class KXAVFAudioDevice;

class BMVideoInput : public LiveInput, public KXBMInputDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<BMVideoInput> initWithKXBMInput(const Ref<KXBMInput>& input);
    LiveInputKind kind() const override { return LiveInputKind::Blackmagic; }
    std::string uniqueID() const override { return kit_->uniqueName(); }
    const Ref<KXBMInput>& kitInput() const { return kit_; }
    Ref<BMInputController> controller() const { return controller_.get(); }
    bool smoothFPS() const { return smooth_.load(); }
    // A change resets the card's smoothed stream.
    void setSmoothFPS(bool on);
    // The render thread, once per canvas frame: a smoothing input publishes its newest frame.
    void fetchNewFrame();
    uint64_t publishedFrames() const { return published_.load(); }
    const Ref<KXAVFAudioDevice>& audioDevice() const { return audioDevice_; }
    // "Err", "No Hardware!", "Capturing!", "Outputting!", "Ready...", "Detecting!",
    // "Detect Failed- disabled"; "" for other codes.
    static std::string listStatusText(KXBMStatus status);

    // {"inputPUB": the mode pop-up's snapshot and {"mode": code}, "hotSwap", "smooth",
    // "running"}; an older {"inputPUB": {"mode": code}} loads too.
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snapshot) override;

    void statusChanged() override;
    void receivedBuffer(const Ref<KXBuffer>& buffer) override;
    void receivedAudioData(const void* data, int64_t sampleCount, int64_t packetTime) override;
    void prepareToBeDeleted() override;

protected:
    explicit BMVideoInput(const Ref<KXBMInput>& input) : LiveInput(input->uniqueName()), kit_(input) {}
    // Starts and stops are told through the card's status (see above), not at once.
    const char* runningChangedNotification() const override { return "BMVideoInputStartedOrStopped"; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;

private:
    void followStatus();

    const Ref<KXBMInput> kit_;
    LockedValue<Ref<KXTapSend>> liveTap_;
    LockedValue<Ref<BMInputController>> controller_;
    Ref<KXAVFAudioDevice> audioDevice_;  // made before the kit's threads reach the input
    std::atomic<bool> smooth_{false};
    std::atomic<uint64_t> published_{0};
    bool lastRunning_ = false;   // main thread
    uint64_t runningFlips_ = 0;  // main thread: the trailing notice's generation
};

class BMInputController : public LiveInputTab {
public:
    static constexpr const char* kDisabled = "<Disabled>";
    static Ref<BMInputController> initWithInput(const Ref<BMVideoInput>& input);
    Ref<BMVideoInput> videoInput() const;
    Ref<InspectorObject> inspectorInstance() const override;
    // The tab's texts: "Unknown err", "No Hardware!", "Capturing!", "Outputting!",
    // "Available, not running", "Detecting!", "Detect Failed- Disabled".
    static std::optional<std::string> statusText(KXBMStatus status);

    // Main thread: the mode menu (rebuilt), the selection, the check boxes and the status.
    void refresh();
    void inputPUBUsed();
    void detectButtonUsed();
    void hotSwapToggleUsed();
    void smoothFPSToggleUsed();
    // The mode pop-up gets "<description> -> Input", the detect button the description.
    void setUIItemDescription(const std::string& description) override;

    // Outlets: the mode pop-up and the detect button are item controls.
    Ref<KXPopUpButton> inputPUB;
    Ref<KXButton> detectButton;
    Ref<ui::Button> hotSwapToggle, smoothFPSToggle;
    Ref<ui::TextField> statusLabel;

protected:
    explicit BMInputController(const Ref<BMVideoInput>& input) : LiveInputTab(input, "Unknown BlackMagic Input") {}
    friend struct ::ObjectFactory;
};

JEXO_LIVE_INPUT_TAB_INSPECTOR(BMInputInspector)
