#pragma once
// The tab of a capture input: "Record" (a toggle) and "Still" with the recording's running time,
// the device format, smoothing, the audio source played through to an output with its volume and
// mute, and the media page that recordings and stills are filed into. Its snapshot holds the
// controls' snapshots under "recordButton", "stillImageButton", "audioSourcesPopUpButton",
// "audioOutputsPopUpButton", "audioOutputVolumeSlider", "audioOutputMuteButton",
// "pagesPopUpButton" and "formatPUB" (its receivers; the device format itself is the input's
// own, "format"); a restored project never records. Main thread, but updateSMPTECounter (the capture thread).

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "app/video_io/CaptureInputControllerSMPTEView.h"
#include "app/video_io/LiveInputTab.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class CaptureInput;

JEXO_LIVE_INPUT_TAB_INSPECTOR(CaptureInputInspector)

class CaptureInputController : public LiveInputTab {
public:
    static constexpr const char* kNoSound = "No Sound";
    static constexpr const char* kNoPlayThru = "No Play-Thru";
    static Ref<CaptureInputController> initWithCaptureInput(const Ref<CaptureInput>& input);
    Ref<InspectorObject> inspectorInstance() const override { return CaptureInputInspector::sharedInspector(); }
    Ref<CaptureInput> captureInput() const;

    // The format menu: one format per size (the lowest pixel-format grade wins: others before
    // 32-bit RGB before 4:2:2 "UYVY"; on equal grade the first), larger widths first, then
    // larger heights. Titles "<w> x <h>".
    static std::vector<capture::Format> menuFormats(const std::vector<capture::Format>& formats);
    static std::string formatTitle(const capture::Format& format);
    // The running time "HH:MM:SS.FF" (30 frames a second, hours not wrapped).
    static std::string smpteText(double seconds);
    // The media pages' names, for the pages menu (the shell lists them).
    static Hook<std::vector<std::string>()> mediaPageNames;

    // The page chosen for recordings and stills ("": the first page). Any thread.
    std::string chosenPage() const { return chosenPage_.get(); }
    // The page a snapshot chose that the pages menu does not list yet ("": none): it is chosen
    // once listed, and saved meanwhile.
    std::string pendingPage() const { return pendingPage_.get(); }
    void pageChosen();
    void updateFormatMenu();
    void updateAudioSourcesMenu();
    void updateAudioOutputsMenu();
    void updatePagesMenu();
    // Sound devices came or went (any thread): both sound menus are rebuilt on the main thread.
    void captureDevicesDidChange();
    // Pages came or went (any thread): the pages menu is rebuilt on the main thread.
    void pageListDidChange();
    // A recording began (its stopwatch starts) / a frame of it was written (the counter moves).
    void recordingStarted();
    void updateSMPTECounter();
    std::string counterText() const { return smpteView ? smpteView->text() : std::string(); }

    // The actions.
    void recordButtonUsed();
    void grabStillButtonUsed();
    void audioSourcesMenuUsed();
    void audioOutputMenuUsed();
    void pagesMenuUsed();
    void volumeSliderUsed();
    void formatPUBUsed();
    void smoothFPSToggleUsed();

    void setUIItemDescription(const std::string& description) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;

    // Outlets (the interface makes them).
    Ref<KXButton> recordButton, stillImageButton, audioOutputMuteButton;
    Ref<KXPopUpButton> audioSourcesPopUpButton, audioOutputsPopUpButton, pagesPopUpButton, formatPUB;
    Ref<KXSliderControl> audioOutputVolumeSlider;
    Ref<ui::Button> smoothFPSToggle;
    Ref<CaptureInputControllerSMPTEView> smpteView;

protected:
    ~CaptureInputController() override;
    explicit CaptureInputController(const Ref<CaptureInput>& input);
    friend struct ::ObjectFactory;
    void refreshControls() override;

private:
    void updateSoundMenus();
    // Runs `update` on the main thread, once for any number of calls made before it runs.
    void updateOnMainOnce(std::atomic<bool> CaptureInputController::*pending, void (CaptureInputController::*update)());

    std::vector<capture::Format> menuFormats_;
    std::vector<std::string> sourceUIDs_, outputUIDs_;  // parallel to the menus' items
    bool loadingSnap_ = false;
    LockedValue<std::string> chosenPage_, pendingPage_;
    std::atomic<bool> counterPending_{false}, menusPending_{false}, pagesPending_{false};
    NotificationToken devicesObserver_, pagesObserver_;
    std::atomic<int64_t> recordStartNanos_{0};  // steady clock; 0 while not recording
};
