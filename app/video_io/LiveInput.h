#pragma once
// The operations every live video input shares, whatever its kind (capture device, window of
// another application, Blackmagic input, display, NDI source), so that the video-input list
// (ProjVideoInputs), the renderer, the media library and the list and tab controllers treat
// them alike. A kind derives from LiveInput and opens and closes its source in startSource()
// and stopSource(); the base keeps the in-app name, the tap and the deleted flag.
//
// - JEXOName(): the in-app name, unique across all inputs of all kinds (made by
//   ProjVideoInputs::createUniqueNameForDeviceName at creation). It names the tap, sorts the
//   lists and keys the by-name look-ups.
// - uniqueID(): stays the same across launches; keys the input in the project snapshot.
// - sTap(): the tap the input publishes on while it runs (made by start(), removed by stop()).
// - setJEXOName(): a running input stops, takes the name and starts again, so its tap is
//   published anew under the new name. Callers pass a unique name.
// - createSnapshot()/loadSnapshot(): the input's entry in the project's "_vidins" snapshot;
//   loadSnapshot() is only handed dictionaries.
// - After prepareToBeDeleted() start(), setJEXOName() and the setters do nothing.
//
// start() and stop() may be called on any thread; they are serialised per input and post the
// kind's running-changed notification (object: the input) with no lock held.

#include <atomic>
#include <mutex>
#include <string>

#include "app/render/taps/KXTapSend.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Value.h"

// The kinds, numbered as the input-type pop-up lists them.
enum class LiveInputKind { Capture = 0, Window = 1, Blackmagic = 2, Display = 3, NDI = 4 };
inline constexpr int kLiveInputKindCount = 5;

// What an input's status answers (the tables show it): running, ready, or held by another program.
enum class LiveInputStatus { Running = 1, Ready = 2, UsedByOtherApp = 3 };

class LiveInputTab;

class LiveInput : public Object {
public:
    virtual LiveInputKind kind() const = 0;
    virtual std::string uniqueID() const = 0;
    const std::string& deviceName() const { return deviceName_; }
    std::string JEXOName() const { return name_.get(); }
    // Ignored when deleted or equal to the current name (see above).
    virtual void setJEXOName(const std::string& name);

    void start();
    void stop();
    bool isRunning() const { return running_.load(); }
    LiveInputStatus status() const { return status_.load(); }
    // "Running!", "Ready...", "Used by other app".
    static const char* statusText(LiveInputStatus status);
    Ref<KXTapSend> sTap() const { return tap_.get(); }
    // The input's tab (LiveInputTab.h), made at the first ask on the main thread; elsewhere
    // nullptr until then, and for kinds without one. Torn down with the input.
    Ref<LiveInputTab> controller();
    Ref<LiveInputTab> existingController() const { return controller_.get(); }

    virtual Value createSnapshot() const;
    virtual void loadSnapshot(const Value& snapshot);

    // Case-insensitive order of the in-app names; a null input orders first.
    static bool JEXONameCompare(const Ref<LiveInput>& a, const Ref<LiveInput>& b);

    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    explicit LiveInput(std::string deviceName) : deviceName_(std::move(deviceName)) {}
    // The notification start() and stop() post.
    virtual const char* runningChangedNotification() const = 0;
    // Opens the source and publishes on `tap` (already made); false leaves the input stopped,
    // with the status the kind set (setStatus).
    virtual bool startSource(const Ref<KXTapSend>& tap) = 0;
    // Closes the source: no frame reaches the tap once it returns.
    virtual void stopSource() = 0;
    // The tap for the name, of the kind's type.
    virtual Ref<KXTapSend> makeTap(const std::string& name) = 0;
    // The kind's tab for this input (main thread); nullptr: none.
    virtual Ref<LiveInputTab> makeController() { return nullptr; }
    // The description the tab's controls take ("Video Input '<name>'").
    virtual std::string uiItemDescription() const { return "Video Input '" + JEXOName() + "'"; }
    void setStatus(LiveInputStatus s) { status_.store(s); }
    // The tab shows the input's state afresh (on the main thread).
    void refreshController();
    // A frame of BGRA rows from the top as a time-stamped GPU buffer of the global pool;
    // nullptr without a pool or when the upload fails.
    static Ref<KXBuffer> bufferForBGRA(const uint8_t* bgra, int width, int height, size_t bytesPerRow);
    // A restored name: cleaned, and taken back from another input of the kind that holds it
    // (that one moves to a fresh name made from its device name).
    void takeSavedName(const Value& name);
    // The first name, given at creation.
    void setInitialName(const std::string& name) { name_.set(name); }
    // Serialises start, stop and renames; kinds take it for their own settings too.
    std::recursive_mutex& controlLock() const { return controlLock_; }

private:
    void postRunningChanged();

    const std::string deviceName_;
    LockedValue<std::string> name_;
    LockedValue<Ref<KXTapSend>> tap_;
    LockedValue<Ref<LiveInputTab>> controller_;
    std::atomic<bool> running_{false};
    std::atomic<LiveInputStatus> status_{LiveInputStatus::Ready};
    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex controlLock_;
};
