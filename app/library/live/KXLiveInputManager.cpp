/*
 * Presents the project's capture inputs and capture cards as one directory of library items, and
 * defines the item for a single capture device. Where a video-input list exists it decides both
 * what is listed and whether a device is present; otherwise the V4L2 devices found on the system
 * do. Device and hardware notices mark the sources as changed and refresh the directory, which
 * queues itself for loading and is listed again by the shared directory code.
 */
#include "app/library/live/KXLiveInputManager.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/video_io/CaptureInput.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/blackmagic/KXBlackmagicKit.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

// ----- KXLiveInputDevice -----

KXFileClass KXLiveInputDevice::fileClass() {
    KXFileClass c = liveSourceClass<KXLiveInputDevice>("KXLiveInputDevice", "Live Input", kxfiletype::LiveInput);
    c.canInitWithPath = [](const std::string& path) {
        Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
        // The rfind from position 0 is a prefix test, so "v4l2:x" is accepted even when no such
        // device is there, and its item can exist and read as missing. Other paths need a matching
        // input in the project's list.
        return path.rfind("v4l2:", 0) == 0 || (list && list->captureInputWithUniqueID(path));
    };
    return c;
}

Ref<KXLiveInputDevice> KXLiveInputDevice::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXLiveInputDevice initWithPath:]");
        return nullptr;
    }
    return makeKind<KXLiveInputDevice>("KXLiveInputDevice", [&](KXLiveInputDevice& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setFileName(path);
        // The display name is settled in steps: the path first, then the project input's in-app
        // name, or failing that the name of the V4L2 device with this ID. If neither is found, the
        // path stays as the name.
        if (Ref<LiveInput> input = f.videoInput()) {
            f.setFileName(input->JEXOName());
            return;
        }
        for (const auto& d : v4l2devices::captureDevices())
            if (d.uniqueID == path) f.setFileName(d.name);
    });
}

void KXLiveInputDevice::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::LiveInput);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Video Capture Device");
    useDefaultIcon("VideoInputs.png");
    // The list's reload is how a device's coming and going is told.
    observeInput(kCaptureInputRunningChangedNotification, kVideoInputDevicesReloadedNotification);
}

void KXLiveInputDevice::threadedLoadMethod() {
    {
        // The inner block ends the background priority before the name is updated below.
        threadpriority::BackgroundScope background;
        KXDeviceBoundFile::threadedLoadMethod();
    }
    if (filePath().empty()) return;
    // The name is read again at each load, so a name that changed since creation is picked up;
    // without an input the earlier one stays.
    if (Ref<LiveInput> input = videoInput()) setFileName(input->JEXOName());
}

Ref<KXFile> KXLiveInputDevice::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath(KXRootFile::kLiveInputPath)) return dir;
    return KXFile::parent();
}

Ref<LiveInput> KXLiveInputDevice::videoInput() const {
    Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
    return list ? list->captureInputWithUniqueID(filePath()) : nullptr;
}

std::string KXLiveInputDevice::deviceNode() const {
    for (const auto& d : v4l2devices::captureDevices())
        if (d.uniqueID == filePath()) return d.node;
    return {};
}

bool KXLiveInputDevice::devicePresent() const {
    // An existing list has the last word, even if the device node is there. Without a list an item
    // can be present while videoInput() is null; it then keeps the load state's own status, has no
    // tap name, and a request to get it ready starts nothing.
    if (ProjVideoInputs::mainInstance()) return videoInput() != nullptr;
    return !deviceNode().empty();
}

// ----- KXLiveInputManager -----

KXFileClass KXLiveInputManager::fileClass() {
    KXFileClass c =
        liveSourceClass<KXLiveInputManager>("KXLiveInputManager", "Video Input Manager", kxfiletype::LiveInputManager);
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "vide" || path == "muxx"; };
    return c;
}

Ref<KXLiveInputManager> KXLiveInputManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXLiveInputManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXLiveInputManager>("KXLiveInputManager",
                                        [&](KXLiveInputManager& f) { f.initDirectory(path, "Live Inputs"); });
}

void KXLiveInputManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::LiveInputManager);
    sourceicons::showByDefault(*this, "VideoInputs.png");
    observe(kVideoInputDevicesReloadedNotification, [this](const Notification&) {
        // A listing under way lists again when it ends; one not yet made reads the new list.
        noteSourcesChanged();
        if (status() == kxfilestatus::Loaded) refresh();
    });
    observe(kDecklinkHWChangedNotification, [this](const Notification&) {
        // Unlike the reload notice above, this refreshes whatever the status is, so it can bring
        // about the first listing.
        noteSourcesChanged();
        refresh();
    });
}

// Besides the base's refresh, the directory puts itself on the loading queue, so the new listing
// does not wait for someone to ask for it.
void KXLiveInputManager::refresh() {
    if (isDeleted()) return;
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

std::vector<std::string> KXLiveInputManager::sourcePaths() const {
    std::vector<std::string> ids;
    if (ProjVideoInputs::mainInstance()) {
        for (const Ref<LiveInput>& input : ProjVideoInputs::captureInputs()) ids.push_back(input->uniqueID());
        // An empty list is returned as it is; the device scan below is for when there is no list
        // at all.
        return ids;
    }
    for (const auto& d : v4l2devices::captureDevices()) ids.push_back(d.uniqueID);
    return ids;
}

std::vector<std::pair<std::string, int64_t>> KXLiveInputManager::typedSources() const {
    // The base pairs every path from sourcePaths() with the capture type, and the cards follow
    // with their own type. One capture input and two cards give three entries, the capture input
    // first.
    std::vector<std::pair<std::string, int64_t>> out = KXLiveSourceDirectory::typedSources();
    for (const Ref<LiveInput>& input : ProjVideoInputs::bmInputs())
        out.emplace_back(input->uniqueID(), kxfiletype::BlackMagicInput);
    return out;
}

KXLiveSourceDirectory::Texts KXLiveInputManager::texts() const {
    return {"Format: Live Input Manager\n", "Description: Shows detected web cameras and video capture inputs\n",
            "Contents: %d live inputs\n", "Contents: No live inputs detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXLiveInputDevice, "KXFile", nullptr, (kxkinds::entry(KXLiveInputDevice::fileClass(), 190)))
JEXO_REGISTER_KIND(KXLiveInputManager, "KXFile", nullptr, (kxkinds::entry(KXLiveInputManager::fileClass(), 200)))
