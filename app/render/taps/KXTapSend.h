#pragma once
// A named, process-wide publication point for the latest image buffer of one video producer.
// The class keeps the list of every tap (held weakly, each producer owns its tap), keeps
// names unique where the initialisers check them, keeps the list sorted for menus and posts
// "KXTapSendArrayChangedNotification" on every change. Consumers pull the latest buffer or
// are woken on every new frame through their receivers.
//
// Lock order: the tap list's lock before bufferLock_; bufferLock_ before fpsCalcLock_ and the
// global pool's context lock; nameLock_ is never held with bufferLock_. Receivers are called
// outside every tap lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/render/taps/TapLayerPlaceProtocol.h"
#include "kits/glkit/FPSCalculator.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/bufferpool/KXBuffer.h"

class KXTapReceive;

inline constexpr const char* kKXTapSendArrayChangedNotification = "KXTapSendArrayChangedNotification";

enum KXTapType : int64_t {
    KXTapTypeCanvas = 1,
    KXTapTypeLayer = 2,
    KXTapTypeLayerPreFX = 4,
    KXTapTypeGroup = 8,
    KXTapTypeGroupPreFX = 16,
    KXTapTypeSharedFrameReceiver = 32,
    KXTapTypeVideoInput = 64,
    KXTapTypeBlackmagicInput = 192,
    KXTapTypeDisplayInput = 320,
    KXTapTypeNDIInput = 576,
    KXTapTypeEffectOutput = 1024,
    KXTapTypePlugin = 2048,
    KXTapTypeWindowInput = 4096,
    KXTapTypeAudioWave = 8192,
    KXTapTypeAudioFFT = 16384,
};
inline constexpr int64_t kKXTapMaskAll = 0xFFFFFFFFLL;

class KXTapSend : public Object {
    friend struct ::ObjectFactory;

public:
    // Refuse (nullptr) an empty name or one a tap already has.
    static Ref<KXTapSend> initWithName(const std::string& name, int64_t type);
    // Owner the canvas (KXTapTypeCanvas) or a layer (KXTapTypeLayer, KXTapTypeGroup and their
    // pre-effects types), as the creator says; a layer also gives its place in the tree (held
    // weakly). Refuses no owner, another type or a taken name.
    static Ref<KXTapSend> initWithName(const std::string& name, const Ref<Object>& layerPtr, int64_t type,
                                       const Ref<TapLayerPlaceProtocol>& place = nullptr);
    // Inputs and plug-ins: refuse no owner; the name is not checked (callers keep it unique).
    static Ref<KXTapSend> initWithNamePluginPtr(const std::string& name, const Ref<Object>& owner);
    static Ref<KXTapSend> initWithNameVidInPtr(const std::string& name, const Ref<Object>& owner);
    static Ref<KXTapSend> initWithNameBmVidInPtr(const std::string& name, const Ref<Object>& owner);
    static Ref<KXTapSend> initWithNameDisplayVidInPtr(const std::string& name, const Ref<Object>& owner);
    static Ref<KXTapSend> initWithNameWindowPtr(const std::string& name, const Ref<Object>& owner);
    static Ref<KXTapSend> initWithNameNdiVidInPtr(const std::string& name, const Ref<Object>& owner);

    // Class side.
    static Ref<KXTapSend> findTapNamed(const std::string& name);
    static std::optional<std::string> uniqueTapNameBasedOnString(const std::optional<std::string>& base);
    // Names of the taps sharing a bit with the mask, in list order; nullopt when none.
    static std::optional<std::vector<std::string>> tapNamesMatchingType(int64_t mask);
    static Ref<KXMenuRep> menuRepOfTapsMatchingMask(int64_t mask);
    static Ref<KXMenuRep> menuRepOfAllTaps() { return menuRepOfTapsMatchingMask(kKXTapMaskAll); }
    static void sortTaps();
    static void disableSyphon();
    static const Ref<MutNRLockArray<KXTapSend>>& tapList();
    static bool notificationsSuspended();
    static void setNotificationsSuspended(bool suspended);
    // -1 when a orders before b, 1 after, 0 equal.
    static int tapTypeCompare(const Ref<KXTapSend>& a, const Ref<KXTapSend>& b);

    // Frames.
    void setBuffer(const Ref<KXBuffer>& buffer);
    // This pass's frame is the picture the tap holds already: the rate counts it and the
    // every-frame receivers are woken as for a new one; what they read is the same picture.
    void repeatBuffer();
    Ref<KXBuffer> allocAndSafelyGetBuffer();
    Ref<KXBuffer> allocAndSafelyGetBufferCopy();
    Ref<KXBuffer> allocSafelyGetRectTexBuffer();
    Ref<KXBuffer> allocSafelyGetRectNonH264Buffer();
    Ref<KXBuffer> allocSafelyGet2DTexBuffer();
    gfx::Size safelyGetSize();
    double tapFPS();

    // Receivers (only KXTapReceive calls these).
    void addReceiver(const Ref<KXTapReceive>& receiver);
    void addEveryFrameReceiver(const Ref<KXTapReceive>& receiver);
    void removeReceiver(const KXTapReceive* receiver);
    void removeEveryFrameReceiver(const KXTapReceive* receiver);
    size_t receiverCount() const { return receivers_->count(); }
    size_t everyFrameReceiverCount() const { return everyFrameReceivers_->count(); }

    int64_t type() const { return type_; }
    std::string name() const;
    // Ignored for an empty name or one any tap has (this one's included).
    void setName(const std::string& name);
    Ref<Object> layerPtr() const { return owner(layerPtrHolder_); }
    Ref<TapLayerPlaceProtocol> layerPlace() const;
    Ref<Object> pluginPtr() const { return owner(pluginPtrHolder_); }
    Ref<Object> vidInPtr() const { return owner(vidInPtrHolder_); }
    Ref<Object> bmVidInPtr() const { return owner(bmVidInPtrHolder_); }
    Ref<Object> displayVidInPtr() const { return owner(displayVidInPtrHolder_); }
    Ref<Object> windowPtr() const { return owner(windowPtrHolder_); }
    Ref<Object> ndiVidInPtr() const { return owner(ndiVidInPtrHolder_); }
    // Publication to other programs: while on, the tap is a frame-sharing server named after it.
    bool enableSyphon() const { return enableSyphon_.load(); }
    void setEnableSyphon(bool enable);
    // At the process's end: the publication ends, as at a delete; the rest stays.
    void stopPublishing();

    bool deleted() const { return objectDeleted(); }
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    KXTapSend(std::string name, int64_t type);

private:
    enum class OwnerKind { None, Plugin, VidIn, BmVidIn, DisplayVidIn, Window, NDIVidIn };
    static Ref<KXTapSend> makeTap(const std::string& name, int64_t type, const Ref<Object>& owner, OwnerKind kind);
    void initCleanup();
    Ref<Object> owner(const Ref<ObjectHolder>& holder) const;
    Ref<KXBuffer> heldBuffer();
    // The converted copy replaces the held buffer when that is still the same one.
    Ref<KXBuffer> rectTexBuffer(bool avoidH264);
    static void postChange(const Ref<KXTapSend>& tap);
    void wakeEveryFrameReceivers();

    const int64_t type_;
    mutable std::mutex nameLock_;
    std::string name_;
    std::mutex bufferLock_;
    Ref<KXBuffer> buffer_;
    Ref<MutNRLockArray<KXTapReceive>> receivers_;
    Ref<MutNRLockArray<KXTapReceive>> everyFrameReceivers_;
    std::mutex fpsCalcLock_;
    Ref<FPSCalculator> fpsCalc_;
    mutable std::mutex holderLock_;
    Ref<ObjectHolder> layerPtrHolder_, pluginPtrHolder_, vidInPtrHolder_, bmVidInPtrHolder_, displayVidInPtrHolder_,
        windowPtrHolder_, ndiVidInPtrHolder_;
    WeakRef<TapLayerPlaceProtocol> layerPlace_;
    std::atomic<bool> enableSyphon_{false};
    KXBufferTimestamp syphonLastSentBufferTimestamp_;
    KXBufferTimestamp lastSentBufferTimestamp_;
};

// Holds the taps' change notices back while it lives (many taps made or gone at once), then
// posts one for them all unless an outer hold is still on: each notice rebuilds what lists taps.
class KXTapNoticesHeld {
public:
    KXTapNoticesHeld() : wereSuspended_(KXTapSend::notificationsSuspended()) {
        KXTapSend::setNotificationsSuspended(true);
    }
    ~KXTapNoticesHeld() {
        KXTapSend::setNotificationsSuspended(wereSuspended_);
        if (!wereSuspended_) KXTapSend::sortTaps();
    }
    KXTapNoticesHeld(const KXTapNoticesHeld&) = delete;
    KXTapNoticesHeld& operator=(const KXTapNoticesHeld&) = delete;

private:
    bool wereSuspended_;
};
