/*
 * Presents shared-frame sources as library items bound to taps by name, and lists them in a
 * directory. Loading binds a receiver to the item's path; refresh takes over the bound name, or
 * marks an unbound item changed so that it can load again. Whether the source exists is asked
 * through sourcePresent(), which the NDI item overrides, so status and unload logic serve both
 * kinds. The directory relists when a tap of the shared-frame type is reported.
 */
#include "app/library/live/KXSyphonServerFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXSourceIcons.h"
#include "platform/foundation/Log.h"

// ----- KXSyphonServerFile -----

KXFileClass KXSyphonServerFile::fileClass() {
    KXFileClass c =
        liveSourceClass<KXSyphonServerFile>("KXSyphonServerFile", "Syphon Server", kxfiletype::SyphonServer);
    // Accepts any existing tap name without looking at the tap's type.
    c.canInitWithPath = [](const std::string& path) { return bool(KXTapSend::findTapNamed(path)); };
    return c;
}

Ref<KXSyphonServerFile> KXSyphonServerFile::createWithPath(const std::string& path) {
    return makeAtPath<KXSyphonServerFile>("KXSyphonServerFile", path);
}

void KXSyphonServerFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::SyphonServer);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Syphon");
    sourceicons::showByDefault(*this, "SyphonIcon.png");
}

Ref<KXFile> KXSyphonServerFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath("/Syphon")) return dir;
    return KXFile::parent();
}

void KXSyphonServerFile::loadSnapshot(const Value& snap) {
    KXFile::loadSnapshot(snap);
    // A snapshot tells how things stood when it was taken. The tap may not exist now, so the
    // restored status gives way to Missing.
    if (!KXTapSend::findTapNamed(filePath())) setStatus(kxfilestatus::Missing);
}

// Empty when the item is deleted or holds no receiver; otherwise the name comes from the receiver,
// not from the item's path.
std::optional<std::string> KXSyphonServerFile::receiverName() const {
    auto r = receiver();
    if (isDeleted() || !r) return std::nullopt;
    return r->name();
}

void KXSyphonServerFile::updateStatus() {
    using namespace kxfilestatus;
    if (isDeleted()) return;
    if (!sourcePresent()) {
        setStatus(Missing);
    } else {
        // A missing item whose tap is back, or one that was never bound, must be loaded again;
        // a load under way is left to finish.
        int64_t s = status();
        // An item marked Loaded without a receiver becomes Changed, while one marked Loading keeps
        // its status even though it has no receiver yet.
        if (s != WaitingToLoad && s != WaitingToLoadAndCache && s != Loading && s != LoadingAndCaching && !receiver())
            setStatus(Changed);
    }
    // The inherited update runs last so that it works from the status chosen above.
    KXFile::updateStatus();
}

void KXSyphonServerFile::unload() {
    KXFile::unload();
    // Checked after the inherited unload, so that Missing is the status that remains when the
    // source is gone.
    if (!isDeleted() && !sourcePresent()) setStatus(kxfilestatus::Missing);
}

void KXSyphonServerFile::refresh() {
    if (isDeleted()) return;
    std::string bound = boundName();
    // An empty name stands for an item that isn't bound. It is marked Changed and passed to
    // updateStatus(), which turns that into Missing if the source is absent.
    if (bound.empty()) {
        setStatus(kxfilestatus::Changed);
        updateStatus();
        return;
    }
    // A bound item takes the receiver's current name before delegates are told, so they find the
    // new name when they look.
    setFileName(bound);
    setStatus(kxfilestatus::Loaded);
    notifyDelegatesFileDidChange();
}

void KXSyphonServerFile::threadedLoadMethod() {
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    if (path.empty()) return;
    setStatus(kxfilestatus::Loading);
    // A failed bind ends the load as Missing; without this the item would stay at Loading.
    if (!bindReceiver(path, true)) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    setStatus(kxfilestatus::Loaded);
    // The tap's name replaces the file name only when there is one, so a receiver without a name
    // doesn't blank the item's title.
    if (std::string bound = boundName(); !bound.empty()) setFileName(bound);
}

// ----- KXSyphonFileManager -----

KXFileClass KXSyphonFileManager::fileClass() {
    KXFileClass c = liveSourceClass<KXSyphonFileManager>("KXSyphonFileManager", "Syphon", kxfiletype::SyphonManager);
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "syphon:/"; };
    return c;
}

Ref<KXSyphonFileManager> KXSyphonFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXSyphonFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXSyphonFileManager>("KXSyphonFileManager",
                                         [&](KXSyphonFileManager& f) { f.initDirectory(path, "Syphon"); });
}

void KXSyphonFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::SyphonManager);
    sourceicons::showByDefault(*this, "SyphonIcon.png");
    observe(kKXTapSendArrayChangedNotification, [this](const Notification& n) {
        auto tap = std::dynamic_pointer_cast<KXTapSend>(n.object);
        // Taps of other types are ignored, as are notifications without a tap, for which the cast
        // gives null.
        if (!tap || tap->type() != KXTapTypeSharedFrameReceiver) return;
        // Marked before the refresh, so a listing already running picks the change up in another
        // pass.
        noteSourcesChanged();
        refresh();
    });
}

std::vector<std::string> KXSyphonFileManager::sourcePaths() const {
    // The query may return no value; the directory then lists nothing.
    return KXTapSend::tapNamesMatchingType(KXTapTypeSharedFrameReceiver).value_or(std::vector<std::string>{});
}

KXLiveSourceDirectory::Texts KXSyphonFileManager::texts() const {
    return {"Format: Syphon Server Manager\n", "Description: Shows detected Syphon Servers\n",
            "Contents: %d Syphon Servers\n", "Contents: No analyzed Syphon Servers detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXSyphonServerFile, "KXFile", nullptr, (kxkinds::entry(KXSyphonServerFile::fileClass(), 390)))
JEXO_REGISTER_KIND(KXSyphonFileManager, "KXFile", nullptr, (kxkinds::entry(KXSyphonFileManager::fileClass(), 400)))
