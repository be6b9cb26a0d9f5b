/*
 * Puts the project's NDI inputs into the library as items and lists them in one directory. Item
 * and input are tied by name alone: the item looks its file name up among the inputs whenever it
 * tests for its source or wants it started, and holds no input itself. Both kinds listen for the
 * reload of the NDI devices; the directory marks its listing stale and refreshes, while an item
 * refreshes only itself. Loading and binding come from the frame-sharing base class.
 */
#include "app/library/live/KXNDIClientFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/video_io/NDIVidInputsCtrlr.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Log.h"

// ----- KXNDIClientFile -----

KXFileClass KXNDIClientFile::fileClass() {
    KXFileClass c = liveSourceClass<KXNDIClientFile>("KXNDIClientFile", "NDI\u00ae Client", kxfiletype::NDIClient);
    c.canInitWithPath = [](const std::string& path) { return bool(KXTapSend::findTapNamed(path)); };
    return c;
}

Ref<KXNDIClientFile> KXNDIClientFile::createWithPath(const std::string& path) {
    if (path.empty()) KXLog("\t\terr: %s - BAIL", "-[KXNDIClientFile initWithPath:]");
    return makeAtPath<KXNDIClientFile>("KXNDIClientFile", path);
}

void KXNDIClientFile::generalInit() {
    // Goes straight to KXFile, past the frame-sharing parent's version, so type, sizing,
    // description and icon must all be set here.
    KXFile::generalInit();
    setType(kxfiletype::NDIClient);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: NDI");
    sourceicons::showByDefault(*this, "NDIIcon.png");
    // The handler gets a weak reference because a strong one, stored with the observer, would keep
    // the item alive until the observer is removed.
    WeakRef<KXNDIClientFile> weak = weakSelf<KXNDIClientFile>();
    reloadToken_ = NotificationCenter::defaultCenter().addObserver(
        kNDIInputDevicesReloadedNotification, nullptr, [weak](const Notification&) {
            if (Ref<KXNDIClientFile> self = weak.lock(); self && !self->isDeleted()) self->refresh();
        });
}

void KXNDIClientFile::prepareToBeDeleted() {
    // The observer goes before the inherited cleanup; clearing the token makes a second call skip
    // the removal.
    if (reloadToken_) NotificationCenter::defaultCenter().removeObserver(reloadToken_);
    reloadToken_ = nullptr;
    KXSyphonServerFile::prepareToBeDeleted();
}

Ref<KXFile> KXNDIClientFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath(KXNDIClientFileManager::kPath)) return dir;
    return KXFile::parent();
}

// With no project input list there is no source either, so the answer is false.
bool KXNDIClientFile::sourcePresent() const {
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    return list && list->inputWithJEXOName(LiveInputKind::NDI, fileName());
}

bool KXNDIClientFile::threadedCacheMethod() {
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    Ref<LiveInput> input = list ? list->inputWithJEXOName(LiveInputKind::NDI, fileName()) : nullptr;
    // An input that already runs is left alone. The result is true whether or not an input was
    // found or started.
    if (input && !input->isRunning()) input->start();
    return true;
}

// ----- KXNDIClientFileManager -----

KXFileClass KXNDIClientFileManager::fileClass() {
    KXFileClass c =
        liveSourceClass<KXNDIClientFileManager>("KXNDIClientFileManager", "NDI\u00ae", kxfiletype::NDIClientManager);
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "ndi:/"; };
    return c;
}

Ref<KXNDIClientFileManager> KXNDIClientFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXNDIClientFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXNDIClientFileManager>("KXNDIClientFileManager",
                                            [&](KXNDIClientFileManager& f) { f.initDirectory(path, "NDI\u00ae"); });
}

void KXNDIClientFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::NDIClientManager);
    sourceicons::showByDefault(*this, "NDIIcon.png");
    observe(kNDIInputDevicesReloadedNotification, [this](const Notification& n) {
        // Only a notification that carries an object relists. The mark is set before the refresh,
        // so a listing already under way runs once more.
        if (!n.object) return;
        noteSourcesChanged();
        refresh();
    });
}

std::vector<std::string> KXNDIClientFileManager::sourcePaths() const {
    std::vector<std::string> names;
    // The name becomes the item's path, so an input without one can't be listed.
    for (const Ref<LiveInput>& input : ProjVideoInputs::ndiInputs())
        if (std::string name = input->JEXOName(); !name.empty()) names.push_back(name);
    return names;
}

KXLiveSourceDirectory::Texts KXNDIClientFileManager::texts() const {
    return {"Format: NDI Manager\n", "Description: Shows NDI Servers\n", "Contents: %d NDI Servers\n",
            "Contents: No NDI Servers detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXNDIClientFile, "KXFile", nullptr, (kxkinds::entry(KXNDIClientFile::fileClass(), 140)))
JEXO_REGISTER_KIND(KXNDIClientFileManager, "KXFile", nullptr,
                   (kxkinds::entry(KXNDIClientFileManager::fileClass(), 370)))
