/*
 * Ties library items to live video taps. Loading a KXReceiverFile creates a KXTapReceive for the
 * name in its path and makes the item its delegate; later tap changes arrive in tapReceiveChanged
 * and go through refresh, which follows renames and sets the status to Changed or Missing.
 * receiverLock_ guards just the pointer, so methods take a copy from receiver() and work on that.
 * The manager supplies the tap names for the directory and refreshes it when the set of taps
 * changes.
 */
#include "app/library/KXReceiverFile.h"

#include "app/library/KXFileManager.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
// This mask and isLayerTapType hold the same five types, one for queries and one for testing a
// single tap. Change them together, or the directory would list taps whose changes it ignores.
constexpr int64_t kLayerTapMask =
    KXTapTypeCanvas | KXTapTypeLayer | KXTapTypeLayerPreFX | KXTapTypeGroup | KXTapTypeGroupPreFX;

bool isLayerTapType(int64_t t) {
    return t == KXTapTypeCanvas || t == KXTapTypeLayer || t == KXTapTypeLayerPreFX || t == KXTapTypeGroup ||
           t == KXTapTypeGroupPreFX;
}

}  // namespace

// ----- KXReceiverFile -----

KXFileClass KXReceiverFile::fileClass() {
    KXFileClass c = liveSourceClass<KXReceiverFile>("KXReceiverFile", "Video Receiver", kxfiletype::VideoReceiver);
    c.canInitWithPath = [](const std::string& path) {
        // The path is looked up as a tap name. Effect outputs are accepted here although the
        // directory's mask leaves them out.
        auto tap = KXTapSend::findTapNamed(path);
        return tap && (isLayerTapType(tap->type()) || tap->type() == KXTapTypeEffectOutput);
    };
    return c;
}

Ref<KXReceiverFile> KXReceiverFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXReceiverFile>("KXReceiverFile", [&](KXReceiverFile& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setFileName(path);
    });
}

void KXReceiverFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::VideoReceiver);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Video Receiver");
}

Ref<KXFile> KXReceiverFile::parent() {
    // Until the "/Layers" directory is registered, the base class decides the parent.
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath("/Layers")) return dir;
    return KXFile::parent();
}

Ref<KXTapReceive> KXReceiverFile::receiver() const {
    std::lock_guard lock(receiverLock_);
    return receiver_;
}

std::string KXReceiverFile::receiverName() const {
    auto r = receiver();
    if (!r) return filePath();
    return r->name().value_or(std::string());
}

// The display name follows the tap in every case, the path only when no item of another type is
// registered under the new name. For a tap renamed from "A" to "B" while a folder item holds "B",
// the item shows "B" but keeps path "A".
void KXReceiverFile::followName(const std::string& name) {
    setFileName(name);
    if (name == filePath()) return;
    auto held = KXFileManager::defaultManager()->registeredFileAtPath(name);
    if (held && held.get() != this && held->type() != type()) {
        KXLog("err: %s is held by a %s item, %s keeps its path", name.c_str(), held->kind().c_str(),
              filePath().c_str());
        return;
    }
    setFilePath(name);
}

void KXReceiverFile::threadedLoadMethod() {
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    if (path.empty()) return;
    setStatus(kxfilestatus::Loading);
    // A receiver left from an earlier load is reused. A new one is created outside receiverLock_,
    // so callers of receiver() need not wait for it.
    Ref<KXTapReceive> r = receiver();
    if (!r) {
        r = KXTapReceive::initWithTapNamed(path);
        std::lock_guard lock(receiverLock_);
        receiver_ = r;
    }
    if (!r) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    // Set before the name is read, so that a change arriving in between can still reach
    // tapReceiveChanged.
    r->setDelegate(std::dynamic_pointer_cast<TapReceiveDelegateProtocol>(selfRef<Object>()));
    // A receiver can exist without a tap behind it, so the item counts as loaded only with both a
    // name and a sender.
    if (auto bound = r->name(); bound && r->sender()) {
        followName(*bound);
        setStatus(kxfilestatus::Loaded);
    } else {
        setStatus(kxfilestatus::Missing);
    }
}

void KXReceiverFile::refresh() {
    if (isDeleted()) return;
    // Taken and released by hand, so every return below needs its own unlock.
    wrlock();
    Ref<KXTapReceive> r = receiver();
    if (!r) {
        unlock();
        return;
    }
    if (auto bound = r->name(); bound && r->sender()) {
        followName(*bound);
        setStatus(kxfilestatus::Changed);
        unlock();
        return;
    }
    // Read before the status is overwritten, so delegates hear of the loss once and not on each
    // refresh while the tap stays away.
    bool wasMissing = status() == kxfilestatus::Missing;
    setStatus(kxfilestatus::Missing);
    // Released before the delegates are told, so their code does not run under this hold of the
    // item's lock.
    unlock();
    if (!wasMissing) notifyDelegatesFileDidChange();
    updateStatus();
}

void KXReceiverFile::tapReceiveChanged(KXTapReceive&) {
    if (!isDeleted()) refresh();
}

void KXReceiverFile::dropReceiver() {
    Ref<KXTapReceive> r;
    {
        // Only the swap happens under the lock. It is a plain std::mutex, so a callback into
        // receiver() during the teardown below would deadlock if it were still held. A second call
        // finds null and does nothing.
        std::lock_guard lock(receiverLock_);
        r.swap(receiver_);
    }
    if (r) {
        r->setDelegate(nullptr);
        r->prepareToBeDeleted();
    }
}

void KXReceiverFile::unload() {
    KXFile::unload();
    dropReceiver();
    // Comes after dropReceiver, because a tap change handled before that could overwrite the
    // status with Changed or Missing.
    setStatus(kxfilestatus::NotLoaded);
}

void KXReceiverFile::prepareToBeDeleted() {
    if (isDeleted()) return;
    dropReceiver();
    KXFile::prepareToBeDeleted();
}

// ----- KXReceiverFileManager -----

KXFileClass KXReceiverFileManager::fileClass() {
    KXFileClass c =
        liveSourceClass<KXReceiverFileManager>("KXReceiverFileManager", "Layer Receivers", kxfiletype::ReceiverManager);
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "receivers:/"; };
    return c;
}

Ref<KXReceiverFileManager> KXReceiverFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXReceiverFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXReceiverFileManager>("KXReceiverFileManager",
                                           [&](KXReceiverFileManager& f) { f.initDirectory(path, "Layers"); });
}

void KXReceiverFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::ReceiverManager);
    observe(kKXTapSendArrayChangedNotification, [this](const Notification& n) {
        noteSourcesChanged();
        // Without an object there is no tap type to test, so the directory refreshes at once. With
        // one, it refreshes only for a layer tap and while it is loaded.
        if (!n.object) {
            refresh();
            return;
        }
        auto tap = std::dynamic_pointer_cast<KXTapSend>(n.object);
        if (tap && isLayerTapType(tap->type()) && status() == kxfilestatus::Loaded) refresh();
    });
}

std::vector<std::string> KXReceiverFileManager::sourcePaths() const {
    return KXTapSend::tapNamesMatchingType(kLayerTapMask).value_or(std::vector<std::string>{});
}

KXLiveSourceDirectory::Texts KXReceiverFileManager::texts() const {
    return {"Format: Video Receiver Manager\n", "Description: Shows active JEXO video layers and other video feeds\n",
            "Contents: %d Video Receivers\n", "Contents: No analyzed Video Receiver detected\n"};
}
