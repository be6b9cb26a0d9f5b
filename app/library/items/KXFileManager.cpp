/*
 * Keeps a table from file path to library item and runs the work on those items: lookups, loading,
 * unloading, watching and menus. A lookup reads the table first and, on a miss, goes through
 * findOrInsert, which makes the item and settles races between threads. Loads go to one of four
 * queues, chosen by the item; purgeFile takes an unused item out of the table and leaves its
 * unloading to the fifth. The table, the watch list, the queued loads, the finish list and the
 * pause count each have their own lock, and items are made outside the table's.
 */
#include "app/library/items/KXFileManager.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/foundation/menus/NSMenuAdditions.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFilePrefetch.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/items/KXKQueueCenter.h"
#include "app/library/items/KXMediaOperations.h"
#include "app/library/items/KXPaths.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/HeapTrim.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

namespace {

// A raw pointer beside defaultManager(), for callers that want the manager only if there is one.
// prepareToBeDeleted clears it.
std::atomic<KXFileManager*> liveManager{nullptr};
thread_local std::string deferredPath;  // the path of the item this thread is making

// Half the open-file limit goes to watched files (1024 when the limit is unknown).
int computeWatchBudget() {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 1024 / 2;
    // A limit of 256 gives 128. A huge limit is first cut to 1048576, so the result is at most
    // 524288 and fits an int.
    return int(std::min<rlim_t>(rl.rlim_cur, 1 << 20) / 2);
}

// Forwards watcher events to the manager while it lives.
class ManagerWatchObserver : public Object, public KXKQueueCenterDelegate {
public:
    explicit ManagerWatchObserver(WeakRef<KXFileManager> m) : manager_(std::move(m)) {}
    void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) override {
        // The locked reference holds the manager for the length of the call; once the manager is
        // gone, events are dropped.
        if (auto m = manager_.lock()) m->fileChanged(path, flags, newPath);
    }

private:
    WeakRef<KXFileManager> manager_;
};

}  // namespace

// ----- menus -----

Ref<KXMenuRep> KXFileManager::menuRepForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth,
                                              const Ref<Object>& delegate, const Ref<Object>& target,
                                              const KXMenuItemRep::Action& action) {
    Ref<KXMenuRep> menu = KXMenuRep::make();
    menu->setDelegate(delegate);
    // depth counts the levels still to build: 0 gives an empty menu, 1 a flat list, 2 adds the
    // contents of folders. The recursion passes one less, which ends it.
    if (depth < 1) return menu;
    for (const Ref<KXFile>& f : files) {
        if (!f) continue;
        if (f->isEmptyFile()) {
            menu->addSeparatorItem();
            continue;
        }
        // A menu shows a thumbnail already made: opening a menu of thousands of clips makes none.
        Ref<ui::Image> image = f->menuIcon();
        auto item = KXMenuItemRep::initFastAll(f->fileName(), target, action, true, "", "", false, 0, 0, image,
                                               KXFilePathObject::make(f->filePath()));
        if (f->isDirectory() && depth >= 2) {
            Ref<KXMenuRep> sub;
            if (std::vector<Ref<KXFile>> children = f->contents(); !children.empty()) {
                // One level below with nothing to point at: the directory's cached menu serves.
                if (depth == 2 && !target && !action)
                    if (Ref<KXMenuRep> cached = f->contentsMenu()) sub = cached->copyWithZone();
                // Built afresh when there is no cached menu, when entries need a target or action,
                // or when more levels are wanted. With depth 3 the children are built at 2 and
                // theirs at 1.
                if (!sub) sub = menuRepForFiles(children, depth - 1, delegate, target, action);
                sub->setDelegate(delegate);
            } else if (std::string none = f->emptyDirectoryString(); !none.empty()) {
                // An empty folder with a text of its own still opens, showing that text as one
                // disabled line; without a text it gets no submenu.
                sub = KXMenuRep::make();
                sub->setDelegate(delegate);
                auto placeholder = KXMenuItemRep::initWithTitle(none);
                placeholder->setEnabled(false);
                sub->addItem(placeholder);
            }
            if (sub) item->setSubmenu(sub);
        }
        menu->addItem(item);
    }
    return menu;
}

namespace {
// The platform menu outlives the model it came from (its items reach the model weakly), so
// its items take the targets and actions themselves.
void takeActionsFromModel(ui::Menu& menu, const KXMenuRep& model) {
    // Entries are paired by position, so the platform menu must have been built from this model in
    // the same order. The shorter of the two ends the walk.
    for (long i = 0; i < menu.numberOfItems() && i < model.numberOfItems(); ++i) {
        Ref<ui::MenuItem> item = menu.itemAtIndex(i);
        Ref<KXMenuItemRep> rep = model.itemAtIndex(i);
        if (!item || !rep || item->isSeparatorItem()) continue;
        KXMenuItemRep::Action action = rep->action();
        // A model entry without an action clears the platform item's, so it keeps no way back into
        // a model that menuForFiles lets go when it returns.
        item->setAction(action ? ui::Action(rep->target(), action) : ui::Action());
        if (item->submenu() && rep->submenu()) takeActionsFromModel(*item->submenu(), *rep->submenu());
    }
}
}  // namespace

Ref<ui::Menu> KXFileManager::menuForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth,
                                          const Ref<Object>& delegate, const Ref<Object>& target,
                                          const KXMenuItemRep::Action& action) {
    Ref<KXMenuRep> rep = menuRepForFiles(files, depth, delegate, target, action);
    if (!rep) return nullptr;
    Ref<ui::Menu> menu = rep->createNSMenuFromMe();
    if (menu) takeActionsFromModel(*menu, *rep);
    return menu;
}

Ref<ui::Menu> KXFileManager::menuForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth,
                                          const Ref<Object>& delegate) {
    Ref<ui::Menu> menu = menuForFiles(files, depth, delegate, nullptr, {});
    if (menu) menus::hierNullifyTargetsAndActions(*menu);
    return menu;
}

// Depth 1 makes a flat menu, so folders among the paths show no submenu. Paths that give no item
// are left out.
Ref<ui::Menu> KXFileManager::menuForPaths(const std::vector<std::string>& paths) {
    return menuForFiles(filesAtPaths(paths), 1, nullptr);
}

std::vector<Ref<KXFile>> KXFileManager::limitedBuiltInSourceFiles() {
    struct Row {
        const char* path;
        int64_t type;
    };
    // The order of the rows is the order of the result. The type is given with the path, so a new
    // item's kind is not worked out from the path.
    static constexpr Row kRows[] = {
        {kLiveInputPath, kxfiletype::LiveInputManager},
        {"/ISFSources", kxfiletype::ISFGeneratorManager},
        {"/CISources", kxfiletype::CIGeneratorManager},
        {"/FreeFrame", kxfiletype::FFGLSourceManager},
        {"/Text", kxfiletype::TextFileManager},
        {"/QCSources", kxfiletype::QCSourceManager},
        {"/VuoSources", kxfiletype::VuoGeneratorManager},
        {"/Layers", kxfiletype::ReceiverManager},
        {"/Plugins", kxfiletype::PluginReceiverManager},
        {"/Syphon", kxfiletype::SyphonManager},
        {"/NDI\u00ae", kxfiletype::NDIClientManager},
        {"/kWindowsInputs", kxfiletype::WindowInputManager},
        {"/DisplayInputs", kxfiletype::DisplayInputManager},
        {"/Web", kxfiletype::WebBookmarksManager},
    };
    Ref<KXFileManager> manager = defaultManager();
    std::vector<Ref<KXFile>> files;
    for (const Row& row : kRows) {
        if (row.type == kxfiletype::VuoGeneratorManager && !vuoSourcesOffered()) continue;
        // A row without an item is skipped, so the list can be shorter than the table and a
        // position in it does not tell the kind.
        if (Ref<KXFile> f = manager->lookupFileAtPathOfType(row.path, row.type)) files.push_back(f);
    }
    return files;
}

namespace {
// Goes from false to true and not back. The list reads it on each call, so sources offered later
// appear the next time it is asked for.
std::atomic<bool> vuoSourcesShown{false};
}

bool KXFileManager::vuoSourcesOffered() { return vuoSourcesShown.load(); }

void KXFileManager::offerVuoSources() { vuoSourcesShown.store(true); }

// ----- creation -----

KXFileManager::KXFileManager()
    : builtInQueue_(KXOperationQueue::initWithMaxConcurrent(1)),
      highPriorityQueue_(KXOperationQueue::initWithMaxConcurrent(2)),
      fileLoadingQueue_(KXOperationQueue::initWithMaxConcurrent(2)),
      directoryLoadingQueue_(KXOperationQueue::initWithMaxConcurrent(2)),
      fileUnloadingQueue_(KXOperationQueue::initWithMaxConcurrent(4)) {
    // Worked out once per manager: an open-file limit raised later does not change the budget.
    watchBudget_ = computeWatchBudget();
    // Reading clips frees most of what it allocates, spread over the threads' heap arenas, which
    // keep it: handed back to the system once a run of reads or unloads is over, one trim at a
    // time. Not once a quit has begun, whose unloads drain the queues once per layer: each trim
    // walks the whole heap, holding each arena's lock against the frees of the teardown, for
    // memory the exit hands back anyway.
    static heap::Trimmer trimmer;
    for (const auto& queue : {fileLoadingQueue_, fileUnloadingQueue_})
        queue->setDrainedHandler([] {
            if (!basics::FinalTeardown::underway() && !scanguard::stopped()) trimmer.request();
        });
}

Ref<KXFileManager> KXFileManager::make() { return makeObject<KXFileManager>(); }

// Lives for the whole process and is never torn down (its items may be in use until exit).
Ref<KXFileManager> KXFileManager::defaultManager() {
    static Ref<KXFileManager>& manager = *new Ref<KXFileManager>();
    static std::once_flag made;
    static std::atomic<bool> rooted{false};
    std::call_once(made, [] {
        KXFile::classInit();
        manager = make();
        // Set after make(), because the observer holds a weak reference to the finished manager.
        manager->watchObserver_ = std::make_shared<ManagerWatchObserver>(manager);
        liveManager.store(manager.get());
    });
    // The root is made and loaded after the manager exists: both reach defaultManager again.
    if (!rooted.exchange(true)) {
        // The flag is already up, so calls back into defaultManager made during this lookup do not
        // start another. A second thread arriving now gets the manager at once, perhaps before the
        // root has loaded.
        if (auto root = manager->lookupFileAtPathOfType("/Root", kxfiletype::Root)) {
            // The manager joins before the load, so that it is a delegate when the load reports
            // and the root counts as in use if a purge comes by.
            root->addDelegate(manager);
            root->loadIfNeeded();
        } else {
            KXLog("err: could not load root directory");
        }
    }
    return manager;
}

bool KXFileManager::registrationDeferredFor(const std::string& path) {
    if (deferredPath.empty() || deferredPath != path) return false;
    // Answers yes once per making: with the path cleared, a second question for it gets no. A yes
    // means that findOrInsert, further up on this thread, will register the item itself.
    deferredPath.clear();
    return true;
}

void KXFileManager::stopWatchingPathIfManagerExists(const std::string& path, bool isDirectory) {
    // Goes through the raw pointer and not defaultManager(), so that ending a watch cannot create
    // a manager and load the root as a side effect.
    if (KXFileManager* m = liveManager.load()) m->stopWatchingPath(path, isDirectory);
}

// Find-or-insert under the write lock: two threads asking for one path get one item. The item
// is made outside the lock (making it may look up other paths), then the first one in wins.
Ref<KXFile> KXFileManager::findOrInsert(const std::string& path, const std::function<Ref<KXFile>()>& make) {
    if (auto f = registeredFileAtPath(path)) return f;
    // make() may look up another path on this thread and come through here again, so the outer
    // path is saved and put back afterwards.
    std::string saved = std::exchange(deferredPath, path);
    Ref<KXFile> made = make();
    deferredPath = saved;
    if (!made) return nullptr;
    // The item's own path is the key, and it may differ from the one asked for. The table is
    // searched again because another thread may have registered the path while no lock was held.
    std::string key = made->filePath();
    Ref<KXFile> winner;
    {
        std::unique_lock lock(registryLock_);
        auto it = filesDictionary_.find(key);
        if (it != filesDictionary_.end()) {
            winner = it->second;
        } else {
            // The key was found absent under this same lock, so nothing is replaced and the result
            // can be ignored.
            registerPath(key, made);
            return made;
        }
    }
    made->prepareToBeDeleted();  // the loser was never registered
    return winner;
}

// Needs registryLock_ held for writing. Keeps two tables in step: path to item, and item to its
// paths. The item pushed out is returned so that the caller can release it after the lock, since
// its teardown may come back to the manager.
Ref<KXFile> KXFileManager::registerPath(const std::string& path, const Ref<KXFile>& file) {
    auto [entry, inserted] = filesDictionary_.try_emplace(path, file);
    Ref<KXFile> replaced;
    if (!inserted) {
        // Already registered here. Adding the path again would list it twice for the item, and
        // purgeFile would then look for an entry it had just erased.
        if (entry->second == file) return nullptr;
        forgetPathOf(entry->second.get(), path);
        replaced = std::exchange(entry->second, file);
    }
    pathsOfFile_[file.get()].push_back(path);
    return replaced;
}

void KXFileManager::unregisterPath(Registry::iterator entry) {
    // The index goes first: this call uses the key and the item that live in the entry, and the
    // erase destroys both.
    forgetPathOf(entry->second.get(), entry->first);
    filesDictionary_.erase(entry);
}

void KXFileManager::forgetPathOf(const KXFile* file, const std::string& path) {
    auto paths = pathsOfFile_.find(file);
    if (paths == pathsOfFile_.end()) return;
    std::erase(paths->second, path);
    // The index is keyed by address, and a later item may be given the same one, so no empty list
    // is left behind.
    if (paths->second.empty()) pathsOfFile_.erase(paths);
}

Ref<KXFile> KXFileManager::registeredFileAtPath(const std::string& path) const {
    std::shared_lock lock(registryLock_);
    auto it = filesDictionary_.find(path);
    // The caller gets its own reference, so the item stays alive after the lock is released even
    // if it is purged at once.
    return it == filesDictionary_.end() ? nullptr : it->second;
}

bool KXFileManager::fileExistsAtPath(const std::string& path) const { return registeredFileAtPath(path) != nullptr; }

size_t KXFileManager::registeredCount() const {
    std::shared_lock lock(registryLock_);
    return filesDictionary_.size();
}

Ref<KXFile> KXFileManager::lookupFileAtPathOfType(const std::string& path, int64_t type) {
    if (path.empty()) return nullptr;
    // A registered item is returned whatever its type: the type asked for counts only when an item
    // has to be made. One deleted by force is logged but still returned.
    if (auto f = registeredFileAtPath(path)) {
        if (f->deletedByForce()) KXLog("err: %s was already deleted on fileAtPath:", f->description().c_str());
        return f;
    }
    // Aliases are followed only after a miss. findOrInsert then searches under the resolved path,
    // so an alias and its target end up with one item.
    std::string resolved = KXFile::resolveAliasFilePath(path);
    return findOrInsert(resolved, [&] { return KXFile::fileAtPathOfType(resolved, type); });
}

Ref<KXFile> KXFileManager::lookupFileAtPath(const std::string& path) {
    if (path.empty()) return nullptr;
    if (auto f = registeredFileAtPath(path)) {
        if (f->deletedByForce()) KXLog("err: %s was already deleted on fileAtPath:", f->description().c_str());
        return f;
    }
    std::string resolved = KXFile::resolveAliasFilePath(path);
    return findOrInsert(resolved, [&] { return KXFile::fileAtPath(resolved); });
}

Ref<KXFile> KXFileManager::lookupFileForMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    // Unlike the path lookups, this one resolves the path before its first search, so an entry
    // kept under the unresolved path is not seen.
    std::string resolved = KXFile::resolveAliasFilePath(item->path());
    if (auto f = registeredFileAtPath(resolved)) {
        if (f->isDeleted() || f->deletedByForce())
            KXLog("err: %s was already deleted on fileForMetadataItem:", f->description().c_str());
        return f;
    }
    return findOrInsert(resolved, [&] { return KXFile::fileForMetadataItem(item); });
}

Ref<KXFile> KXFileManager::fileAtPath(const std::string& path) { return defaultManager()->lookupFileAtPath(path); }
Ref<KXFile> KXFileManager::fileAtPathOfType(const std::string& path, int64_t type) {
    return defaultManager()->lookupFileAtPathOfType(path, type);
}
Ref<KXFile> KXFileManager::fileForMetadataItem(const Ref<KXMetadataItem>& item) {
    return defaultManager()->lookupFileForMetadataItem(item);
}

namespace {
// The item a snapshot names at its path, as the file manager holds it or makes it.
Ref<KXFile> lookUpAtSnapshotPath(KXFileManager& m, std::string& path, int64_t type) {
    // A path registered as written is kept; otherwise a tilde is expanded. path is the caller's
    // own string, so fileForSnapshot later logs the expanded form.
    if (!m.fileExistsAtPath(path)) path = paths::expandTilde(path);
    // For these types the kind is worked out again from the path, so the item may come back as
    // another kind than the one saved. Other types are made as the snapshot says.
    if (type == 0 || type == kxfiletype::Movie || type == kxfiletype::Web || type == kxfiletype::Flash)
        return m.lookupFileAtPath(path);
    return m.lookupFileAtPathOfType(path, type);
}
}  // namespace

void KXFileManager::forEachItem(size_t count, const std::function<void(size_t)>& work) {
    constexpr size_t kRun = 32;  // a shorter list runs on the caller's thread alone
    constexpr unsigned kMostHelpers = 7;
    // Rounded up: 100 items make (100 + 31) / 32 = 4 runs, the last covering 96 to 99. No items
    // make no runs.
    const size_t runs = (count + kRun - 1) / kRun;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One core is left for the caller's thread: a single core gives 0 helpers, 4 cores give 3, and
    // 16 cores give 7. work must bear calls from several threads at once, in no fixed order.
    dispatch::apply(runs, std::min(kMostHelpers, cores - 1), [&](size_t r) {
        for (size_t i = r * kRun; i < std::min(count, (r + 1) * kRun); ++i) work(i);
    });
}

std::vector<Ref<KXFile>> KXFileManager::lookUpFilesForSnapshots(const std::vector<const Value*>& snaps) {
    // One slot per snapshot, in the same order. An index belongs to a single run, so the slots
    // need no lock. A slot stays null when the snapshot is not a movie, has no path or gives no
    // item.
    std::vector<Ref<KXFile>> found(snaps.size());
    // Fetched before the work is spread, so a first call makes the manager on this thread and not
    // on a helper.
    auto m = defaultManager();
    forEachItem(snaps.size(), [&](size_t i) {
        // Movies only: the kind a show holds thousands of, whose items are made on any thread
        // (as a folder's listing makes them); other kinds are made as the restore reaches them.
        if (!snaps[i] || !snaps[i]->isDictionary() || (*snaps[i])["type"].toInt(0) != kxfiletype::Movie) return;
        std::string path = (*snaps[i])["path"].toString();
        if (!path.empty()) found[i] = lookUpAtSnapshotPath(*m, path, kxfiletype::Movie);
    });
    return found;
}

Ref<KXFile> KXFileManager::fileForSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return nullptr;
    std::string path = snap["path"].toString();
    int64_t type = snap["type"].toInt(0);
    // A snapshot without a path stands for an empty entry and is no error.
    if (path.empty()) return KXFile::createEmptyFile();
    auto m = defaultManager();
    Ref<KXFile> f = lookUpAtSnapshotPath(*m, path, type);
    if (!f && type == 0) f = KXFile::createEmptyFile();
    // A null or missing item goes on to the localized paths, where the first one that gives an
    // item wins. If none does, the result of the original lookup is returned as it is.
    if (f && f->status() != kxfilestatus::Missing) return f;
    std::vector<std::string> lpaths;
    for (const auto& p : snap["lPaths"].asArray())
        if (p.isString()) lpaths.push_back(p.asString());
    if (!lpaths.empty()) {
        auto found = filesAtPaths(lpaths);
        if (!found.empty()) {
            KXLog("err: File %s could not be found at original path; Found similar localized file at path: %s",
                  path.c_str(), found.front()->filePath().c_str());
            return found.front();
        }
    }
    return f;
}

Ref<KXFile> KXFileManager::closestDiskBasedParentForFileAtPath(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string cur = path;
    // Begins with the path itself: "/a/b/c.mov" is tried, then "/a/b", then "/a". After that cur
    // is "/", one character long, so the loop ends without trying the root folder.
    while (cur.size() > 1) {
        if (auto f = fileAtPath(cur); f && f->isDiskBased()) return f;
        size_t slash = cur.find_last_of('/');
        if (slash == std::string::npos) break;
        cur = slash == 0 ? "/" : cur.substr(0, slash);
    }
    return nullptr;
}

std::vector<Ref<KXFile>> KXFileManager::filesAtPaths(const std::vector<std::string>& paths, bool includeFallback) {
    std::vector<Ref<KXFile>> out, parents;
    for (const auto& p : paths) {
        if (auto f = fileAtPath(p)) {
            out.push_back(f);
            continue;
        }
        // With the fallback on, a path whose kind is known gets a second chance: loading the
        // nearest disk folder may make the file known, so it is looked up again.
        if (!includeFallback || !KXFile::classForFileAtPath(p)) continue;
        if (auto parent = closestDiskBasedParentForFileAtPath(p); parent && parent->loadIfNeeded()) {
            parents.push_back(parent);
            if (auto f = fileAtPath(p)) out.push_back(f);
        }
    }
    // These folders were loaded for the second lookups only. They go after the loop, as several
    // paths may share one, and purgeFile leaves those still in use.
    defaultManager()->purgeFiles(parents);
    return out;
}

std::vector<Ref<KXFile>> KXFileManager::contentsOfDirectoryAtPath(const std::string& path) {
    auto f = registeredFileAtPath(path);
    if (!f) f = lookupFileAtPath(path);
    if (!f || !f->isDirectory()) return {};
    // Through the item's load, so a load already running on a queue is not run a second time
    // beside it (the item lock orders them), and read under its lock, before an unload queued
    // because nobody wants the folder empties it.
    std::vector<Ref<KXFile>> out;
    // When the guarded read reports false, the item's plain contents() are taken instead.
    if (!f->useLoadedContents([&](const std::vector<Ref<KXFile>>& c) { out = c; })) out = f->contents();
    return out;
}

// Looks the item up and logs when there is none; it puts nothing on a loading queue.
Ref<KXFile> KXFileManager::loadFileAtPath(const std::string& path) {
    auto f = lookupFileAtPath(path);
    if (!f) KXLog("err: file %s could not be loaded", path.c_str());
    return f;
}

bool KXFileManager::addFileToDictionary(const Ref<KXFile>& file) {
    if (!file || file->filePath().empty()) {
        KXLog("err:attempted to add file with no unique file path to dictionary");
        return false;
    }
    // Declared outside the block, so that a replaced item is released after the lock and not under
    // it.
    Ref<KXFile> replaced;
    {
        std::unique_lock lock(registryLock_);
        replaced = registerPath(file->filePath(), file);
    }
    return true;
}

bool KXFileManager::moveFileAtPathToPath(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath) return false;
    if (newPath.empty()) {
        KXLog("err: new file path was nil on moveFileAtPath:toPath:");
        return false;
    }
    Ref<KXFile> moving, other;
    {
        std::unique_lock lock(registryLock_);
        auto it = filesDictionary_.find(oldPath);
        if (it == filesDictionary_.end()) return false;
        moving = it->second;
        // Both changes happen under one write lock, so no lookup can find the item under neither
        // path and make a second one. Other paths registered for the item stay as they are.
        unregisterPath(it);
        other = registerPath(newPath, moving);
    }
    if (other) {
        KXLog("err: overwriting kxfile at path : %s", newPath.c_str());
        // The item pushed out has already lost this path. Its delegates hear of it before the
        // purge, which refuses an item that is still in use unless it was deleted by force.
        other->notifyDelegatesFileWillBeDeleted();
        purgeFile(other);
    }
    if (moving->isDiskBased()) {
        // The watch follows the path: the old path leaves the watched list, the new one joins.
        bool wasWatched = false;
        {
            std::lock_guard lock(watchLock_);
            auto it = watchedFiles_.find(oldPath);
            if (it != watchedFiles_.end()) {
                // The directory flag moves along with the path, because stopWatchingPath reads it
                // to decide whether the watched-file count drops.
                bool isDir = it->second;
                watchedFiles_.erase(it);
                watchedFiles_[newPath] = isDir;
                wasWatched = true;
            }
        }
        if (wasWatched) {
            KXKQueueCenter::removeObserverForPath(watchObserver_, oldPath);
            KXKQueueCenter::addObserverForPath(watchObserver_, newPath);
        }
    }
    return true;
}

void KXFileManager::relinkFileAtPathToPath(const std::string& oldPath, const std::string& newPath) {
    Ref<KXFile> old = registeredFileAtPath(oldPath);
    if (!old) return;
    if (oldPath == newPath) {
        // With the same path there is nothing to re-key, but the file on disk may have come or
        // gone, so the status is worked out anew.
        old->updateStatus();
        return;
    }
    // Looking up the new path shows which kind it gives. Only when the types agree does the old
    // item take the path, so its users keep the same object.
    Ref<KXFile> probe = lookupFileAtPath(newPath);
    if (!probe) {
        KXLog("err: tried to relink %s with unsupported file type", old->filePath().c_str());
    } else if (probe->type() != old->type()) {
        KXLog("err: tried to relink %s with wrong file type", old->filePath().c_str());
    } else {
        old->setFilePath(newPath);
    }
}

bool KXFileManager::addLocalizedPath(const std::string& path, const Ref<KXFile>& file) {
    if (path.empty() || !file) return false;
    std::unique_lock lock(registryLock_);
    // An alias does not push out an entry, not even one for the same file, whereas
    // addFileToDictionary replaces what it finds.
    auto it = filesDictionary_.find(path);
    if (it != filesDictionary_.end()) {
        KXLog("err: Attempted to created alias for path %s but file %s already existed", path.c_str(),
              file->description().c_str());
        return false;
    }
    registerPath(path, file);
    return true;
}

bool KXFileManager::removeLocalizedPath(const std::string& path, const Ref<KXFile>& file) {
    if (path.empty() || !file) return false;
    Ref<KXFile> removed;
    {
        std::unique_lock lock(registryLock_);
        auto it = filesDictionary_.find(path);
        // The entry must belong to this file, so one file cannot take away another's alias.
        // removed keeps the item referenced until the lock is released.
        if (it != filesDictionary_.end() && it->second == file) {
            removed = it->second;
            unregisterPath(it);
            return true;
        }
    }
    KXLog("err: Attempted to remove alias path %s from incorrect file %s", path.c_str(), file->description().c_str());
    return false;
}

std::vector<Ref<KXFile>> KXFileManager::filesMatching(const std::function<bool(const Ref<KXFile>&)>& predicate) const {
    std::vector<Ref<KXFile>> all;
    {
        std::shared_lock lock(registryLock_);
        // Copied under the shared lock and tested after it, so the predicate may call back into
        // the manager. An item registered under several paths appears once for each.
        for (const auto& [k, f] : filesDictionary_) all.push_back(f);
    }
    std::vector<Ref<KXFile>> out;
    if (!predicate) return out;
    for (auto& f : all)
        if (predicate(f)) out.push_back(f);
    return out;
}

std::vector<Ref<KXFile>> KXFileManager::missingFiles() const {
    return filesMatching([](const Ref<KXFile>& f) { return f->status() == kxfilestatus::Missing; });
}

std::vector<Ref<KXFile>> KXFileManager::loadingFiles() const {
    std::vector<Ref<KXFile>> out;
    // Reads the queue for files on disk only, so folders and built-in items that are loading are
    // not in the answer.
    for (auto& op : fileLoadingQueue_->operations())
        if (auto m = std::dynamic_pointer_cast<KXMediaFileOperation>(op))
            if (auto f = m->mediaFile()) out.push_back(f);
    return out;
}

void KXFileManager::purgeFileAtPath(const std::string& path) {
    if (auto f = registeredFileAtPath(path)) purgeFile(f);
}

void KXFileManager::purgeFiles(const std::vector<Ref<KXFile>>& files) {
    for (auto& f : files) purgeFile(f);
}

static bool unloadQueued(const Ref<KXOperationQueue>& q, const Ref<KXFile>& file) {
    for (auto& op : q->operations())
        if (auto m = std::dynamic_pointer_cast<KXMediaFileOperation>(op); m && m->mediaFile() == file) return true;
    return false;
}

void KXFileManager::purgeFile(const Ref<KXFile>& file) {
    if (!file) return;
    std::vector<Ref<KXFile>> removed;
    bool queued = false;
    {
        // The delegates are checked under the registry's write lock, so nobody can take the
        // item through a lookup in between, and the claim refuses a delegate from a lookup made
        // before.
        std::unique_lock lock(registryLock_);
        // An item in use stays where it is, unless it was deleted by force, in which case its
        // delegates do not hold it back.
        if (!file->claimIfUnused() && !file->deletedByForce()) return;
        // Suspended so that no further unload starts while the table is changed and the queue
        // searched. Afterwards pausedUnloading_ decides, so a pause set elsewhere is not lifted
        // here.
        fileUnloadingQueue_->setSuspended(true);
        if (auto paths = pathsOfFile_.find(file.get()); paths != pathsOfFile_.end()) {
            // All paths of the item go, aliases included. The two tables mirror each other, so the
            // entry is there for each path and is used without a check. removed holds the
            // references until the lock is gone.
            for (const std::string& path : paths->second) {
                auto entry = filesDictionary_.find(path);
                removed.push_back(entry->second);
                filesDictionary_.erase(entry);
            }
            pathsOfFile_.erase(paths);
        }
        queued = unloadQueued(fileUnloadingQueue_, file);
        fileUnloadingQueue_->setSuspended(pausedUnloading_);
    }
    // Done outside the registry lock, because a teardown may come back to the manager. If an
    // unload for the item was already queued, that one serves and no second is added.
    file->prepareToBeDeleted();
    if (!queued)
        if (auto op = KXMediaUnloadOperation::initWithFileObject(file)) fileUnloadingQueue_->addOperation(op);
}

// ----- watching -----

void KXFileManager::watchFile(const Ref<KXFile>& file) {
    if (!file || !file->isDiskBased()) return;
    std::string path = file->filePath();
    if (file->status() == kxfilestatus::Missing) KXLog("err: attempted to watch missing file - %s", path.c_str());
    bool isDir = file->isDirectory();
    {
        std::lock_guard lock(watchLock_);
        // A path is watched once however often it is asked for, so a single stopWatchingPath ends
        // the watch.
        if (watchedFiles_.count(path)) return;
        if (!isDir) {
            // Files count against the budget, folders do not. With a budget of 128 and 128 files
            // watched, the next file is left unwatched without an error.
            if (watchedFileCount_.load() >= watchBudget_) return;
            ++watchedFileCount_;
        }
        watchedFiles_[path] = isDir;
    }
    KXKQueueCenter::addObserverForPath(watchObserver_, path);
}

void KXFileManager::stopWatchingFile(const Ref<KXFile>& file) {
    if (!file || !file->isDiskBased()) return;
    stopWatchingPath(file->filePath(), file->isDirectory());
}

void KXFileManager::stopWatchingPath(const std::string& path, bool isDirectory) {
    (void)isDirectory;
    {
        std::lock_guard lock(watchLock_);
        auto it = watchedFiles_.find(path);
        if (it == watchedFiles_.end()) return;
        // Goes by the kind noted when the watch began and not by the argument, since the path on
        // disk may have changed meanwhile and the count must drop only if it was raised.
        if (!it->second) --watchedFileCount_;
        watchedFiles_.erase(it);
    }
    KXKQueueCenter::removeObserverForPath(watchObserver_, path);
}

bool KXFileManager::isWatchingPath(const std::string& path) const {
    std::lock_guard lock(watchLock_);
    return watchedFiles_.count(path) != 0;
}

void KXFileManager::fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) {
    Ref<KXFile> f = registeredFileAtPath(path);
    // An event for a path that has left the table is dropped.
    if (!f) return;
    if ((flags & kxfilechange::Renamed) && !newPath.empty()) {
        // The metadata follows the file to its new name; refresh then re-keys the item.
        if (auto md = KXMetadataItem::createWithPath(newPath)) f->setMetaData(md);
    }
    f->fileChanged(path, flags);
}

// ----- queues -----

Ref<KXOperationQueue> KXFileManager::queueForLoadingFile(const Ref<KXFile>& file) const {
    // Built-in items do not queue behind files on disk, and folder listings do not queue behind
    // clip reads, since each has its own queue.
    if (file->isBuiltInFile()) return file->isDirectory() ? builtInQueue_ : highPriorityQueue_;
    return file->isDirectory() ? directoryLoadingQueue_ : fileLoadingQueue_;
}

// A load that has started may already have read the item's status and listed its contents, so
// only one still waiting makes a new one needless: a change after the start is loaded again. A
// cancelled one that has not started is dropped by its queue.
bool KXFileManager::loadWaiting(const Ref<KXFile>& file, std::vector<Ref<KXOperation>>& held) {
    // Whether the operation still waits (for this item, when one is given).
    auto waits = [&](const WeakRef<KXOperation>& weak, const KXFile* item) {
        Ref<KXOperation> op = weak.lock();
        if (!op) return false;
        bool waiting = !op->hasStarted() && !op->isCancelled() && !op->isFinished();
        if (waiting && item) {
            auto* m = dynamic_cast<KXMediaFileOperation*>(op.get());
            waiting = m && m->mediaFile().get() == item;
        }
        // This may by now be the last reference. It is parked in held, waiting or not, so that it
        // is not dropped while the caller has queueLock_.
        held.push_back(std::move(op));
        return waiting;
    };
    // Now and then the whole map is swept, as items that are not asked for again would leave their
    // entries behind. The next sweep comes at twice what is left, at least 1024: 1500 entries left
    // means 3000, so the cost per call stays small.
    if (queuedLoads_.size() >= queuedLoadsPruneAt_) {
        for (auto entry = queuedLoads_.begin(); entry != queuedLoads_.end();) {
            std::erase_if(entry->second, [&](const WeakRef<KXOperation>& w) { return !waits(w, nullptr); });
            entry = entry->second.empty() ? queuedLoads_.erase(entry) : std::next(entry);
        }
        queuedLoadsPruneAt_ = std::max<size_t>(1024, queuedLoads_.size() * 2);
    }
    auto it = queuedLoads_.find(file.get());
    if (it == queuedLoads_.end()) return false;
    // The map is keyed by address, which a new item may share with one that is gone, so the
    // operation's own item is compared as well.
    std::erase_if(it->second, [&](const WeakRef<KXOperation>& w) { return !waits(w, file.get()); });
    if (!it->second.empty()) return true;
    queuedLoads_.erase(it);
    return false;
}

bool KXFileManager::addFileToLoadingQueue(const Ref<KXFile>& file) {
    if (!file || file->isDeleted()) return false;
    auto q = queueForLoadingFile(file);
    std::vector<Ref<KXOperation>> held;  // let go after the lock: a teardown may come back here
    {
        std::lock_guard lock(queueLock_);
        // A first check, which spares making an operation when a load is already waiting.
        if (loadWaiting(file, held)) return false;
    }
    // Made outside the lock: joining the item's delegates can release another operation's last
    // reference, whose teardown settles the item and so comes back here.
    auto op = KXMediaLoadOperation::initWithFileObject(file);
    if (!op || !op->mediaFile()) return false;
    {
        std::lock_guard lock(queueLock_);
        // Another thread queued one meanwhile: this one goes (its teardown leaves the item be).
        if (loadWaiting(file, held)) return false;
        // Every operation of the file-loading queue is one item's load, queued here.
        if (q == fileLoadingQueue_)
            op->countIn({loadingFiles_, file->type() == kxfiletype::Clip ? loadingClips_ : nullptr});
        // Added and recorded under the same lock as the check, so the next caller's loadWaiting
        // sees it. The record is weak and does not keep the operation alive.
        q->addOperation(op);
        queuedLoads_[file.get()].push_back(op);
    }
    // Announced after the lock is released. Folders and built-in items load without this notice.
    if (!file->isBuiltInFile() && !file->isDirectory()) {
        if (q == fileLoadingQueue_) KXFilePrefetch::shared().prefetch(file->mediaFilePath());
        NotificationCenter::defaultCenter().post("KXFileManagerLoadingQueueChanged", file);
    }
    return true;
}

bool KXFileManager::removeFileFromLoadingQueue(const Ref<KXFile>& file) {
    if (!file || file->isDeleted()) return true;
    auto q = queueForLoadingFile(file);
    bool any = false;
    // Cancels running loads as well as waiting ones and passes over finished ones. The answer is
    // true either way, so it does not tell whether something was cancelled.
    for (auto& op : q->operations())
        if (auto m = std::dynamic_pointer_cast<KXMediaLoadOperation>(op);
            m && m->mediaFile() == file && !m->isFinished()) {
            m->cancel();
            any = true;
        }
    if (any && !file->isBuiltInFile() && !file->isDirectory())
        NotificationCenter::defaultCenter().post("KXFileManagerLoadingQueueChanged", file);
    return true;
}

bool KXFileManager::addFileToUnloadingQueue(const Ref<KXFile>& file) {
    if (!file || file->isDeleted()) return false;
    std::lock_guard lock(queueLock_);
    // The check and the add share one lock, so two calls here cannot both queue the item.
    if (unloadQueued(fileUnloadingQueue_, file)) return false;
    auto op = KXMediaUnloadOperation::initWithFileObject(file);
    if (!op) return false;
    fileUnloadingQueue_->addOperation(op);
    return true;
}

bool KXFileManager::removeFileFromUnloadingQueue(const Ref<KXFile>& file) {
    if (!file) return true;
    for (auto& op : fileUnloadingQueue_->operations())
        if (auto m = std::dynamic_pointer_cast<KXMediaUnloadOperation>(op); m && m->mediaFile() == file) m->cancel();
    return true;
}

bool KXFileManager::fileNeedsToFinishCaching(const Ref<KXFile>& file) {
    if (!file || file->filePath().empty()) return false;
    std::string path = file->filePath();
    bool schedule = false;
    {
        std::lock_guard lock(finishLock_);
        if (std::find(finishLoadingArray_.begin(), finishLoadingArray_.end(), path) != finishLoadingArray_.end())
            return false;
        // Only the first path put into an empty list starts the timer; later ones go along with
        // the run already due.
        schedule = finishLoadingArray_.empty();
        finishLoadingArray_.push_back(path);
    }
    if (schedule) scheduleFinishCaching();
    return true;
}

void KXFileManager::scheduleFinishCaching() {
    // Weak, so that a waiting timer does not keep the manager alive; if the manager is gone, the
    // run is skipped.
    WeakRef<KXFileManager> weak = weakSelf<KXFileManager>();
    dispatch::after(0.01, dispatch::global(), [weak] {
        if (auto m = weak.lock()) m->finishFileCaching();
    });
}

bool KXFileManager::removeFileFromFinishCaching(const Ref<KXFile>& file) {
    if (!file) return true;
    std::lock_guard lock(finishLock_);
    // Does not reach a run that has already taken the list: that run still calls the item and may
    // put its path back.
    std::erase(finishLoadingArray_, file->filePath());
    return true;
}

void KXFileManager::finishFileCaching() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(finishLock_);
        // Taken whole, so finishCacheMethod runs without the lock and may itself ask for another
        // round.
        paths.swap(finishLoadingArray_);
    }
    std::vector<std::string> again;
    for (const auto& p : paths) {
        if (auto f = registeredFileAtPath(p)) {
            // False sends the path round again after 0.01 seconds, until the item answers true or
            // is no longer registered.
            if (!f->finishCacheMethod()) again.push_back(p);
        } else {
            KXLog("\t\terr: could not find: %s", p.c_str());
        }
    }
    bool schedule = false;
    {
        std::lock_guard lock(finishLock_);
        // Paths may have come in during the run, so duplicates are checked again. A second timer
        // may be due already, which does no harm: a run that finds the list empty schedules
        // nothing.
        for (auto& p : again)
            if (std::find(finishLoadingArray_.begin(), finishLoadingArray_.end(), p) == finishLoadingArray_.end())
                finishLoadingArray_.push_back(p);
        schedule = !finishLoadingArray_.empty();
    }
    if (schedule) scheduleFinishCaching();
}

// The count and the queues' state change together under one lock, so pauses and resumes from
// many threads always leave the queues running once the count is back at 0.
void KXFileManager::pauseFileLoading() {
    std::lock_guard lock(pauseLock_);
    // Pauses nest: after two of them the first resume leaves the queues suspended (count 1) and
    // the second starts them (count 0).
    if (++pausedCount_ != 0) setLoadingQueuesSuspended(true);
}

void KXFileManager::resumeFileLoading() {
    std::lock_guard lock(pauseLock_);
    if (--pausedCount_ == 0) setLoadingQueuesSuspended(false);
}

void KXFileManager::setLoadingQueuesSuspended(bool suspended) {
    builtInQueue_->setSuspended(suspended);
    highPriorityQueue_->setSuspended(suspended);
    fileLoadingQueue_->setSuspended(suspended);
    directoryLoadingQueue_->setSuspended(suspended);
}

void KXFileManager::cancelLoading() {
    // Suspended so that no waiting load starts while the queues are being emptied. The built-in
    // queues are paused too, but their loads are not cancelled.
    pauseFileLoading();
    directoryLoadingQueue_->cancelAllOperations();
    fileLoadingQueue_->cancelAllOperations();
    resumeFileLoading();
}

void KXFileManager::waitUntilIdle() {
    // Work ending on one queue can add work to a queue already waited for, so the pass is
    // repeated. The fixed number of rounds keeps a steady flow of new work from holding the caller
    // for ever.
    for (int round = 0; round < 4; ++round) {
        builtInQueue_->waitUntilAllOperationsAreFinished();
        highPriorityQueue_->waitUntilAllOperationsAreFinished();
        directoryLoadingQueue_->waitUntilAllOperationsAreFinished();
        fileLoadingQueue_->waitUntilAllOperationsAreFinished();
        fileUnloadingQueue_->waitUntilAllOperationsAreFinished();
    }
}

void KXFileManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    cancelLoading();
    // Cleared only if it points here: a second manager from make() must not unset the default one.
    // It goes before the queues do, so a late request to stop a watch no longer comes to this
    // object.
    if (liveManager.load() == this) liveManager.store(nullptr);
    for (auto* q :
         {&builtInQueue_, &highPriorityQueue_, &fileLoadingQueue_, &directoryLoadingQueue_, &fileUnloadingQueue_})
        (*q)->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
