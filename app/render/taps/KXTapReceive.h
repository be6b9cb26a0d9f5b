#pragma once
// A consumer's handle on one tap chosen by name. It keeps the name its owner asked for apart
// from the tap it is bound to: it binds when a tap of that name appears, follows the tap
// through a rename, and waits again when the tap goes. Frames are pulled through it or pushed
// to its delegate on every new frame. An attached pop-up lists the taps; it is rebuilt on the
// main thread, once per burst of changes.
//
// Lock order: the tap list's lock before propLock_; the tap's receiver lists and the receiver
// list are never locked while propLock_ is held.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/TapPopUpProtocol.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "platform/foundation/NotificationCenter.h"

class KXTapReceive : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<KXTapReceive> initWithTapNamed(const std::optional<std::string>& name);

    void setName(const std::optional<std::string>& name);
    std::optional<std::string> name() const;
    std::optional<std::string> desiredName() const;
    Ref<KXTapSend> sender() const;

    Ref<KXBuffer> allocAndSafelyGetBuffer();
    Ref<KXBuffer> allocAndSafelyGetBufferCopy();
    Ref<KXBuffer> allocSafelyGetRectTexBuffer();
    Ref<KXBuffer> allocSafelyGet2DTexBuffer();
    Ref<KXBuffer> allocSafelyGetRectNonH264Buffer();
    gfx::Size safelyGetSize();
    double tapFPS();

    bool wantsEveryFrame() const;
    void setWantsEveryFrame(bool flag);
    // Held weakly. The delegate may also adopt TapReceiveEveryFrameDelegateProtocol.
    void setDelegate(const Ref<TapReceiveDelegateProtocol>& delegate);
    Ref<TapReceiveDelegateProtocol> delegate() const;

    // The pop-up (held weakly): nullptr detaches.
    void setPopUpButton(const Ref<TapPopUpProtocol>& popUp);
    Ref<TapPopUpProtocol> popUpButton() const;
    int64_t popUpButtonMode() const { return popUpButtonMode_.load(); }
    void setPopUpButtonMode(int64_t mode);
    // The tap mask of a pop-up mode.
    static int64_t maskForPopUpMode(int64_t mode);
    void popUpButtonUsed();
    // Rebuilds the attached pop-up: at once on the main thread when nothing is pending, else
    // queued there (one rebuild for any number of requests before it runs).
    void updatePopUpButton();
    void _updatePopUpButtonNow();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    static Value _convertB7TapName(const std::optional<std::string>& name);

    // Sent by taps.
    void tapRenamed();
    void tapDeleted();
    void newTapCreated(const Ref<KXTapSend>& tap);
    void pushNewFramesToDelegates();

    static const Ref<MutNRLockArray<KXTapReceive>>& tapArray();
    static bool popUpUpdatesSuspended();
    static void setPopUpUpdatesSuspended(bool suspended);

    bool deleted() const { return objectDeleted(); }
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    KXTapReceive() = default;

private:
    // Joins or leaves the tap's list for the current flag; propLock_ must not be held.
    void joinTap(const Ref<KXTapSend>& tap, bool everyFrame);
    void leaveTap(const Ref<KXTapSend>& tap, bool everyFrame);
    void tellDelegate();
    void selectInPopUp(const std::optional<std::string>& title);

    mutable std::mutex propLock_;
    std::optional<std::string> name_;
    std::optional<std::string> desiredName_;
    WeakRef<KXTapSend> sender_;
    bool wantsEveryFrame_ = false;
    mutable std::mutex delegateLock_;
    WeakRef<TapReceiveDelegateProtocol> delegate_;
    WeakRef<TapPopUpProtocol> popUpButton_;
    std::atomic<int64_t> popUpButtonMode_{0};
    std::atomic<bool> popUpRebuildQueued_{false};
    NotificationToken tapChangeToken_;
};
