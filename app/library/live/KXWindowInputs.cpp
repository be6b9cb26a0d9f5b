#include "app/library/live/KXWindowInputs.h"

#include <algorithm>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInput.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
// A path component: "/" would split it.
std::string component(std::string s) {
    std::replace(s.begin(), s.end(), '/', '-');
    return s;
}

std::string lastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

// ----- KXWindowInputFileManager -----

KXFileClass KXWindowInputFileManager::fileClass() {
    KXFileClass c = liveSourceClass<KXWindowInputFileManager>("KXWindowInputFileManager", "Window Input Manager",
                                                              kxfiletype::WindowInputManager);
    c.isDirectoryClass = true;
    return c;
}

Ref<KXWindowInputFileManager> KXWindowInputFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXWindowInputFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXWindowInputFileManager>("KXWindowInputFileManager", [&](KXWindowInputFileManager& f) {
        f.initDirectory(path, path == kTopPath ? std::string("Window Inputs") : lastComponent(path));
    });
}

void KXWindowInputFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::WindowInputManager);
    // Windows that come, go or change their titles are listed again.
    observe(kWinVidInputListChangedNotification, [this](const Notification&) {
        noteSourcesChanged();
        refresh();
    });
    observe(kWinVidInputNameChangedNotification, [this](const Notification&) {
        noteSourcesChanged();
        refresh();
    });
}

void KXWindowInputFileManager::refresh() {
    if (isDeleted()) return;
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

std::string KXWindowInputFileManager::emptyDirectoryString() const {
    return x11windows::available() ? "No Open Windows Available"
                                   : "Window Inputs Disabled - See VidIn Section of Workspace Manager";
}

Ref<KXFile> KXWindowInputFileManager::parent() {
    auto m = KXFileManager::defaultManager();
    if (isTop()) {
        if (auto root = m->registeredFileAtPath("/Root")) return root;
    }
    return m->registeredFileAtPath(kTopPath);
}

std::vector<std::string> KXWindowInputFileManager::sourcePaths() const {
    std::vector<std::string> out;
    std::string self = filePath();
    std::string app = isTop() ? std::string() : lastComponent(self);
    for (const auto& w : x11windows::topLevelWindows()) {
        std::string a = component(w.application);
        std::string p = isTop() ? self + "/" + a : self + "/" + KXWindowInputFile::inputName(w.application, w.title);
        if (!isTop() && a != app) continue;
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    if (isTop()) std::sort(out.begin(), out.end());
    return out;
}

int64_t KXWindowInputFileManager::itemType() const {
    return isTop() ? kxfiletype::WindowInputManager : kxfiletype::WindowInput;
}

KXLiveSourceDirectory::Texts KXWindowInputFileManager::texts() const {
    if (isTop())
        return {"Format: Window Input Manager\n", "Description: Shows applications with windows to capture\n",
                "Contents: %d Applications\n", "Contents: No Applications detected\n"};
    return {"Format: Window Input Manager\n", "Description: Shows windows of the application\n",
            "Contents: %d Windows\n", "Contents: No Windows detected\n"};
}

// ----- KXWindowInputFile -----

KXFileClass KXWindowInputFile::fileClass() {
    KXFileClass c = liveSourceClass<KXWindowInputFile>("KXWindowInputFile", "Window Input", kxfiletype::WindowInput);
    return c;
}

std::string KXWindowInputFile::inputName(const std::string& application, const std::string& title) {
    return component(application + "-" + title);
}

Ref<KXWindowInputFile> KXWindowInputFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXWindowInputFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXWindowInputFile>("KXWindowInputFile", [&](KXWindowInputFile& f) {
        f.generalInit();
        f.setFilePath(path);
        f.setFileName(lastComponent(path));
        f.findWindow();
    });
}

void KXWindowInputFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::WindowInput);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Window Input");
}

bool KXWindowInputFile::findWindow() {
    std::string name = fileName();
    auto windows = x11windows::topLevelWindows();
    // The window it had, while it still carries the name; else the first of that name.
    for (const auto& w : windows)
        if (w.number == winNum() && inputName(w.application, w.title) == name) return true;
    for (const auto& w : windows)
        if (inputName(w.application, w.title) == name) {
            setWinNum(w.number);
            return true;
        }
    return false;
}

Ref<LiveInput> KXWindowInputFile::windowInput() const {
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    if (!inputs || !inputs->windowInputsRunning()) return nullptr;
    if (Ref<LiveInput> named = inputs->inputWithJEXOName(LiveInputKind::Window, fileName())) return named;
    return winNum() ? inputs->inputWithUniqueID(LiveInputKind::Window, std::to_string(winNum())) : nullptr;
}

std::optional<std::string> KXWindowInputFile::receiverName() const {
    Ref<LiveInput> input = windowInput();
    if (!input) return std::nullopt;
    return input->JEXOName();
}

void KXWindowInputFile::threadedLoadMethod() {
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    if (!findWindow()) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    // Loading switches the window's input on, which publishes its tap.
    if (Ref<LiveInput> input = windowInput(); input && !input->isRunning()) input->start();
}

void KXWindowInputFile::refresh() {
    if (isDeleted()) return;
    if (!findWindow()) {
        bool wasMissing = status() == kxfilestatus::Missing;
        setStatus(kxfilestatus::Missing);
        if (!wasMissing) notifyDelegatesFileDidChange();
        return;
    }
    setStatus(kxfilestatus::Changed);
    updateStatus();
}

void KXWindowInputFile::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
    // Unloaded, the window is grabbed no longer unless the user keeps it on in the list; stopped
    // on the main thread, out of the item's lock (the tap's teardown tells its receivers).
    Ref<WindowInput> input = std::dynamic_pointer_cast<WindowInput>(windowInput());
    if (!input || input->forceEnabled()) return;
    WeakRef<KXFile> weak = weakSelf<KXFile>();
    dispatch::main()->async([weak, input] {
        Ref<KXFile> self = weak.lock();
        if ((!self || self->status() == kxfilestatus::NotLoaded) && !input->forceEnabled()) input->stop();
    });
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXWindowInputFile, "KXFile", nullptr, (kxkinds::entry(KXWindowInputFile::fileClass(), 320)))
JEXO_REGISTER_KIND(KXWindowInputFileManager, "KXFile", nullptr,
                   (kxkinds::entry(KXWindowInputFileManager::fileClass(), 330)))
