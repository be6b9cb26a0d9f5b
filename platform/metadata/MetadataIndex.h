#pragma once
// The index of configured folders: a metadata item for every file and folder below each root
// (hidden entries left out), kept current through inotify by one thread. Listeners hear of
// every path added, changed or removed, on that thread. Roots are walked when added.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class KXMetadataItem;

class MetadataIndex : public Object {
public:
    enum class Change { Added, Changed, Removed };
    using Listener = std::function<void(Change, const std::string& path)>;

    static Ref<MetadataIndex> shared();
    static Ref<MetadataIndex> make();

    // Walks the folder and watches it; a root inside another root adds nothing.
    void addRoot(const std::string& folder);
    std::vector<std::string> roots() const;
    // Items below the scope folders (all roots for none), in path order.
    std::vector<Ref<KXMetadataItem>> itemsInScopes(const std::vector<std::string>& scopes) const;
    Ref<KXMetadataItem> itemAtPath(const std::string& path) const;
    size_t count() const;

    int addListener(Listener listener);
    void removeListener(int id);
    // Blocks until the changes seen so far are applied (tests).
    void waitForPendingChanges();

    void prepareToBeDeleted() override;
    ~MetadataIndex() override;

protected:
    MetadataIndex(int inotifyFD, int wakeFD);
    friend struct ::ObjectFactory;

private:
    void walk(const std::string& folder, std::vector<std::pair<Change, std::string>>* changes);
    void watchFolder(const std::string& folder);
    void threadMain();
    void notify(const std::vector<std::pair<Change, std::string>>& changes);

    const int inotifyFD_, wakeFD_;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable appliedChanged_;
    std::set<std::string> roots_;
    std::map<std::string, Ref<KXMetadataItem>> items_;
    std::map<int, std::string> folderByWatch_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    bool halt_ = false;
    uint64_t seen_ = 0, applied_ = 0;
};
