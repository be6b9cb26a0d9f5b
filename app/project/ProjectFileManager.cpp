/*
 * Creates, opens, saves and reverts a project by passing values between the project file and a
 * registered list of sections, each a set of callbacks under a key. An open reads the file, or
 * takes a read made ahead on a worker, decodes what is archived, resets the sections in reverse
 * order and then restores them in order. A save gathers the sections' snapshots into one
 * dictionary and writes it. New, open and save each end by recording snapshots, against which
 * later edits are judged. The project's state, the section list, the recent paths and the prefetch
 * have a lock each. Sections have to be registered before a project is made, opened or saved.
 */
#include "app/project/ProjectFileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "app/foundation/containers/CollectionAdditions.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/pages/KXPageController.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/LegacyProjectConversion.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileFormat.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/WindowInput.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"

namespace {
std::mutex instanceLock;
Ref<ProjectFileManager> instance;
std::mutex sectionsLock;
std::vector<ProjectSection> registered;

// Null, an empty dictionary and an empty array count as empty; a zero or an empty string does not.
// createProjectFileDict leaves an empty section out of the file, and on the next open that section
// simply stays as its reset left it.
bool emptySnapshot(const Value& v) {
    if (v.isNull()) return true;
    if (const auto* d = v.dictionaryPtr()) return d->empty();
    if (const auto* a = v.arrayPtr()) return a->empty();
    return false;
}

// The stored value of a section: an older key wins over the current one.
Value storedValue(const Value& dict, const ProjectSection& section) {
    // Presence decides, not content: an older key that holds an empty list still hides the current
    // key.
    for (const std::string& key : section.olderKeys)
        if (dict.has(key)) return dict[key];
    return dict.has(section.key) ? dict[section.key] : Value();
}

std::string problemText(const projectfile::ReadResult& read) {
    using projectfile::Problem;
    switch (read.problem) {
        case Problem::Unreadable:
            return "It is empty, damaged or not a project file" + (read.detail.empty() ? "" : " (" + read.detail + ")");
        case Problem::NotADictionary: return "It is a property list but not a project file";
        case Problem::NoVersion: return "It was made by an earlier version of JEXO, which this build cannot convert";
        case Problem::OlderGeneration:
            return "It is a project of the previous generation, which this build cannot convert";
        // UnknownVersion ends here as well; reportUnusable words that case itself and does not use
        // this text.
        default: return {};
    }
}

// What an alert calls a section.
std::string sectionTitle(const std::string& key) {
    if (key == "_layersSnapData") return "the layers";
    if (key == "_pluginsSnapData") return "the plug-ins";
    return "\"" + key + "\"";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& titles) {
    std::string out;
    for (size_t i = 0; i < titles.size(); ++i)
        out += (i == 0 ? "" : i + 1 == titles.size() ? " and " : ", ") + titles[i];
    return out;
}

std::vector<std::string> sectionTitles(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const std::string& key : keys) out.push_back(sectionTitle(key));
    return out;
}

// Names at most this many parts; a count stands for the rest.
constexpr size_t kNamedParts = 12;

// The open's alert: what could not be read, and that the file keeps it.
std::string leftOutMessage(const std::string& path, const std::vector<std::string>& sections,
                           const std::vector<std::string>& entries) {
    std::vector<std::string> named = sections;
    named.insert(named.end(), entries.begin(), entries.end());
    const size_t total = named.size();
    // With 15 parts the list is cut to 11 and "4 more" is added, which makes 12 items again. With
    // 13 it ends in "2 more", so "1 more" cannot come up.
    if (total > kNamedParts) {
        named.resize(kNamedParts - 1);
        named.push_back(std::to_string(total - named.size()) + " more");
    }
    std::string message = "In \"" + std::filesystem::path(path).filename().string() + "\", " + listed(named) +
                          (total == 1 ? " could not be read and was" : " could not be read and were") +
                          " left out. The file keeps ";
    message += total == 1 ? "it as it is" : "them as they are";
    // Entries that a list kept are promised back outright. A section is written back only while
    // its snapshot stays as it was after the open, so the longer sentence names the sections as
    // the exception.
    if (sections.empty()) return message + ": saving writes " + (total == 1 ? "it" : "them") + " back.";
    return message + ": saving writes " + (total == 1 ? "it" : "them") + " back unless you put something in place of " +
           listed(sections) + ".";
}

void reportUnusable(const std::string& path, const projectfile::ReadResult& read) {
    KXLog("\t\terr: project file %s refused: %s", path.c_str(),
          read.problem == projectfile::Problem::UnknownVersion ? ("\"pvn\" " + read.detail).c_str()
                                                               : problemText(read).c_str());
    if (read.problem == projectfile::Problem::UnknownVersion) {
        alertpanel::whenShown([] {
            KXRunAlertPanel("Project Conversion Warning",
                            "This project file was created by an unrecognized version of JEXO, and can't be opened.  "
                            "Please open a bug report (\"Help\" menu->\"Report a bug\").",
                            "Sorry!");
        });
        return;
    }
    // The whole message is built here and moved into the closure, which therefore does not refer
    // to path or read if it runs after this function has returned.
    alertpanel::whenShown(
        [message = "\"" + path + "\" can't be opened. " + problemText(read) + ". The current project is kept."] {
            KXRunAlertPanel("Project Not Opened", message, "OK");
        });
}

// The pause lasts until resumeLoading. openProject calls that after the restores, so a return
// added between the two would leave file loading paused.
void pauseLoading() {
    if (Ref<KXFileManager> files = KXFileManager::defaultManager()) {
        files->pauseFileLoading();
        files->cancelLoading();
    }
}

void resumeLoading() {
    if (Ref<KXFileManager> files = KXFileManager::defaultManager()) files->resumeFileLoading();
}

// What tells a file changed since it was read: where it is, its size and its last write.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st {};
    // Only a regular file gets a stamp, and a missing file or a folder gives nullopt. stat follows
    // links, so a link is judged by the file it points to.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds and nanoseconds are joined in one number: 2 s and 5 ns give 2000000005. A
    // present-day time is near 1.8e18 and fits, as a long long reaches about 9.2e18.
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// A file read and its archived sections decoded ahead of its open.
struct Prefetched {
    std::string path;
    std::optional<FileStamp> stamp;  // unset when the file changed during the read
    projectfile::ReadResult read;
    // By section key: each stored section taken out ahead, an archived one decoded (nullopt when
    // it did not decode).
    std::map<std::string, std::optional<Value>> decoded;
    // The flags change under prefetchLock, while read, decoded and stamp are filled by the worker
    // without it. Others may look at those three only after they have seen done under the lock.
    bool started = false, done = false;
    bool dropped = false;  // the open came first and read the file itself
    // The sections' prepare, on a worker of its own once the read is done and the library up;
    // the open waits for one that has begun and stops one that has not.
    std::vector<ProjectSection> sections;
    // Nothing reads these values. They are held so that what prepare made lives as long as this
    // object, which openProject keeps until it returns.
    std::vector<std::shared_ptr<const void>> prepared;
    bool prepareQueued = false, preparing = false, prepareStopped = false;
};
// Guards the prefetched slot, libraryUp and the flags inside a Prefetched. It is not held while a
// file is read or a section is prepared.
std::mutex prefetchLock;
std::condition_variable prefetchDone;
std::shared_ptr<Prefetched> prefetched;
bool libraryUp = false;

// Under prefetchLock, once the read is done and the library up.
void queuePrepare(const std::shared_ptr<Prefetched>& p) {
    // Called both at the end of the read and from libraryReady. Whichever comes second finds both
    // conditions met and queues the work, and prepareQueued keeps it from being queued twice.
    if (p->prepareQueued || p->prepareStopped || p->dropped || !p->done || !libraryUp) return;
    p->prepareQueued = true;
    dispatch::async(dispatch::global(), [p] {
        exitwait::Hold hold;
        {
            std::lock_guard lock(prefetchLock);
            // Tested again because an open may have come between queueing and this point. As both
            // sides use the lock, either this worker sees the stop and leaves, or the open sees
            // preparing and waits.
            if (p->prepareStopped) return;
            p->preparing = true;
        }
        // The callbacks run without the lock and fill a local list. Reading decoded unlocked holds
        // only because takePrefetched waits for preparing to fall before an open moves values out
        // of it.
        std::vector<std::shared_ptr<const void>> prepared;
        for (const ProjectSection& s : p->sections) {
            if (!s.prepare) continue;
            auto found = p->decoded.find(s.key);
            if (found != p->decoded.end() && found->second) prepared.push_back(s.prepare(*found->second));
        }
        std::lock_guard lock(prefetchLock);
        p->prepared = std::move(prepared);
        p->preparing = false;
        prefetchDone.notify_all();
    });
}

void readAhead(Prefetched& p, const std::vector<ProjectSection>& sections) {
    const std::optional<FileStamp> before = stampOf(p.path);
    p.read = projectfile::readFile(p.path);
    if (p.read.dictionary)
        for (const ProjectSection& s : sections) {
            // The same test as in openProject, so that just the sections an open would restore are
            // taken out ahead.
            if (!s.stored || !s.restore) continue;
            if (Value stored = storedValue(*p.read.dictionary, s); !stored.isNull())
                p.decoded[s.key] =
                    s.archived ? keyedarchive::unarchiveStored(stored) : std::optional(std::move(stored));
        }
    // The stamps from before and after the read must agree. If the file had 4096 bytes before and
    // 5000 after, the stamp stays unset and takePrefetched turns the whole read down.
    if (before && stampOf(p.path) == before) p.stamp = before;
}

// The prefetch of path once it is done, when the file is as it was read; nullptr otherwise. A
// prefetch of another path is dropped: only the next open may take one.
std::shared_ptr<Prefetched> takePrefetched(const std::string& path) {
    std::unique_lock lock(prefetchLock);
    // The slot is emptied whatever the path. From here the local pointer keeps the object alive,
    // even if another prefetch fills the slot during the waits below.
    std::shared_ptr<Prefetched> taken = std::move(prefetched);
    if (!taken || taken->path != path) return nullptr;
    // One that no worker has begun is not waited for: the workers may all be busy.
    if (!taken->started) {
        // Set under the lock in which the worker tests it, so a worker that starts later returns
        // without reading the file a second time.
        taken->dropped = true;
        return nullptr;
    }
    // The wait gives up the lock while it sleeps, which lets the worker take it to set done. The
    // condition is tested at each wake, so a wake for another reason does no harm.
    prefetchDone.wait(lock, [&] { return taken->done; });
    // A prepare that has begun reads the sections this open takes: it ends first.
    taken->prepareStopped = true;
    prefetchDone.wait(lock, [&] { return !taken->preparing; });
    // Stamping the file goes to the disk, so the lock is let go first.
    lock.unlock();
    // The file is stamped once more, now at the time of the open. If it was written after the read
    // ahead, the result is nullptr and openProject reads the file itself.
    return taken->stamp && stampOf(path) == taken->stamp ? taken : nullptr;
}

// A section taken out ahead (nullopt when it was not, or did not decode: it is decoded again).
std::optional<Value> takeDecoded(Prefetched& p, const std::string& key) {
    auto found = p.decoded.find(key);
    // The value is moved out but its entry stays in the map, so a key may be taken once.
    // openProject asks once for each section.
    return found != p.decoded.end() ? std::move(found->second) : std::nullopt;
}

}  // namespace

void ProjectFileManager::prefetch(const std::string& path) {
    // Files with another extension are left to the open, because a previous-generation file has to
    // be converted before it is read.
    if (path.empty() || projectfile::extensionOf(path) != projectfile::kExtension) return;
    auto p = std::make_shared<Prefetched>();
    p->path = path;
    {
        std::lock_guard lock(prefetchLock);
        // This may push out an earlier prefetch that is still at work. Its worker holds a pointer
        // of its own, so the object lasts until that worker ends.
        prefetched = p;
    }
    // Filled after the object is published but before the worker is queued. An open that comes in
    // between finds started unset and drops the prefetch, and queuePrepare returns until done is
    // set, so neither looks at the list too early.
    p->sections = sections();
    dispatch::async(dispatch::global(), [p] {
        exitwait::Hold hold;  // the exit waits for the read
        {
            std::lock_guard lock(prefetchLock);
            if (p->dropped) return;
            p->started = true;
        }
        readAhead(*p, p->sections);
        std::lock_guard lock(prefetchLock);
        p->done = true;
        queuePrepare(p);
        prefetchDone.notify_all();
    });
}

// A prefetch that was read before this call has its prepare queued here. A later one finds the
// flag set and queues its own as soon as the read is done.
void ProjectFileManager::libraryReady() {
    std::lock_guard lock(prefetchLock);
    libraryUp = true;
    if (prefetched) queuePrepare(prefetched);
}

Hook<void(const std::string&)> ProjectFileManager::loadingWindowOpening("ProjectFileManager::loadingWindowOpening");
Hook<void()> ProjectFileManager::loadingWindowClosing("ProjectFileManager::loadingWindowClosing");

Ref<ProjectFileManager> ProjectFileManager::mainInstance() {
    std::lock_guard guard(instanceLock);
    if (!instance) {
        instance = makeObject<ProjectFileManager>();
        // The stored order is kept, while values that are no strings, empty paths, repeats and
        // what exceeds the limit are skipped: "a", "b", "a", "" gives "a", "b". recentLock_ is not
        // needed, as no other thread can have the instance before instanceLock is let go.
        for (const Value& v : UserDefaults::standard().arrayForKey(kRecentProjectsKey))
            if (v.isString() && !v.asString().empty() && instance->recent_.size() < kMaxRecentProjects &&
                std::find(instance->recent_.begin(), instance->recent_.end(), v.asString()) == instance->recent_.end())
                instance->recent_.push_back(v.asString());
    }
    return instance;
}

void ProjectFileManager::tearDown() {
    {
        std::lock_guard lock(prefetchLock);
        prefetched.reset();
    }
    std::lock_guard guard(instanceLock);
    // At the process's end the records of the last save and open (each the whole project) are
    // kept, not freed.
    if (basics::ProcessEnd::underway() && instance) {
        // The vector is allocated and not deleted, so no destructor of a static object frees the
        // records at exit either.
        static auto* kept = new std::vector<Value>;
        for (Value* record :
             {&instance->projectDict_, &instance->savedSections_, &instance->storedSections_, &instance->undecoded_})
            kept->push_back(std::move(*record));
    }
    instance.reset();
}

// A section whose key is already registered replaces the old one, so registering twice leaves one
// entry. The sort is stable, which puts the replacement behind others of the same order.
void ProjectFileManager::registerSection(ProjectSection section) {
    std::lock_guard guard(sectionsLock);
    auto same = [&](const ProjectSection& s) { return s.key == section.key; };
    registered.erase(std::remove_if(registered.begin(), registered.end(), same), registered.end());
    registered.push_back(std::move(section));
    std::stable_sort(registered.begin(), registered.end(),
                     [](const ProjectSection& a, const ProjectSection& b) { return a.order < b.order; });
}

void ProjectFileManager::unregisterSection(const std::string& key) {
    std::lock_guard guard(sectionsLock);
    registered.erase(
        std::remove_if(registered.begin(), registered.end(), [&](const ProjectSection& s) { return s.key == key; }),
        registered.end());
}

// Returns a copy, so callers run the callbacks without holding sectionsLock, and a callback may
// itself register or remove a section. Work under way goes on with the list it started with.
std::vector<ProjectSection> ProjectFileManager::sections() {
    std::lock_guard guard(sectionsLock);
    return registered;
}

// The callbacks look their list up when they run, not when they are registered, so a list made
// later is still found. The order values decide the sequence of restores and saves; resets go
// through them backwards.
void ProjectFileManager::registerStandardSections() {
    ProjectSection vidins;
    vidins.key = "_vidins";
    vidins.order = 10;
    vidins.olderKeys = {"vidins"};
    // Without a video-input list (no workspace inspector) the section keeps what the file held.
    auto keptInputs = std::make_shared<Value>();
    vidins.snapshot = [keptInputs] {
        Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance();
        return list ? list->createSnapshot() : *keptInputs;
    };
    // The value is kept even when a list takes it over. If the list is gone by the time of a save,
    // the snapshot then gives what was last restored. The three closures share one Value through
    // the pointer.
    vidins.restore = [keptInputs](const Value& v) {
        *keptInputs = v;
        if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) list->loadSnapshot(v);
    };
    // Saving a project also keeps the window inputs' margins and limits.
    vidins.saved = [] { WindowInput::saveToAppSupport(); };
    vidins.newProject = [keptInputs] {
        *keptInputs = Value();
        if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) list->newProject();
    };
    registerSection(std::move(vidins));

    ProjectSection layers;
    layers.key = "_layersSnapData";
    layers.order = 20;
    // An archived section is written as a keyed archive. An open decodes it first, so restore and
    // windowsOf get a dictionary and not the archive's bytes.
    layers.archived = true;
    layers.snapshot = [] {
        Ref<ProjLayers> list = ProjLayers::singleton();
        return list ? list->createSnapshot() : Value();
    };
    layers.restore = [](const Value& v) {
        if (Ref<ProjLayers> list = ProjLayers::singleton()) list->loadSnapshot(v);
    };
    layers.newProject = [] {
        if (Ref<ProjLayers> list = ProjLayers::singleton()) list->newProject();
    };
    layers.windowsOf = [](const Value& snap, Value& windows) { ProjLayers::_parseLayerSnapDict(snap, windows); };
    layers.populateNewProject = [] {
        Ref<ProjLayers> list = ProjLayers::singleton();
        if (!list) return;
        // The layer is made first and the outline reloaded after it, because the row index given
        // last refers to the reloaded outline.
        list->createLayer(nullptr);
        list->reloadOutline();
        list->outlineView()->selectRowIndexes({1}, false);
    };
    registerSection(std::move(layers));

    ProjectSection plugins;
    plugins.key = "_pluginsSnapData";
    plugins.order = 30;
    plugins.archived = true;
    plugins.snapshot = [] {
        Ref<ProjPlugins> list = ProjPlugins::singleton();
        return list ? list->createSnapshot() : Value();
    };
    plugins.restore = [](const Value& v) {
        if (Ref<ProjPlugins> list = ProjPlugins::singleton()) list->loadSnapshot(v);
    };
    plugins.newProject = [] {
        if (Ref<ProjPlugins> list = ProjPlugins::singleton()) list->newProject();
    };
    // An entry adds its window only when "RestWin" is true and "wind" is a dictionary; a missing
    // "RestWin" counts as false.
    plugins.windowsOf = [](const Value& snap, Value& windows) {
        for (const Value& entry : snap["snapArray"].asArray())
            if (entry["RestWin"].toBool(false) && entry["wind"].isDictionary())
                arrays::addDictIfNotEqualToContents(windows, entry["wind"]);
    };
    plugins.populateNewProject = [] {
        if (Ref<ProjPlugins> list = ProjPlugins::singleton()) list->createNewProjectPlugins();
    };
    registerSection(std::move(plugins));

    ProjectSection presets;
    presets.key = "_prsts";
    presets.order = 40;
    presets.olderKeys = {"prsts"};
    presets.snapshot = [] {
        Ref<ProjPresets> list = ProjPresets::singleton();
        return list ? list->createSnapshot() : Value();
    };
    presets.restore = [](const Value& v) {
        if (Ref<ProjPresets> list = ProjPresets::singleton()) list->loadSnapshot(v);
    };
    presets.newProject = [] {
        if (Ref<ProjPresets> list = ProjPresets::singleton()) list->newProject();
    };
    presets.triggerFirst = [] {
        if (Ref<ProjPresets> list = ProjPresets::singleton()) list->triggerFirstPreset();
    };
    registerSection(std::move(presets));

    ProjectSection pages;
    pages.key = "_projPages";
    pages.order = 50;
    pages.olderKeys = {"projPages"};
    pages.snapshot = [] {
        Ref<KXPageController> list = KXPageController::defaultController();
        return list ? list->createSnapshot() : Value();
    };
    pages.restore = [](const Value& v) {
        if (Ref<KXPageController> list = KXPageController::defaultController()) list->loadSnapshot(v);
    };
    // The clips' movies, made and registered before the open, which then finds them.
    pages.prepare = [](const Value& v) -> std::shared_ptr<const void> {
        // Runs on a worker thread, not on the thread of the open. The vector's references are held
        // by the Prefetched until the open is over, so the files are still there when the pages
        // are restored.
        return std::make_shared<const std::vector<Ref<KXFile>>>(KXPageController::lookUpMediaAhead(v));
    };
    pages.newProject = [] {
        if (Ref<KXPageController> list = KXPageController::defaultController()) list->removeAllPages();
    };
    registerSection(std::move(pages));

    // The output setup is no part of the file: an open keeps it, only New resets it.
    ProjectSection outputs;
    outputs.key = "output setup";
    // With this off the key does not reach the file: saving, opening and the comparison for
    // unsaved changes pass the section by.
    outputs.stored = false;
    outputs.order = 60;
    outputs.resetOnOpen = false;
    outputs.newProject = [] {
        if (Ref<ProjCanvas> setup = ProjCanvas::existingInstance()) setup->newProject();
    };
    registerSection(std::move(outputs));
}

std::string ProjectFileManager::lastBrowsedProjectFolder() {
    const std::string stored = UserDefaults::standard().stringForKey(kLastBrowsedFolderKey);
    if (!stored.empty()) return stored;
    const std::string folder = paths::expandTilde("~/Documents/JEXO Projects/");
    // The error_code form keeps a folder that cannot be made from throwing. The path is returned
    // either way.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void ProjectFileManager::newProject() {
    KXLog("%s", "-[ProjectFileManager newProject]");
    // setPath and markSaved, called below, take projectLock_ again on the same thread, so it has
    // to be a recursive lock.
    std::lock_guard guard(projectLock_);
    projectDict_ = Value();
    // Without this the next save could write undecoded sections of the previous file into the new
    // project.
    undecoded_ = Value();
    projectVersion_ = projectfile::newVersionRecord();
    if (Ref<KXFileManager> files = KXFileManager::defaultManager()) files->cancelLoading();
    const std::vector<ProjectSection> all = sections();
    // Resets run from the highest order to the lowest, so with the standard sections the pages go
    // before the presets, plug-ins, layers and video inputs.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->newProject) it->newProject();
    setPath({});
    for (const ProjectSection& s : all)
        if (s.populateNewProject) s.populateNewProject();
    // Comes last so that the starting layer and plug-ins belong to the recorded state; a fresh
    // project then does not count as edited.
    markSaved();
}

void ProjectFileManager::open() {
    auto panel = ui::OpenPanel::openPanel();
    panel->setDirectory(lastBrowsedProjectFolder());
    panel->setAllowedFileTypes({projectfile::kExtension, projectfile::kOlderExtension});
    panel->setTitle("Open Project");
    if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
    const std::string path = panel->path();
    // The folder is remembered before the open is tried, so the panel starts there next time even
    // if the file is refused.
    UserDefaults::standard().setObject(kLastBrowsedFolderKey,
                                       Value(std::filesystem::path(path).parent_path().string()));
    UserDefaults::standard().synchronize();
    openProject(path);
}

void ProjectFileManager::save() {
    const std::string path = pathToOpenProject();
    if (path.empty())
        saveAs();
    else
        saveProject(path);
}

void ProjectFileManager::saveAs() {
    auto panel = ui::SavePanel::savePanel();
    panel->setDirectory(lastBrowsedProjectFolder());
    panel->setTitle("Save Project");
    // Answering "No" to the warning shows the panel again, so another name can be chosen.
    // Cancelling the panel ends the loop with nothing saved.
    for (;;) {
        if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
        const std::string chosen = panel->path();
        UserDefaults::standard().setObject(kLastBrowsedFolderKey,
                                           Value(std::filesystem::path(chosen).parent_path().string()));
        UserDefaults::standard().synchronize();
        // The extension is added before the file is looked for. If "show" is chosen, the test and
        // the warning concern "show.jexo5", which is the file that would be replaced.
        const std::string path = projectfile::withProjectExtension(chosen);
        std::error_code ec;
        if (std::filesystem::exists(path, ec) &&
            KXRunAlertPanel("Warning",
                            "A file already exists at that location- are you sure you want to erase it and save your "
                            "project file over it?",
                            "Yes", "No") != kAlertDefaultReturn)
            continue;
        saveProject(path);
        return;
    }
}

void ProjectFileManager::revert() {
    const std::string path = pathToOpenProject();
    // Reading the file again is the whole revert, so edits since the last save are gone without a
    // question here. A project without a path is left alone.
    if (!path.empty()) openProject(path);
}

// The returns of false all come before the first section is reset, so a failed open leaves the
// current project as it was. Once the resets begin, there is no further way out until the end.
bool ProjectFileManager::openProject(const std::string& path, bool presentAsNewProject) {
    KXLog("%s %s %d", "-[ProjectFileManager _openProject:presentAsNewProject:]", path.c_str(),
          int(presentAsNewProject));
    if (path.empty()) return false;
    // Older files open as converted copies beside them (the copy of a previous-generation file
    // is converted once more, having no "pvn" yet).
    // The file is read once: what tells whether it needs converting is what opens it.
    std::string converted;
    projectfile::ReadResult read;
    std::shared_ptr<Prefetched> early;  // a read ahead of this open, still good
    if (projectfile::extensionOf(path) == projectfile::kOlderExtension) {
        converted = legacyproject::convertOlderFile(path);
    } else {
        early = takePrefetched(path);
        read = early ? std::move(early->read) : projectfile::readFile(path);
        // Only a file without "pvn" goes to the converter. For other problems converted stays
        // equal to path, and the missing dictionary is reported below.
        converted =
            read.problem == projectfile::Problem::NoVersion ? legacyproject::convertMidiChannelFile(path) : path;
    }
    if (converted.empty()) {
        KXLog("\t\terr: project file %s was not converted; the current project is kept", path.c_str());
        return false;
    }
    // A converted copy goes through the whole open under its own path, so that path, not the one
    // given, becomes the project's path and enters the recent list.
    if (converted != path) return openProject(converted, presentAsNewProject);
    std::lock_guard guard(projectLock_);
    // Everything is checked and decoded before a section is touched.
    if (!read.dictionary) {
        reportUnusable(path, read);
        return false;
    }
    const Value& dict = *read.dictionary;
    const std::vector<ProjectSection> all = sections();
    // The pairs point into the local list of sections, which must therefore neither change nor go
    // away while they are in use.
    std::vector<std::pair<const ProjectSection*, Value>> restores, refused;
    for (const ProjectSection& s : all) {
        if (!s.stored || !s.restore) continue;
        // A section read ahead is taken as it is: a page list of thousands of clips is not
        // copied out of the file's dictionary on this thread.
        std::optional<Value> ahead = early ? takeDecoded(*early, s.key) : std::nullopt;
        // For an archived section the stored form is fetched even when a decoded one is at hand:
        // if the decoded value turns out to be no dictionary, the stored form is what a later save
        // writes back.
        Value stored = !s.archived && ahead ? std::move(*ahead) : storedValue(dict, s);
        if (stored.isNull()) continue;
        if (s.archived) {
            std::optional<Value> decoded = std::move(ahead);
            if (!decoded) decoded = keyedarchive::unarchiveStored(stored);
            // An archive that decodes to something else, such as an array, is refused as well,
            // before restore can see it.
            if (!decoded || !decoded->isDictionary()) {
                KXLog("\t\terr: section \"%s\" of %s does not decode; it is left out", s.key.c_str(), path.c_str());
                refused.emplace_back(&s, std::move(stored));
                continue;
            }
            stored = std::move(*decoded);
        }
        restores.emplace_back(&s, std::move(stored));
    }
    // Taken out now because the dictionary is moved away further down. Without a usable record the
    // project gets a new one.
    const std::optional<Value> record = projectfile::versionRecord(dict[projectfile::kVersionRecordKey]);

    pauseLoading();
    NotificationCenter::defaultCenter().post("PresetStartNotification");
    // Sections absent from the file are reset too; otherwise they would still show the previous
    // project's content. Those with resetOnOpen off keep theirs.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->resetOnOpen && it->newProject) it->newProject();
    Value windows = Value::array();
    for (const auto& [section, value] : restores)
        if (section->windowsOf) section->windowsOf(value, windows);
    DragTabWindowContentView::loadAllWindowSnapArray(windows.asArray());
    loadingWindowOpening(path);
    // What the lists keep without using it, named in the alert below.
    std::vector<std::string> leftOut;
    {
        // The report has to exist while the sections are restored, and its titles are copied out
        // before the block ends its life.
        KeptEntries::Report kept;
        for (const auto& [section, value] : restores) section->restore(value);
        leftOut = kept.titles();
    }
    loadingWindowClosing();
    DragTabWindow::moveOpenWindowsIntoFreeArea();
    projectVersion_ = record ? *record : projectfile::newVersionRecord();
    projectDict_ = std::move(*read.dictionary);  // dict is not used past here
    undecoded_ = Value::dictionary();
    std::vector<std::string> sectionsLeftOut;
    for (const auto& [section, value] : refused) {
        // "held" is what the section gives now, after the reset and without a restore. A later
        // snapshot equal to it means that nothing took the section's place. If a layer is added
        // after an undecoded layer section, the two differ and the save asks before it replaces
        // the stored part.
        undecoded_.set(section->key, Value::dictionary({{"stored", value}, {"held", section->snapshot()}}));
        sectionsLeftOut.push_back(sectionTitle(section->key));
    }
    if (!sectionsLeftOut.empty() || !leftOut.empty()) {
        KXLog("\t\terr: %zu sections and %zu entries of %s left out", sectionsLeftOut.size(), leftOut.size(),
              path.c_str());
        alertpanel::whenShown([message = leftOutMessage(path, sectionsLeftOut, leftOut)] {
            KXRunAlertPanel("Project Parts Left Out", message, "OK");
        });
    }
    resumeLoading();
    NotificationCenter::defaultCenter().post("PresetDoneNotification");
    if (presentAsNewProject) {
        // An empty path makes the next save ask for a place, so the opened file is not written
        // over. It also stays out of the recent list.
        setPath({});
    } else {
        setPath(path);
        UserDefaults::standard().setObject(kLastProjectFileKey, Value(path));
        UserDefaults::standard().synchronize();
        addProjectToRecent(path);
    }
    // These callbacks and the first preset run before markSaved, so what they change belongs to
    // the recorded state and is not taken for an edit.
    for (const ProjectSection& s : all)
        if (s.opened) s.opened();
    if (triggerPresetOnOpen())
        for (const ProjectSection& s : all)
            if (s.triggerFirst) s.triggerFirst();
    Value stored = Value::dictionary();
    // The values can be moved now that windowsOf and restore are done with them. Refused sections
    // are not among them and have no entry in the file's side of the comparison.
    for (auto& [section, value] : restores) stored.set(section->key, std::move(value));
    markSaved(&stored);
    return true;
}

bool ProjectFileManager::triggerPresetOnOpen() const {
    UserDefaults& d = UserDefaults::standard();
    // A setting that was never stored is written as 1 and counts as on, so this query may change
    // the user defaults. Once stored, a number other than 1 means off.
    if (d.objectForKey(kTriggerPresetOnOpenKey).isNull()) {
        d.setObject(kTriggerPresetOnOpenKey, Value(1));
        d.synchronize();
        return true;
    }
    return d.integerForKey(kTriggerPresetOnOpenKey) == 1;
}

Value ProjectFileManager::createProjectFileDict() {
    std::lock_guard guard(projectLock_);
    if (!projectVersion_.isDictionary()) projectVersion_ = projectfile::newVersionRecord();
    Value dict = Value::dictionary();
    dict.set(projectfile::kVersionRecordKey, projectfile::archivedVersionRecord(projectVersion_));
    for (const ProjectSection& s : sections()) {
        if (!s.stored || !s.snapshot) continue;
        Value snap = s.snapshot();
        // A section the file held undecoded goes back as it was while nothing took its place.
        if (const Value& kept = undecoded_[s.key]; kept.isDictionary() && snap == kept["held"]) {
            // The stored form goes back without being archived again, as it already has the shape
            // it had in the file. It is written under the current key, even if it was read from an
            // older one.
            dict.set(s.key, kept["stored"]);
            continue;
        }
        if (emptySnapshot(snap)) continue;
        if (s.archived) {
            std::optional<Value::Data> data = keyedarchive::archive(snap);
            if (!data) {
                KXLog("\t\terr: section \"%s\" could not be archived; it is left out", s.key.c_str());
                continue;
            }
            snap = Value(std::move(*data));
        }
        dict.set(s.key, std::move(snap));
    }
    // A file without this entry would be taken for an older one on the next open and be sent to
    // the converter.
    dict.set(projectfile::kVersionKey, projectfile::kVersion);
    return dict;
}

// The counterpart of the test in createProjectFileDict: it names the sections whose stored form
// the next save would not write back. saveProject uses it before writing to ask, and afterwards to
// forget them.
std::vector<std::string> ProjectFileManager::undecodedSectionsReplaced() {
    std::lock_guard guard(projectLock_);
    std::vector<std::string> replaced;
    if (!undecoded_.isDictionary()) return replaced;
    for (const ProjectSection& s : sections())
        if (const Value& kept = undecoded_[s.key]; kept.isDictionary() && s.snapshot && s.snapshot() != kept["held"])
            replaced.push_back(s.key);
    return replaced;
}

bool ProjectFileManager::saveProject(const std::string& given) {
    if (given.empty()) return false;
    const std::string path = projectfile::withProjectExtension(given);
    // The question is put before projectLock_ is taken, so threads that need the lock are not held
    // up while the alert waits for an answer.
    if (const std::vector<std::string> replaced = undecodedSectionsReplaced(); !replaced.empty()) {
        const std::string message = "When the project was opened, " + listed(sectionTitles(replaced)) +
                                    " could not be read. Saving now writes what the project holds in their place, "
                                    "and what the file held there is lost.";
        if (KXRunAlertPanel("Replace Unread Project Parts?", message, "Save", "Cancel") != kAlertDefaultReturn)
            return false;
    }
    std::lock_guard guard(projectLock_);
    // File loading is paused while the snapshots are taken and written. It is resumed before the
    // result is looked at, so both outcomes pass through there.
    if (Ref<KXFileManager> files = KXFileManager::defaultManager()) files->pauseFileLoading();
    const Value dict = createProjectFileDict();
    std::string error;
    const bool ok = projectfile::writeFile(path, dict, &error);
    resumeLoading();
    // On failure the path, the recent list and the recorded snapshots stay as they were, so edits
    // still count as unsaved.
    if (!ok) {
        KXLog("\t\tERR: couldn't write file to disk at %s, %s", "-[ProjectFileManager _saveProject:]", error.c_str());
        KXRunAlertPanel(
            "Project Not Saved",
            "The project could not be saved: " + error + ". Nothing was changed; choose another place with Save As.",
            "OK");
        return false;
    }
    KXLog("\t\tsuccessfully wrote project to disk");
    // The settings and libraries saved beside it go to their files in a row: the user defaults
    // once, each folder synced once.
    plist::FolderSyncs folderSyncs;
    // The batch and the folder syncs above it work through their lifetime. They have to be
    // declared before the writes below and last until the return, past the sections' saved
    // callbacks.
    UserDefaults::Batch batch(UserDefaults::standard());
    // What went in place of an undecoded section is the file's now.
    for (const std::string& key : undecodedSectionsReplaced()) undecoded_.remove(key);
    markSaved();
    setPath(path);
    UserDefaults::standard().setObject(kLastProjectFileKey, Value(path));
    UserDefaults::standard().synchronize();
    addProjectToRecent(path);
    for (const ProjectSection& s : sections())
        if (s.saved) s.saved();
    return true;
}

namespace {
// Whether an item's snapshot holds a receiver bound to a source: an LFO, a clock, a cue list, a
// sequencer, a looper or an OSC, MIDI or DMX input moves its value, which is no edit.
bool drivenByAReceiver(const Value& item) {
    // Both conditions must hold for the same receiver: one that is enabled with an empty "src"
    // drives nothing, and neither does a bound one that is switched off.
    for (const Value& r : item["rcvrs"].asArray())
        if (r["wantsEnbl"].toBool(false) && !r["src"].toString().empty()) return true;
    return false;
}

// A snapshot without the keys that change while nothing is edited: a movie's place in its time
// line and its paused state, a media bin's column count, which follows its window's width, and
// the value of an item a receiver drives.
void dropTransport(Value& v) {
    if (Value::Array* array = v.arrayPtr()) {
        for (Value& e : *array) dropTransport(e);
        return;
    }
    Value::Dictionary* dict = v.dictionaryPtr();
    if (!dict) return;
    static const std::set<std::string> kTransport{"timeSlider", "playState", "columns"};
    static const std::set<std::string> kItemValues{"val", "selectedItemName", "colorData", "txt"};
    // This counts for the keys of this dictionary alone; nested ones are judged by their own
    // "rcvrs". An item with "val" 0.5 and an enabled receiver bound to a source loses "val", while
    // without that source a change from 0.5 to 0.6 is an edit.
    const bool driven = drivenByAReceiver(v);
    for (auto it = dict->begin(); it != dict->end();) {
        if (kTransport.count(it->first) || (driven && kItemValues.count(it->first))) {
            // erase gives the iterator after the removed entry, so the loop steps forward itself
            // only in the other branch. Advancing here too would skip an entry.
            it = dict->erase(it);
        } else {
            dropTransport(it->second);
            ++it;
        }
    }
}

// Filtered in place: a snapshot of thousands of clips is not built twice.
Value withoutTransport(Value v) {
    dropTransport(v);
    return v;
}
}  // namespace

// Gives the form in which states are compared, not the one that is saved: older undecoded parts
// are not put back, nothing is archived and the transport keys are gone.
Value ProjectFileManager::sectionSnapshots() {
    Value all = Value::dictionary();
    for (const ProjectSection& s : sections())
        if (s.stored && s.snapshot) all.set(s.key, withoutTransport(s.snapshot()));
    return all;
}

void ProjectFileManager::markSaved(Value* stored) {
    Value now = sectionSnapshots();
    // Both sides pass through the same filter, or a movie's position in the file would look like
    // an edit. The caller's value is emptied by the move. Without one, the file side is a copy of
    // the snapshots, made before they are moved into savedSections_ below.
    Value file = stored ? withoutTransport(std::move(*stored)) : now;
    std::lock_guard guard(projectLock_);
    savedSections_ = std::move(now);
    storedSections_ = std::move(file);
}

namespace {
// Whether now differs, somewhere, from both what the sections held and what the file held: right
// after an open the sections still lack what loading fills in (a movie's rate, a clip's
// description), which then comes back as the file has it.
bool differsFromBoth(const Value& now, const Value& held, const Value& stored) {
    // Matching either side is enough. If a rate was missing right after the open and the file has
    // 30, a loaded 30 is no change, while 25 matches neither and is one.
    if (now == held || now == stored) return false;
    if (now.isDictionary() && held.isDictionary() && stored.isDictionary()) {
        for (const auto& [key, value] : now.asDictionary())
            if (differsFromBoth(value, held[key], stored[key])) return true;
        // The first loop cannot see keys that have gone. A key that was held and is now missing
        // counts as a change only if the file had it too; otherwise its absence agrees with the
        // file.
        for (const auto& [key, value] : held.asDictionary())
            if (!now.has(key) && !stored[key].isNull()) return true;
        return false;
    }
    // Elements are compared by position, which makes sense only when the three lengths agree. With
    // 3 held, 3 stored and 4 now, the array counts as changed as a whole.
    if (now.isArray() && held.isArray() && stored.isArray() && now.asArray().size() == held.asArray().size() &&
        now.asArray().size() == stored.asArray().size()) {
        for (size_t i = 0; i < now.asArray().size(); ++i)
            if (differsFromBoth(now.asArray()[i], held.asArray()[i], stored.asArray()[i])) return true;
        return false;
    }
    return true;
}
}  // namespace

bool ProjectFileManager::hasUnsavedChanges() {
    // The snapshots are taken before this function takes the lock, which then covers just the
    // comparison.
    Value now = sectionSnapshots();
    std::lock_guard guard(projectLock_);
    // Until the first New, open or save has recorded a state there is nothing to compare with, and
    // the answer is false.
    return !savedSections_.isNull() && differsFromBoth(now, savedSections_, storedSections_);
}

std::string ProjectFileManager::pathToOpenProject() const {
    std::lock_guard guard(projectLock_);
    return path_;
}

std::string ProjectFileManager::title() const { return projectfile::titleForPath(pathToOpenProject()); }

Value ProjectFileManager::projectVersion() const {
    std::lock_guard guard(projectLock_);
    return projectVersion_;
}

void ProjectFileManager::setPath(const std::string& path) {
    {
        std::lock_guard guard(projectLock_);
        path_ = path;
    }
    // This guard is released by now, but newProject, openProject and saveProject hold projectLock_
    // around the call. An observer may read the path on this thread, yet must not wait here for
    // another thread that needs the lock.
    NotificationCenter::defaultCenter().post(kTitleChangedNotification, nullptr,
                                             Value::dictionary({{"title", projectfile::titleForPath(path)}}));
}

std::vector<std::string> ProjectFileManager::recentProjectsArray() const {
    std::lock_guard guard(recentLock_);
    return recent_;
}

// Missing files are left out of the answer but stay in recent_, so a project on a volume that is
// away for a while shows up again later. A path that cannot be examined counts as missing and does
// not throw.
std::vector<std::string> ProjectFileManager::existingRecentProjects() const {
    std::vector<std::string> out;
    for (const std::string& path : recentProjectsArray()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) out.push_back(path);
    }
    return out;
}

void ProjectFileManager::addProjectToRecent(const std::string& path) {
    if (path.empty()) return;
    Value::Array stored;
    {
        std::lock_guard guard(recentLock_);
        // Removing the path first moves a known project to the front instead of listing it twice:
        // with "a", "b", "c", adding "b" gives "b", "a", "c". Beyond the limit the oldest drops
        // off the end.
        recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
        recent_.insert(recent_.begin(), path);
        if (recent_.size() > kMaxRecentProjects) recent_.resize(kMaxRecentProjects);
        for (const std::string& p : recent_) stored.push_back(Value(p));
    }
    // The list was copied under recentLock_, which is free again here, so an observer of the
    // notification can call recentProjectsArray without blocking on it.
    UserDefaults::standard().setObject(kRecentProjectsKey, Value(std::move(stored)));
    UserDefaults::standard().synchronize();
    NotificationCenter::defaultCenter().post(kRecentProjectsChangedNotification);
}
