#pragma once
// One page of the media bin: clips in grid order, with empty placeholders holding free
// positions. Paths queued on a page become clips on the file manager's loading queue; a
// cancelled add takes back only the elements it made itself.

#include <functional>
#include <mutex>

#include "app/library/items/KXFile.h"

class KXMediaPage : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXMediaPage> createWithName(const std::string& name);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override;
    bool canBePreloaded() const override { return !isDeleted(); }

    // Queue an add (-1: after the last element); the page's load performs it.
    void moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index);
    void copyFilesAtPathsToIndex(const std::vector<std::string>& paths, long index);
    // Performs an add on the calling thread; the elements it inserted.
    std::vector<Ref<KXFile>> doThreadedCreateClipsForPaths(const std::vector<std::string>& paths, long index,
                                                           bool copy);
    void insertClips(const std::vector<Ref<KXFile>>& clips, long index);
    void removeFilesAtIndexes(const std::vector<size_t>& indexes);
    // The same without handing the elements back (they moved to another page).
    void removeFilesAtIndexesKeeping(const std::vector<size_t>& indexes);
    void deleteFilesFromArray(const std::vector<Ref<KXFile>>& elements, bool replaceWithEmptyFiles);
    void renamePage(const std::string& name);

    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void clearCache() override;
    bool cancelLoad() override;
    void finishCancelLoad() override;
    void unload() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    int64_t statusForFile(const Ref<KXFile>& asker) override;
    void fileDidLoad(const Ref<KXFile>& f) override;
    void fileDidChange(const Ref<KXFile>& f) override;
    void fileWillBeDeleted(const Ref<KXFile>& f) override;

    bool waitingForFirstLoad() const { return waitingForFirstLoad_.load(); }
    void setWaitingForFirstLoad(bool v) { waitingForFirstLoad_.store(v); }
    bool autoLoadOnSyncFileChange() const { return autoLoad_.load(); }
    void setAutoLoadOnSyncFileChange(bool v) { autoLoad_.store(v); }
    bool autoDeleteOnSyncFileChange() const { return autoDelete_.load(); }
    void setAutoDeleteOnSyncFileChange(bool v) { autoDelete_.store(v); }
    // 0 none, 1 by name, 2 by kind, 3 by modification date; ascending when the direction is set.
    int64_t sortMode() const { return sortMode_.load(); }
    void setSortMode(int64_t m) { sortMode_.store(m); }
    bool sortDirection() const { return sortDirection_.load(); }
    void setSortDirection(bool v) { sortDirection_.store(v); }
    // A type number: only files of that type are taken from the sync folder (0: any).
    int64_t autoLoadFileType() const { return autoLoadFileType_.load(); }
    void setAutoLoadFileType(int64_t t) { autoLoadFileType_.store(t); }

    // The folder the page follows when autoLoadOnSyncFileChange is set: its new files join
    // the page, and (with autoDeleteOnSyncFileChange) clips of files gone from it leave.
    Ref<KXFile> syncFile() const { return syncFile_.get(); }
    void setSyncFile(const Ref<KXFile>& folder);
    void prepareToUpdateContentsWithSyncFile();
    void updateContentsWithSyncFile();
    // Orders the clips by the sort mode and direction (placeholders after them).
    void sortContents();
    // Orders the clips by a key of each (strings compared as text, else as numbers; stable),
    // placeholders after them.
    void sortContentsByKey(const std::function<Value(const Ref<KXFile>&)>& key, bool ascending);

protected:
    KXMediaPage() = default;
    friend struct ::ObjectFactory;

private:
    void queue(const std::vector<std::string>& paths, long index, bool copy);
    void drainRequests();
    bool stopped() const { return isDeleted() || cancelled_.load(); }

    std::mutex pathsLock_;
    std::vector<Value> pathsToLoad_;
    bool draining_ = false;  // a drain is running and will see requests added meanwhile
    std::atomic<bool> cancelled_{false}, waitingForFirstLoad_{false};
    std::atomic<bool> autoLoad_{false}, autoDelete_{true}, sortDirection_{true};
    std::atomic<int64_t> sortMode_{0}, autoLoadFileType_{0};
    LockedValue<Ref<KXFile>> syncFile_;
    std::mutex syncLock_;  // one update from the sync folder at a time
    std::mutex madeLock_;
    std::vector<WeakRef<KXFile>> madeByAdds_;  // elements the adds in progress made
};
