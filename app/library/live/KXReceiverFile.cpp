/*
 * Presents the video taps of canvas, layers and groups as library items and lists them in a
 * directory. An item binds a receiver to its path on load, and later refreshes read the receiver's
 * current name and sender to follow a rename or report the source missing. The directory relists
 * on tap notifications, which either name one tap or carry no object at all. Two type tests work
 * side by side here, a bit mask for querying names and an exact comparison for a single tap.
 */
#include "app/library/live/KXReceiverFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXSourceIcons.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
// The types are joined as bits so that one query fetches the names of all of them. A type added
// here also belongs in isLayerTapType, or its taps would be listed without their changes causing a
// refresh.
constexpr int64_t kLayerTapMask =
    KXTapTypeCanvas | KXTapTypeLayer | KXTapTypeLayerPreFX | KXTapTypeGroup | KXTapTypeGroupPreFX;

// Tests for exactly one of the listed types; a value that joins two of them, such as canvas and
// layer, gives false.
bool isLayerTapType(int64_t t) {
    return t == KXTapTypeCanvas || t == KXTapTypeLayer || t == KXTapTypeLayerPreFX || t == KXTapTypeGroup ||
           t == KXTapTypeGroupPreFX;
}

}  // namespace

// ----- KXReceiverFile -----

KXFileClass KXReceiverFile::fileClass() {
    KXFileClass c = liveSourceClass<KXReceiverFile>("KXReceiverFile", "Video Receiver", kxfiletype::VideoReceiver);
    c.canInitWithPath = [](const std::string& path) {
        auto tap = KXTapSend::findTapNamed(path);
        // Effect outputs can be opened as items by name, though the directory's mask leaves them
        // out of its listing.
        return tap && (isLayerTapType(tap->type()) || tap->type() == KXTapTypeEffectOutput);
    };
    return c;
}

Ref<KXReceiverFile> KXReceiverFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    // The general setup runs before path and name are set. The name starts out equal to the path
    // and changes once a bound tap reports another.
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
    sourceicons::showByDefault(*this, "ExitFullScreen.png");
}

Ref<KXFile> KXReceiverFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath("/Layers")) return dir;
    return KXFile::parent();
}

void KXReceiverFile::threadedLoadMethod() {
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    if (path.empty()) return;
    setStatus(kxfilestatus::Loading);
    Ref<KXTapReceive> r = bindReceiver(path, false);
    if (!r) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    // A receiver without a name or a sender counts as missing, just like a failed bind.
    if (auto bound = r->name(); bound && r->sender()) {
        followName(*bound);
        setStatus(kxfilestatus::Loaded);
    } else {
        setStatus(kxfilestatus::Missing);
    }
}

void KXReceiverFile::refresh() {
    if (isDeleted()) return;
    // The write lock covers reading the receiver and storing the status that follows from it, so
    // each way out must unlock.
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
    // Remembers the old status, because delegates are told only when the item turns missing, not
    // on each refresh while it stays so.
    bool wasMissing = status() == kxfilestatus::Missing;
    setStatus(kxfilestatus::Missing);
    // The lock is released before delegates are called, so their handlers don't run while this
    // method holds it.
    unlock();
    if (!wasMissing) notifyDelegatesFileDidChange();
    updateStatus();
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
    sourceicons::showByDefault(*this, "LayerSources.png");
    observe(kKXTapSendArrayChangedNotification, [this](const Notification& n) {
        // Set for each notification, before the tests below, so a change that arrives during a
        // listing still leads to another one.
        noteSourcesChanged();
        // A notification without an object names no single tap, so the directory refreshes
        // whatever its status. One with a tap does so only for a layer type and only once the
        // directory is loaded.
        if (!n.object) {
            refresh();
            return;
        }
        auto tap = std::dynamic_pointer_cast<KXTapSend>(n.object);
        if (tap && isLayerTapType(tap->type()) && status() == kxfilestatus::Loaded) refresh();
    });
}

void KXReceiverFileManager::fileDidChange(const Ref<KXFile>& item) {
    // Drops the item's news entirely while tap notifications are suspended; nothing is stored here
    // for later.
    if (KXTapSend::notificationsSuspended()) return;
    KXLiveSourceDirectory::fileDidChange(item);
}

std::vector<std::string> KXReceiverFileManager::sourcePaths() const {
    return KXTapSend::tapNamesMatchingType(kLayerTapMask).value_or(std::vector<std::string>{});
}

KXLiveSourceDirectory::Texts KXReceiverFileManager::texts() const {
    return {"Format: Video Receiver Manager\n", "Description: Shows active JEXO video layers and other video feeds\n",
            "Contents: %d Video Receivers\n", "Contents: No analyzed Video Receiver detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXReceiverFile, "KXFile", nullptr, (kxkinds::entry(KXReceiverFile::fileClass(), 250)))
JEXO_REGISTER_KIND(KXReceiverFileManager, "KXFile", nullptr, (kxkinds::entry(KXReceiverFileManager::fileClass(), 260)))
