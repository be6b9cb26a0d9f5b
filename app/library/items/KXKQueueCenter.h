#pragma once
// Tells observers when a watched file or folder is deleted, written, changes its attributes
// or is renamed, from one thread of its own, through inotify. A path is watched through the
// folder that holds it (and that folder through its own parent), so renames are seen with
// their destination, a file replaced by a rename counts as written, and a watch survives its
// folder being deleted or replaced: once a folder of that name is back, its paths report
// again. One registration per distinct path, however many observers it has; changes that
// arrive together come as one call with their flags combined (kxfilechange bits).

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class KXKQueueCenterDelegate {
public:
    virtual ~KXKQueueCenterDelegate() = default;
    // newPath: where a renamed path went, when the watcher saw the destination; else empty.
    virtual void fileChanged(const std::string& path, uint32_t flags, const std::string& newPath) = 0;
};

class KXKQueueCenter : public Object {
public:
    static Ref<KXKQueueCenter> mainCenter();
    static Ref<KXKQueueCenter> make();  // nullptr without inotify

    static void addObserverForPath(const Ref<Object>& observer, const std::string& path);
    static void removeObserverForPath(const Ref<Object>& observer, const std::string& path);
    static void removeObserver(const Ref<Object>& observer);

    // Requests are queued and applied on the center's thread, in order.
    void addObserver(const Ref<Object>& observer, const std::string& path);
    void removeObserver(const Ref<Object>& observer, const std::string& path);
    void removeAllObservations(const Ref<Object>& observer);
    // Blocks until the requests made so far are applied (tests).
    void waitForRequests();
    // Paths with at least one observation, and the folders watched for them.
    size_t registrationCount() const;
    size_t folderWatchCount() const;
    // How often a watched path was looked at on disk to see whether it is a folder (tests).
    size_t pathCheckCount() const;
    // How often an observed path was looked at to hand out the changes read (tests).
    size_t deliveryCheckCount() const;

    void prepareToBeDeleted() override;
    ~KXKQueueCenter() override;

protected:
    KXKQueueCenter(int inotifyFD, int wakeFD);
    friend struct ::ObjectFactory;

private:
    struct Request {
        WeakRef<Object> observer;
        const Object* observerPtr;
        std::string path;  // empty: every observation of the observer
        bool add;
    };
    struct Observation {
        WeakRef<Object> observer;
        const Object* observerPtr;
    };
    struct Event {
        uint32_t flags = 0;
        std::string newPath;
    };

    void threadMain();
    void applyRequests();
    // Recounts the folders a path needs watched (caller holds stateLock_).
    void updateNeeds(const std::string& path);
    // Adds and drops the watches of the folders whose need changed, retries the needed ones
    // not watched; answers the folders watched again after they were lost.
    std::vector<std::string> reconcileWatches();
    void readEvents(std::map<std::string, Event>& changes, std::map<uint32_t, std::string>& movedFrom,
                    std::vector<std::pair<std::string, std::string>>& moves);
    void deliver(const std::map<std::string, Event>& changes);
    void wake();
    bool pushRequest(Request request);  // whether the thread must be woken for it

    const int inotifyFD_;
    const int wakeFD_;
    std::thread thread_;
    bool halt_ = false;

    mutable std::mutex requestLock_;
    std::condition_variable requestsApplied_;
    std::vector<Request> requests_;
    uint64_t requestSerial_ = 0, appliedSerial_ = 0;

    // The thread's own state (counts read under stateLock_).
    mutable std::mutex stateLock_;
    std::map<std::string, std::vector<Observation>> paths_;
    std::map<int, std::string> folderByWatch_;
    std::map<std::string, int> watchByFolder_;
    std::set<std::string> lostFolders_;  // moved or deleted while paths in them were observed
    // What each observed path needs watched (its folder, that folder's parent, itself when it
    // is a folder), counted per folder, so a batch of requests costs what it changes.
    std::map<std::string, std::vector<std::string>> needsOf_;
    std::map<std::string, int> neededCount_;
    std::set<std::string> changedNeeds_;  // folders whose count went to or from zero
    std::set<std::string> unwatched_;     // needed, but no watch could be added yet
    size_t pathChecks_ = 0;
    size_t deliveryChecks_ = 0;
};
