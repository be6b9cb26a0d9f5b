/*
 * Turns the project's window inputs into a two-level listing and plays a chosen window through its
 * tap. windowList groups the inputs by application, sourcePaths turns the groups into paths, and
 * itemsListed gives the resulting items their display names. A window item finds its input again
 * through windowInput, by display name or by window number, so loading, refreshing and unloading
 * depend on those two staying current. Loading starts the input before it binds a consumer, and
 * unloading leaves the stopping to a later block on the main thread. Notifications about the input
 * list and the window names drive the refreshes.
 */
#include "app/library/live/KXWindowInputs.h"

#include <algorithm>

#include "app/library/items/KXDelegateForwarding.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXMissingSourceIcon.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInput.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
// A path component: "/" would split it.
std::string component(std::string s) {
    std::replace(s.begin(), s.end(), '/', '-');
    return s;
}

std::string lastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// "/", then each non-empty part: "/kWindowsInputs/App/App-Title" has four.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    if (!path.empty() && path.front() == '/') out.push_back("/");
    // Empty parts are skipped, so doubled or trailing slashes add nothing: "/a//b/" gives "/", "a"
    // and "b".
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The window's name in an item path: the components after the application's, joined again, so
// a window name holding "/" survives; the last component of a shorter path.
std::string windowNameOf(const std::string& path) {
    // "/kWindowsInputs/App/Doc/1" splits into "/", "kWindowsInputs", "App", "Doc" and "1", so the
    // window's name starts at index 3 and comes back as "Doc/1".
    const std::vector<std::string> parts = components(path);
    if (parts.size() < 4) return lastComponent(path);
    std::string name = parts[3];
    for (size_t i = 4; i < parts.size(); ++i) name += "/" + parts[i];
    return name;
}

struct AppWindows {
    std::string application;
    std::vector<Ref<WindowInput>> inputs;
};

// The window inputs by application, in the list's order; none while window capture is off.
std::vector<AppWindows> windowList() {
    std::vector<AppWindows> out;
    if (!KXWindowInputFileManager::windowCaptureRunning()) return out;
    for (const Ref<LiveInput>& input : ProjVideoInputs::inputsOfKind(LiveInputKind::Window)) {
        auto window = std::dynamic_pointer_cast<WindowInput>(input);
        if (!window) continue;
        auto app = std::find_if(out.begin(), out.end(),
                                [&](const AppWindows& a) { return a.application == window->application(); });
        if (app == out.end()) app = out.insert(out.end(), AppWindows{window->application(), {}});
        app->inputs.push_back(window);
    }
    return out;
}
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

bool KXWindowInputFileManager::windowCaptureRunning() {
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    // Without a main instance of the video inputs the answer is false, so windowList can use that
    // instance after this test.
    return inputs && inputs->windowInputsRunning();
}

void KXWindowInputFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::WindowInputManager);
    // This platform names no application icons: every level shows the window image.
    sourceicons::showByDefault(*this, "WindowIcon.png");
    // Only the top directory listens: its listing refreshes the application directories.
    observe(kWinVidInputListChangedNotification, [this](const Notification&) {
        if (!isTop()) return;
        noteSourcesChanged();
        refresh();
        if (windowCaptureRunning()) return;
        // Capture is off: the listing is let go, and its application directories with it.
        setStatus(kxfilestatus::WaitingToUnload);
        KXFileManager::defaultManager()->addFileToUnloadingQueue(selfRef<KXFile>());
    });
    // A retitled window is listed under its new name (capture stopping is the list change's).
    observe(kWinVidInputNameChangedNotification, [this](const Notification&) {
        if (!isTop() || !windowCaptureRunning()) return;
        noteSourcesChanged();
        refresh();
    });
}

void KXWindowInputFileManager::unload() {
    KXFile::unload();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        // The list is emptied under the lock, and letGoOf then works on a private copy with the
        // lock released.
        old.swap(contents_);
    }
    letGoOf(old, true);
    setContentsMenuNeedsRefresh(true);
}

std::string KXWindowInputFileManager::emptyDirectoryString() const {
    return windowCaptureRunning() ? "No Open Windows Available"
                                  : "Window Inputs Disabled - See VidIn Section of Workspace Manager";
}

Ref<KXFile> KXWindowInputFileManager::parent() {
    auto m = KXFileManager::defaultManager();
    if (isTop()) {
        if (auto root = m->registeredFileAtPath("/Root")) return root;
    }
    return m->registeredFileAtPath(kTopPath);
}

void KXWindowInputFileManager::fileDidChange(const Ref<KXFile>& item) {
    // Loads arrive here too, since fileDidLoad hands its item on to this method. News from an item
    // that has left the listing is dropped.
    if (isDeleted() || !contains(item)) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidChange(item); });
}

std::vector<std::string> KXWindowInputFileManager::sourcePaths() const {
    std::vector<std::string> out;
    const std::string self = filePath();
    const std::string app = lastComponent(self);
    // The directory name is the application's name with "/" turned into "-", so both sides of the
    // comparison below go through component(). The loop does not stop at the first match:
    // applications "A/B" and "A-B" both belong to the directory "A-B", which lists the windows of
    // both.
    for (const AppWindows& a : windowList()) {
        if (isTop()) {
            out.push_back(self + "/" + component(a.application));
        } else if (component(a.application) == app) {
            // The window's name goes into the path as it is. A "/" in it adds further components,
            // which windowNameOf joins again.
            for (const Ref<WindowInput>& input : a.inputs) out.push_back(self + "/" + input->JEXOName());
        }
    }
    if (isTop()) {
        // Two names that differ only in "/" and "-" share a directory.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

void KXWindowInputFileManager::itemsListed(const std::vector<Ref<KXFile>>& items) {
    // Cutting off the directory's own prefix keeps a window name whole: in "/kWindowsInputs/App"
    // the item "/kWindowsInputs/App/Doc/1" becomes "Doc/1", where the last component alone would
    // give "1".
    const std::string prefix = filePath() + "/";
    const std::vector<AppWindows> apps = isTop() ? windowList() : std::vector<AppWindows>();
    for (const Ref<KXFile>& item : items) {
        const std::string path = item->filePath();
        const std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : lastComponent(path);
        if (!isTop()) {
            item->setFileName(name);
        } else {
            for (const AppWindows& a : apps)
                if (component(a.application) == name) {
                    // The directory shows the application's real name, with any "/" the path had
                    // to replace. When two applications share the directory, the first in the list
                    // gives the name.
                    item->setFileName(a.application);
                    break;
                }
        }
        // Refreshed after naming, because a window item looks up its input by display name.
        item->refresh();
    }
}

int64_t KXWindowInputFileManager::itemType() const {
    // The top directory's items are of this same class, one level down; their items are the
    // windows.
    return isTop() ? kxfiletype::WindowInputManager : kxfiletype::WindowInput;
}

KXLiveSourceDirectory::Texts KXWindowInputFileManager::texts() const {
    return {"Format: Window Inputs\n", "Description: Shows active Window Inputs\n", "Contents: %d Window Inputs\n",
            "Contents: No Window Inputs detected. Enable in Workspace Manager / VidIn.\n"};
}

// ----- KXWindowInputFile -----

KXFileClass KXWindowInputFile::fileClass() {
    return liveSourceClass<KXWindowInputFile>("KXWindowInputFile", "Window Input", kxfiletype::WindowInput);
}

Ref<KXWindowInputFile> KXWindowInputFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXWindowInputFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXWindowInputFile>("KXWindowInputFile", [&](KXWindowInputFile& f) {
        f.generalInit();
        f.setFilePath(path);
        // The name from the path has to be set before windowInput() is called, as that searches by
        // display name. When an input is found, its own name and number replace the guess from the
        // path, and the number lets the item find the window again after a new title.
        f.setFileName(windowNameOf(path));
        if (Ref<LiveInput> input = f.windowInput()) {
            f.setFileName(input->JEXOName());
            if (auto* window = dynamic_cast<WindowInput*>(input.get())) f.setWinNum(window->windowNumber());
        }
    });
}

void KXWindowInputFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::WindowInput);
    setIsDiskBased(false);
    setSizingMode(-1);
    setExtendedFileDescription("Format: Window Input");
    sourceicons::showByDefault(*this, "WindowIcon.png");
    // The observer holds the item weakly, so being registered does not keep it alive. The
    // notification itself is not examined: refresh compares the names and finds out whether this
    // item's window was the one retitled.
    WeakRef<KXWindowInputFile> weak = weakSelf<KXWindowInputFile>();
    nameToken_ = NotificationCenter::defaultCenter().addObserver(kWinVidInputNameChangedNotification, nullptr,
                                                                 [weak](const Notification&) {
                                                                     if (Ref<KXWindowInputFile> self = weak.lock())
                                                                         self->refresh();
                                                                 });
}

Ref<LiveInput> KXWindowInputFile::windowInput() const {
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    if (!inputs || !inputs->windowInputsRunning()) return nullptr;
    if (Ref<LiveInput> named = inputs->inputWithJEXOName(LiveInputKind::Window, fileName())) return named;
    // Renamed since: the window of the path's application with the item's number.
    const std::vector<std::string> parts = components(filePath());
    // parts[2] is the application, so a path needs at least three components:
    // "/kWindowsInputs/App" has them, "/kWindowsInputs" has two and ends the search.
    if (parts.size() <= 2) return nullptr;
    Ref<LiveInput> numbered = inputs->inputWithUniqueID(LiveInputKind::Window, std::to_string(winNum()));
    auto* window = dynamic_cast<WindowInput*>(numbered.get());
    // The number alone is not enough: the window found must also belong to the application in the
    // path. Its name is compared in path form, so "A/B" matches a path holding "A-B".
    return window && component(window->application()) == parts[2] ? numbered : nullptr;
}

Ref<KXTapReceive> KXWindowInputFile::receiver() const {
    std::lock_guard lock(receiverLock_);
    return receiver_;
}

std::optional<std::string> KXWindowInputFile::receiverName() const {
    Ref<KXTapReceive> r = isDeleted() ? nullptr : receiver();
    return r ? r->name() : std::nullopt;
}

void KXWindowInputFile::store(int64_t status) {
    // The load, refresh and unload below set their status through this method, so the icon and the
    // status change together.
    missingsource::showFor(*this, status, sourceicons::named("WindowIcon.png"));
    setStatus(status);
}

void KXWindowInputFile::dropReceiver() {
    Ref<KXTapReceive> r;
    {
        std::lock_guard lock(receiverLock_);
        r.swap(receiver_);
    }
    if (r) r->prepareToBeDeleted();
}

void KXWindowInputFile::threadedLoadMethod() {
    if (isDeleted()) return;
    {
        threadpriority::BackgroundScope background;
        KXFile::threadedLoadMethod();
    }
    if (filePath().empty()) return;
    // The old consumer goes before the input is looked up, so a load that ends as missing leaves
    // none behind.
    dropReceiver();
    Ref<LiveInput> input = windowInput();
    if (!input) {
        store(kxfilestatus::Missing);
        return;
    }
    // Switched on, the input publishes its tap under its in-app name.
    input->start();
    const std::string name = input->JEXOName();
    Ref<KXTapReceive> r = KXTapReceive::initWithTapNamed(name);
    {
        std::lock_guard lock(receiverLock_);
        // The swap leaves in r whatever was stored since dropReceiver above, such as the consumer
        // of another load running at the same time; it is ended below, outside the lock.
        receiver_.swap(r);
    }
    if (r) r->prepareToBeDeleted();
    // The name the input carries now is kept, so the next windowInput() finds it by name.
    setFileName(name);
    store(kxfilestatus::Loaded);
}

void KXWindowInputFile::refresh() {
    if (isDeleted()) return;
    Ref<LiveInput> input = windowInput();
    if (!input) {
        dropReceiver();
        // Delegates hear only of the change to missing. Further refreshes while the window is away
        // stay silent.
        if (status() != kxfilestatus::Missing) {
            store(kxfilestatus::Missing);
            notifyDelegatesFileDidChange();
        }
        return;
    }
    bool changed = false;
    // The window is back. The item leaves the missing state first, so the steps below start from
    // not loaded and delegates are told once, after all the changes are in.
    if (status() == kxfilestatus::Missing) {
        store(kxfilestatus::NotLoaded);
        changed = true;
    }
    if (!input->isRunning() && status() != kxfilestatus::NotLoaded) {
        store(kxfilestatus::NotLoaded);
        changed = true;
    }
    if (const std::string name = input->JEXOName(); fileName() != name) {
        setFileName(name);
        // The retitled window's tap carries the new name: the consumer follows it.
        if (Ref<KXTapReceive> r = receiver()) r->setName(name);
        changed = true;
    }
    // Stored on each refresh that finds a window, whether by name or by number, so the lookup by
    // number has a current value when the title changes next.
    if (auto* window = dynamic_cast<WindowInput*>(input.get())) setWinNum(window->windowNumber());
    if (changed) notifyDelegatesFileDidChange();
    // Only a running input has a tap to bind to: without a consumer the item must load again.
    // Its input off, the item is simply not loaded.
    if (!receiver() && input->isRunning()) store(kxfilestatus::Changed);
    updateStatus();
}

void KXWindowInputFile::unload() {
    KXFile::unload();
    Ref<WindowInput> input = std::dynamic_pointer_cast<WindowInput>(windowInput());
    // An unload queued before the window went must not hide that it is gone.
    store(input ? kxfilestatus::NotLoaded : kxfilestatus::Missing);
    // Unloaded, the window is grabbed no longer unless the user keeps it on in the list; stopped
    // on the main thread, out of the item's lock (the tap's teardown tells its receivers).
    if (!input || input->forceEnabled()) return;
    // The block holds the input strongly, so it can still be stopped if the item is gone by then;
    // the item is held weakly, so a pending stop does not keep it alive.
    WeakRef<KXFile> weak = weakSelf<KXFile>();
    dispatch::main()->async([weak, input] {
        Ref<KXFile> self = weak.lock();
        // Both conditions are read again because time has passed since the unload. An item loaded
        // again in between needs the input running, and the user may have switched it on to stay;
        // an item that no longer exists does not hold up the stop.
        if ((!self || self->status() == kxfilestatus::NotLoaded) && !input->forceEnabled()) input->stop();
    });
}

void KXWindowInputFile::prepareToBeDeleted() {
    if (isDeleted()) return;
    // The observer is removed first, so a window retitled from here on does not set off a refresh
    // of an item being torn down.
    if (nameToken_) NotificationCenter::defaultCenter().removeObserver(nameToken_);
    nameToken_ = nullptr;
    KXFile::prepareToBeDeleted();
    dropReceiver();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXWindowInputFile, "KXFile", nullptr, (kxkinds::entry(KXWindowInputFile::fileClass(), 320)))
JEXO_REGISTER_KIND(KXWindowInputFileManager, "KXFile", nullptr,
                   (kxkinds::entry(KXWindowInputFileManager::fileClass(), 330)))
