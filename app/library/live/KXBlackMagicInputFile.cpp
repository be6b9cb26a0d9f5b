/*
 * Turns one capture-card input into a library item by supplying the card-specific parts that the
 * device-bound base needs. Creation sets up the type, icon and notice subscriptions, then stores
 * the path, which videoInput() later hands to the project's input list as a unique ID. The base
 * builds its status, start and tap name on that lookup.
 */
#include "app/library/live/KXBlackMagicInputFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Log.h"

KXFileClass KXBlackMagicInputFile::fileClass() {
    return liveSourceClass<KXBlackMagicInputFile>("KXBlackMagicInputFile", "BlackMagic Input",
                                                  kxfiletype::BlackMagicInput);
}

// An empty path is refused with a log line and null, since the path is the only key for finding
// the input. The same string becomes the display name.
Ref<KXBlackMagicInputFile> KXBlackMagicInputFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXBlackMagicInputFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXBlackMagicInputFile>("KXBlackMagicInputFile", [&](KXBlackMagicInputFile& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setFileName(path);
    });
}

void KXBlackMagicInputFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::BlackMagicInput);
    setIsDiskBased(false);
    setSizingMode(-1);
    useDefaultIcon("UserGroup.png");
    // The cards' inputs join and leave the list with the capture devices' reload notice.
    observeInput(kBMInputRunningChangedNotification, kVideoInputDevicesReloadedNotification);
}

// Prefers the registered live-input directory and falls back to the base's answer while none is
// registered.
Ref<KXFile> KXBlackMagicInputFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath(KXRootFile::kLiveInputPath)) return dir;
    return KXFile::parent();
}

Ref<LiveInput> KXBlackMagicInputFile::videoInput() const {
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    return list ? list->inputWithUniqueID(LiveInputKind::Blackmagic, filePath()) : nullptr;
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXBlackMagicInputFile, "KXFile", nullptr, (kxkinds::entry(KXBlackMagicInputFile::fileClass(), 340)))
