/*
 * Lists the X server's screens as library items and ties each item to the project's display input
 * of the same ID. The directory gets its paths from displayInputIDs(), and the shared listing code
 * turns them into items, whose videoInput() then looks the path up in the project's list. A screen
 * can therefore be listed while its item still reads as missing, because the two answers come from
 * different places. A reload notice makes the directory list again and makes the items whose input
 * came or went refresh.
 */
#include "app/library/live/KXDisplayInputFile.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "app/library/items/KXDelegateForwarding.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/video_io/DisplayInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Screens.h"

// ----- KXDisplayInputFile -----

KXFileClass KXDisplayInputFile::fileClass() {
    return liveSourceClass<KXDisplayInputFile>("KXDisplayInputFile", "Display Input", kxfiletype::DisplayInput);
}

namespace {
std::vector<std::string> queryDisplayInputIDs() {
    std::vector<std::string> ids;
    // Without an X server the screen list holds a stand-in screen that nothing can capture.
    if (!x11windows::available()) return ids;
    size_t n = gl::Screens::list().size();
    // The index is the whole identity: two screens give "Display 0" and "Display 1", and if one
    // goes, "Display 0" names whichever screen is then first in the list.
    for (size_t i = 0; i < n; ++i) ids.push_back("Display " + std::to_string(i));
    return ids;
}
}  // namespace

// Every display item asks on each status check; the X server is asked at most once a second for the same display.
std::vector<std::string> KXDisplayInputFile::displayInputIDs() {
    using Clock = std::chrono::steady_clock;
    struct Cache {
        std::mutex lock;
        std::optional<std::string> display;
        Clock::time_point asked;
        std::vector<std::string> ids;
    };
    // Never destroyed: the library's loading threads may ask while the process exits.
    static Cache& cache = *new Cache;
    const char* env = std::getenv("DISPLAY");
    std::string display = env ? env : "";
    // Held across the query too, so threads that ask together wait for one answer instead of each
    // asking the X server.
    std::lock_guard<std::mutex> guard(cache.lock);
    const auto now = Clock::now();
    // The first call queries in any case, since an unset optional differs from every string, even
    // the empty one used when DISPLAY is not set. After a query at 0 s, a call at 0.4 s gets the
    // stored list and one at 1.0 s asks again; a changed DISPLAY asks at once.
    if (cache.display != display || now - cache.asked >= std::chrono::seconds(1)) {
        cache.ids = queryDisplayInputIDs();
        cache.display = display;
        cache.asked = now;
    }
    return cache.ids;
}

Ref<KXDisplayInputFile> KXDisplayInputFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXDisplayInputFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXDisplayInputFile>("KXDisplayInputFile", [&](KXDisplayInputFile& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setFileName(path);
    });
}

void KXDisplayInputFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::DisplayInput);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Screen Capture");
    useDefaultIcon("Computer.png");
    observeInput(kDisplayInputRunningChangedNotification, kDisplayInputDevicesReloadedNotification);
}

void KXDisplayInputFile::threadedLoadMethod() {
    // Lasts until the method returns, so the whole load runs at background priority.
    threadpriority::BackgroundScope background;
    KXDeviceBoundFile::threadedLoadMethod();
}

Ref<LiveInput> KXDisplayInputFile::videoInput() const {
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    return list ? list->inputWithUniqueID(LiveInputKind::Display, filePath()) : nullptr;
}

Ref<KXFile> KXDisplayInputFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath(KXDisplayInputFileManager::kPath)) return dir;
    return KXFile::parent();
}

bool KXDisplayInputFile::devicePresent() const { return videoInput() != nullptr; }

// ----- KXDisplayInputFileManager -----

KXFileClass KXDisplayInputFileManager::fileClass() {
    KXFileClass c = liveSourceClass<KXDisplayInputFileManager>("KXDisplayInputFileManager", "Display Inputs",
                                                               kxfiletype::DisplayInputManager);
    c.isDirectoryClass = true;
    // Only the exact directory path matches; a path such as "Display 0" belongs to the item class.
    c.canInitWithPath = [](const std::string& path) { return path == kPath; };
    return c;
}

Ref<KXDisplayInputFileManager> KXDisplayInputFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXDisplayInputFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXDisplayInputFileManager>(
        "KXDisplayInputFileManager", [&](KXDisplayInputFileManager& f) { f.initDirectory(path, "Display Inputs"); });
}

void KXDisplayInputFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::DisplayInputManager);
    sourceicons::showByDefault(*this, "Computer.png");
    // The change is noted before the refresh so that a listing already under way does not finish
    // with the old screens.
    observe(kDisplayInputDevicesReloadedNotification, [this](const Notification&) {
        noteSourcesChanged();
        refresh();
    });
}

// Replaces the shared directory's unload because the released items are needed afterwards. Each is
// refreshed once the directory has let go of it, and only then are they offered to the purge. With
// nothing listed, the purge is skipped.
void KXDisplayInputFileManager::unload() {
    KXFile::unload();
    auto old = releaseContents();
    for (auto& item : old) item->refresh();
    if (!old.empty()) KXFileManager::defaultManager()->purgeFiles(old);
    setContentsMenuNeedsRefresh(true);
}

void KXDisplayInputFileManager::fileDidChange(const Ref<KXFile>& item) {
    // Notices from items no longer listed stop here. Loads arrive through this method as well, so
    // the directory's delegates hear a finished load as a change.
    if (isDeleted() || !contains(item)) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidChange(item); });
}

KXLiveSourceDirectory::Texts KXDisplayInputFileManager::texts() const {
    return {"Format: Display Capture\n", "Description: Shows displays available for screen capture\n",
            "Contents: %d Screens\n", "Contents: No Screens detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXDisplayInputFile, "KXFile", nullptr, (kxkinds::entry(KXDisplayInputFile::fileClass(), 350)))
JEXO_REGISTER_KIND(KXDisplayInputFileManager, "KXFile", nullptr,
                   (kxkinds::entry(KXDisplayInputFileManager::fileClass(), 360)))
