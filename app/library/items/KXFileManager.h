#pragma once
// The process-wide registry of library items: one item per path (and per localized path),
// made on first lookup through the kind registry. It owns the five operation queues that
// load and unload items in the background, the list of caches to finish later, and watches
// item files through the file watcher.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXOperationQueue.h"

class KXMenuRep;
namespace ui {
class Menu;
}

class KXFileManager : public Object, public KXFileDelegateProtocol {
public:
    static Ref<KXFileManager> defaultManager();

    // Class forms: forward to the default manager.
    static Ref<KXFile> fileAtPath(const std::string& path);
    static Ref<KXFile> fileAtPathOfType(const std::string& path, int64_t type);
    static Ref<KXFile> fileForMetadataItem(const Ref<KXMetadataItem>& item);
    static Ref<KXFile> fileForSnapshot(const Value& snap);
    // The movies at the snapshots' paths, looked up as fileForSnapshot looks first, several
    // threads at once: a restore of thousands of clips then finds each one made. Held by the
    // caller until the restore has taken them; a snapshot of another kind or without a path
    // has none.
    static std::vector<Ref<KXFile>> lookUpFilesForSnapshots(const std::vector<const Value*>& snaps);
    // Runs work(i) for every i below count: for a long list in runs on a few threads at once,
    // the caller's among them. work must be safe to run on several threads.
    static void forEachItem(size_t count, const std::function<void(size_t)>& work);
    static Ref<KXFile> closestDiskBasedParentForFileAtPath(const std::string& path);
    static std::vector<Ref<KXFile>> filesAtPaths(const std::vector<std::string>& paths, bool includeFallback = false);

    // Menus of items: one entry per item (a separator for an empty placeholder) titled with
    // its name, carrying its path (KXFilePathObject) and its icon at 14 x 14; a directory gets
    // a submenu of its children down to the depth, or one disabled entry with its empty
    // directory text. The delegate becomes the delegate of every menu built.
    static Ref<KXMenuRep> menuRepForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth = 1,
                                          const Ref<Object>& delegate = nullptr, const Ref<Object>& target = nullptr,
                                          const KXMenuItemRep::Action& action = {});
    // The platform menu of the model (main thread), targets and actions as given.
    static Ref<ui::Menu> menuForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth,
                                      const Ref<Object>& delegate, const Ref<Object>& target,
                                      const KXMenuItemRep::Action& action);
    // The same with no target or action anywhere in the tree: these act through the delegate
    // and the entries' paths.
    static Ref<ui::Menu> menuForFiles(const std::vector<Ref<KXFile>>& files, unsigned depth = 1,
                                      const Ref<Object>& delegate = nullptr);
    static Ref<ui::Menu> menuForPaths(const std::vector<std::string>& paths);
    // The live-input directory's path.
    static constexpr const char* kLiveInputPath = "vide";
    // The built-in source directories a file player offers, in menu order: capture devices,
    // generators, text, compositions (Vuo ones only while shown), taps, network and window
    // inputs, displays and the web.
    static std::vector<Ref<KXFile>> limitedBuiltInSourceFiles();
    // Whether that list offers the Vuo sources: only once their directory listed a composition.
    static bool vuoSourcesOffered();
    static void offerVuoSources();

    // Instance forms.
    Ref<KXFile> lookupFileAtPath(const std::string& path);
    Ref<KXFile> lookupFileAtPathOfType(const std::string& path, int64_t type);
    Ref<KXFile> lookupFileForMetadataItem(const Ref<KXMetadataItem>& item);
    Ref<KXFile> registeredFileAtPath(const std::string& path) const;  // no creation
    bool fileExistsAtPath(const std::string& path) const;
    std::vector<Ref<KXFile>> contentsOfDirectoryAtPath(const std::string& path);
    Ref<KXFile> loadFileAtPath(const std::string& path);
    bool addFileToDictionary(const Ref<KXFile>& file);
    bool moveFileAtPathToPath(const std::string& oldPath, const std::string& newPath);
    void relinkFileAtPathToPath(const std::string& oldPath, const std::string& newPath);
    bool addLocalizedPath(const std::string& path, const Ref<KXFile>& file);
    bool removeLocalizedPath(const std::string& path, const Ref<KXFile>& file);
    std::vector<Ref<KXFile>> filesMatching(const std::function<bool(const Ref<KXFile>&)>& predicate) const;
    std::vector<Ref<KXFile>> missingFiles() const;
    std::vector<Ref<KXFile>> loadingFiles() const;
    // loadingFiles().size(), kept as loads come and go: the loading window asks for it with each
    // item queued.
    size_t loadingFileCount() const { return loadingFiles_->load(); }
    // The clips among loadingFiles(), kept as loads come and go.
    size_t loadingClipCount() const { return loadingClips_->load(); }
    void purgeFileAtPath(const std::string& path);
    void purgeFiles(const std::vector<Ref<KXFile>>& files);
    void purgeFile(const Ref<KXFile>& file);
    size_t registeredCount() const;

    // File watching.
    void watchFile(const Ref<KXFile>& file);
    void stopWatchingFile(const Ref<KXFile>& file);
    void stopWatchingPath(const std::string& path, bool isDirectory);
    // For items going away in their deleter, when they can no longer be handed out.
    static void stopWatchingPathIfManagerExists(const std::string& path, bool isDirectory);
    // A change on disk; newPath is where a renamed file went, when the watcher saw it.
    void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath = {});
    bool isWatchingPath(const std::string& path) const;
    int watchedFileCount() const { return watchedFileCount_.load(); }
    int watchBudget() const { return watchBudget_; }
    void setWatchBudget(int budget) { watchBudget_ = budget; }  // tests

    // Queues.
    bool addFileToLoadingQueue(const Ref<KXFile>& file);
    bool removeFileFromLoadingQueue(const Ref<KXFile>& file);
    bool addFileToUnloadingQueue(const Ref<KXFile>& file);
    bool removeFileFromUnloadingQueue(const Ref<KXFile>& file);
    bool fileNeedsToFinishCaching(const Ref<KXFile>& file);
    bool removeFileFromFinishCaching(const Ref<KXFile>& file);
    void finishFileCaching();
    void pauseFileLoading();
    void resumeFileLoading();
    void cancelLoading();
    int pausedCount() const { return pausedCount_.load(); }
    Ref<KXOperationQueue> queueForLoadingFile(const Ref<KXFile>& file) const;
    const Ref<KXOperationQueue>& builtInQueue() const { return builtInQueue_; }
    const Ref<KXOperationQueue>& highPriorityQueue() const { return highPriorityQueue_; }
    const Ref<KXOperationQueue>& fileLoadingQueue() const { return fileLoadingQueue_; }
    const Ref<KXOperationQueue>& directoryLoadingQueue() const { return directoryLoadingQueue_; }
    const Ref<KXOperationQueue>& fileUnloadingQueue() const { return fileUnloadingQueue_; }
    // Blocks until every queue is idle (tests, benchmarks, quit).
    void waitUntilIdle();

    // As the delegate of the root: keeps it loaded.
    void fileDidLoad(const Ref<KXFile>&) override {}
    void fileDidChange(const Ref<KXFile>&) override {}
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

    static Ref<KXFileManager> make();
    void prepareToBeDeleted() override;

    // The item being made for a path registers itself through the manager's find-or-insert,
    // not through setFilePath (see KXFile::setFilePath).
    static bool registrationDeferredFor(const std::string& path);

protected:
    KXFileManager();
    friend struct ::ObjectFactory;

private:
    Ref<KXFile> findOrInsert(const std::string& path, const std::function<Ref<KXFile>()>& make);
    void setLoadingQueuesSuspended(bool suspended);
    void scheduleFinishCaching();

    // The registry: items by path, and each item's paths in it, so that purging an item looks
    // at its own entries only. Both change together, under registryLock_, through these three.
    using Registry = std::map<std::string, Ref<KXFile>>;
    Ref<KXFile> registerPath(const std::string& path, const Ref<KXFile>& file);  // → the item it replaced
    void unregisterPath(Registry::iterator entry);
    void forgetPathOf(const KXFile* file, const std::string& path);
    mutable std::shared_mutex registryLock_;
    Registry filesDictionary_;
    std::unordered_map<const KXFile*, std::vector<std::string>> pathsOfFile_;
    mutable std::mutex watchLock_;
    std::map<std::string, bool> watchedFiles_;  // path → is a directory
    std::atomic<int> watchedFileCount_{0};
    int watchBudget_ = 512;
    Ref<KXOperationQueue> builtInQueue_, highPriorityQueue_, fileLoadingQueue_, directoryLoadingQueue_,
        fileUnloadingQueue_;
    std::mutex finishLock_;
    std::vector<std::string> finishLoadingArray_;
    std::mutex pauseLock_;  // suspend and resume happen with the count under one lock
    std::atomic<int> pausedCount_{0};
    std::mutex queueLock_;  // check-then-add of an operation is one step
    // The loads queued for each item, so that asking whether one still waits walks no queue (a
    // project queues thousands of clips at once); kept under queueLock_, pruned as it grows. The
    // operations it looks at go to held, to be let go after the lock.
    bool loadWaiting(const Ref<KXFile>& file, std::vector<Ref<KXOperation>>& held);
    std::unordered_map<const KXFile*, std::vector<WeakRef<KXOperation>>> queuedLoads_;
    size_t queuedLoadsPruneAt_ = 1024;
    // Shared with the load operations, which may outlive the manager's queue.
    std::shared_ptr<std::atomic<size_t>> loadingFiles_ = std::make_shared<std::atomic<size_t>>(0);
    std::shared_ptr<std::atomic<size_t>> loadingClips_ = std::make_shared<std::atomic<size_t>>(0);
    bool pausedUnloading_ = false;
    Ref<Object> watchObserver_;
};
