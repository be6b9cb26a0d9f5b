#pragma once
// The project's registry of live video inputs of all five kinds (LiveInput.h): the process-wide
// lists the renderer and the media library read, names unique across all kinds, look-ups by
// unique ID and by in-app name, the capture devices followed as they come and go, and the
// project snapshot under "_vidins". Its view is the "Vid In" section of the workspace
// inspector: the input-type pop-up over the list of the chosen kind.
//
// Other kinds join by adding their inputs to their list (listOfKind) and their list controller
// (setListController); every list controller shows, starts and stops inputs through the
// operations of LiveInput. The lists are read/write-locked: every walk holds one list's lock
// at a time, and no lock is held while an input starts or stops.
//
// Snapshot: one entry per input under its unique ID (a Blackmagic input under its name), plus
// the flags "RestVidIn" (1) and "winsRunning" and the input-type pop-up's snapshot under
// "inputTypeButton". An entry never replaces a flag: an input whose
// key is a flag's is left out with a log line, and the restore looks no flag key up as an
// input and hands inputs only dictionaries. The restore creates no inputs: entries of devices
// that are absent are kept for the next save.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/video_io/LiveInput.h"
#include "platform/basics/MutLockArray.h"
#include "platform/capture/X11ScreenWatcher.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureDevices.h"
#include "platform/ui/View.h"

class VidInputsListCtrlr;
namespace gl {
struct ScreenInfo;
}

inline constexpr const char* kVideoInputDevicesReloadedNotification = "VideoInputDevicesReloaded";

class ProjVideoInputs : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kRestoreFlagKey = "RestVidIn";
    static constexpr const char* kWindowsRunningKey = "winsRunning";
    // The input-type pop-up's item snapshot (value, receivers, senders).
    static constexpr const char* kInputTypeKey = "inputTypeButton";
    // The input-type pop-up's titles, in LiveInputKind order.
    static const std::vector<std::string>& inputTypeTitles();

    // Makes the singleton (with its view) once; the workspace inspector's interface calls it.
    static Ref<ProjVideoInputs> make();
    static Ref<ProjVideoInputs> mainInstance();
    // Drops the singleton after tearing every input down (the application's teardown).
    static void tearDown();

    // Copies of the lists taken under their locks; empty when there are none.
    static std::vector<Ref<LiveInput>> inputsOfKind(LiveInputKind kind);
    static std::vector<Ref<LiveInput>> captureInputs() { return inputsOfKind(LiveInputKind::Capture); }
    static std::vector<Ref<LiveInput>> displayInputs() { return inputsOfKind(LiveInputKind::Display); }
    static std::vector<Ref<LiveInput>> ndiInputs() { return inputsOfKind(LiveInputKind::NDI); }
    static std::vector<Ref<LiveInput>> bmInputs() { return inputsOfKind(LiveInputKind::Blackmagic); }
    // The list of a kind (windows: every window input of every application).
    static const Ref<MutLockArray<LiveInput>>& listOfKind(LiveInputKind kind);

    // Whether no input of any kind bears the name (an input's own name counts as taken).
    static bool isThisDeviceNameUnique(const std::string& name);
    // The name with "/" and NUL made "-" (empty: "Video Input"), unique: the clean name, else
    // "<name> 2", "<name> 3", ...
    static std::string createUniqueNameForDeviceName(const std::string& name);
    static std::string cleanedDeviceName(const std::string& name);

    // Look-ups: exact names and IDs; nullptr for an empty argument or no match.
    Ref<LiveInput> inputWithUniqueID(LiveInputKind kind, const std::string& uniqueID) const;
    Ref<LiveInput> inputWithJEXOName(LiveInputKind kind, const std::string& name) const;
    Ref<LiveInput> captureInputWithUniqueID(const std::string& id) const {
        return inputWithUniqueID(LiveInputKind::Capture, id);
    }
    Ref<LiveInput> captureInputWithJEXOName(const std::string& name) const {
        return inputWithJEXOName(LiveInputKind::Capture, name);
    }

    // Follows the capture devices present: new devices get an input, inputs of vanished ones
    // are stopped and dropped; the list is sorted by name; posts
    // "VideoInputDevicesReloaded". Runs by itself (on the main thread) when device nodes come
    // and go, and the capture list is shown afresh.
    void reloadCaptureDevices();
    // Follows the screens present in the same way (each input its own screen, by display ID), also
    // on every screen-parameters change; posts "DisplayInputDevicesReloaded".
    void reloadDisplays();

    Value createSnapshot() const;
    void loadSnapshot(const Value& snapshot);
    // Every list controller's newProject (the capture list stops its inputs).
    void newProject();
    bool restoreVidIn() const { return restoreVidIn_.load(); }
    void setRestoreVidIn(bool on) { restoreVidIn_.store(on); }
    // Whether window capture is switched on (the window list's running state). On, the other
    // applications' windows are listed (rescanned at once when one is made, closed, mapped,
    // unmapped, moved, resized or retitled, and every second besides) and grabbed each canvas
    // frame; off, their inputs are dropped.
    bool windowInputsRunning() const { return windowsRunning_.load(); }
    void setWindowInputsRunning(bool on);
    // Follows a window list: new windows get an input (named against the table and the ones
    // made before them in this pass), a new title renames, closed windows' inputs are taken out
    // under the lock and stopped after it. Posts "WinVidInputListChangedNotification".
    void rescanWindows(const std::vector<x11windows::TopWindow>& windows);
    // The render thread, once per canvas frame: one grab pass queued on the window-input thread,
    // unless one is still waiting there.
    void queueWindowGrabs();
    // Grab passes queued and not yet begun (0 or 1).
    int pendingWindowGrabs() const { return pendingGrabs_.load(); }
    // Tests stand in for the grab of the window-input thread.
    static Hook<void()> windowGrabPass;
    // The seconds between two timed rescans of the windows; read as each is scheduled.
    static Hook<double()> windowRescanPeriod;

    // The list controller of a kind (nullptr when that kind has none) and the one shown.
    Ref<VidInputsListCtrlr> listController(LiveInputKind kind) const;
    void setListController(LiveInputKind kind, const Ref<VidInputsListCtrlr>& controller);
    Ref<VidInputsListCtrlr> currentCtrlr() const { return current_.lock(); }
    const Ref<ui::View>& view() const { return view_; }
    // The input-type pop-up (an item control over typeModel_).
    const Ref<KXPopUpButton>& inputTypeButton() const { return typeButton_; }
    const Ref<PopUpButtonUIObject>& inputTypeModel() const { return typeModel_; }
    // Gives the input-type pop-up "<description> -> Video Input type".
    void setUIItemDescription(const std::string& description);
    // The pop-up's action: shows the chosen kind's list (nothing for the current one).
    void inputTypeChanged();
    // Looks for capture devices and screens again (the tab was chosen), then reloadLists().
    void refresh();
    // Reloads every list and runs its selection change.
    void reloadLists();
    // Shows the kind's list and selects the input of that name there; logs when there is none.
    void showAndInspectInputNamed(LiveInputKind kind, const std::string& name);

    // The render thread, once per canvas frame: capture inputs that smooth publish their frame.
    static void pushCaptureBuffersToTaps();

    void prepareToBeDeleted() override;

protected:
    ProjVideoInputs() = default;

private:
    void reloadDisplays(const std::vector<gl::ScreenInfo>& screens);
    void build();
    void showKind(int index);
    void scheduleWindowRescan(uint64_t generation);
    // Takes the kind's inputs whose IDs are not present out of the list under its lock, then
    // stops them; answers how many.
    static size_t dropInputsNotIn(LiveInputKind kind, const std::set<std::string>& present);

    std::unique_ptr<capturedevices::DeviceWatcher> deviceWatcher_;
    // While the window inputs run: windows made, closed, mapped, unmapped, moved, resized or
    // retitled rescan at once.
    std::unique_ptr<x11capture::ScreenWatcher> windowWatcher_;  // main thread
    NotificationToken screensToken_;
    std::atomic<bool> restoreVidIn_{true};
    std::atomic<bool> windowsRunning_{false};
    std::atomic<int> pendingGrabs_{0};
    Ref<dispatch::Queue> windowQueue_;
    std::atomic<uint64_t> rescanGeneration_{0};
    Ref<ui::View> view_, vidInView_;
    Ref<PopUpButtonUIObject> typeModel_;
    Ref<KXPopUpButton> typeButton_;
    mutable std::mutex ctrlrLock_;
    Ref<VidInputsListCtrlr> ctrlrs_[kLiveInputKindCount];
    WeakRef<VidInputsListCtrlr> current_;
    // Entries of the last restore that matched no input (devices of another machine), written
    // back by the next save; a new project forgets them.
    mutable std::mutex keptLock_;
    Value kept_ = Value::dictionary();
};
