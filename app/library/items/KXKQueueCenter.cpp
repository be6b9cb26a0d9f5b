#include "app/library/items/KXKQueueCenter.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "app/library/items/KXFileTypes.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/InotifyEvents.h"

namespace {

constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                 IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// path lies inside dir (or is dir).
bool within(const std::string& path, const std::string& dir) {
    if (path == dir) return true;
    if (dir == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// Calls f with each key of paths (a sorted map of paths) inside folder, the folder left out: a
// range of the map, whatever its size.
template <class Map, class F>
void forEachInside(const Map& paths, const std::string& folder, F&& f) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    for (auto it = paths.lower_bound(prefix); it != paths.end() && within(it->first, folder); ++it) f(it->first);
}

}  // namespace

Ref<KXKQueueCenter> KXKQueueCenter::make() {
    int fd, wake;
    if (!inotifyevents::openPair(fd, wake)) {
        KXLog("\t\terr: couldn't create kqueueFD: %d", -1);
        return nullptr;
    }
    auto c = makeObject<KXKQueueCenter>(fd, wake);
    c->thread_ = std::thread([raw = c.get()] { raw->threadMain(); });
    return c;
}

Ref<KXKQueueCenter> KXKQueueCenter::mainCenter() {
    static Ref<KXKQueueCenter>& center = *new Ref<KXKQueueCenter>(make());  // lives until exit
    return center;
}

KXKQueueCenter::KXKQueueCenter(int inotifyFD, int wakeFD) : inotifyFD_(inotifyFD), wakeFD_(wakeFD) {}

void KXKQueueCenter::addObserverForPath(const Ref<Object>& observer, const std::string& path) {
    if (auto c = mainCenter()) c->addObserver(observer, path);
}
void KXKQueueCenter::removeObserverForPath(const Ref<Object>& observer, const std::string& path) {
    if (auto c = mainCenter()) c->removeObserver(observer, path);
}
void KXKQueueCenter::removeObserver(const Ref<Object>& observer) {
    if (auto c = mainCenter()) c->removeAllObservations(observer);
}

void KXKQueueCenter::wake() { inotifyevents::signal(wakeFD_); }

// Only the first request of a batch wakes the thread: the later ones join that batch, since the
// thread takes the whole list after its wake. An open adding a watch per clip thus wakes it
// (and is preempted by it) once a batch, not once a clip.
bool KXKQueueCenter::pushRequest(Request request) {
    std::lock_guard lock(requestLock_);
    requests_.push_back(std::move(request));
    ++requestSerial_;
    return requests_.size() == 1;
}

void KXKQueueCenter::addObserver(const Ref<Object>& observer, const std::string& path) {
    if (!observer || path.empty() || !dynamic_cast<KXKQueueCenterDelegate*>(observer.get())) return;
    if (pushRequest(Request{observer, observer.get(), path, true})) wake();
}

void KXKQueueCenter::removeObserver(const Ref<Object>& observer, const std::string& path) {
    if (!observer || path.empty()) return;
    if (pushRequest(Request{observer, observer.get(), path, false})) wake();
}

void KXKQueueCenter::removeAllObservations(const Ref<Object>& observer) {
    if (!observer) return;
    if (pushRequest(Request{observer, observer.get(), "", false})) wake();
}

void KXKQueueCenter::waitForRequests() {
    std::unique_lock lock(requestLock_);
    uint64_t target = requestSerial_;
    requestsApplied_.wait(lock, [&] { return appliedSerial_ >= target || halt_; });
}

size_t KXKQueueCenter::registrationCount() const {
    std::lock_guard lock(stateLock_);
    return paths_.size();
}

size_t KXKQueueCenter::folderWatchCount() const {
    std::lock_guard lock(stateLock_);
    return watchByFolder_.size();
}

size_t KXKQueueCenter::pathCheckCount() const {
    std::lock_guard lock(stateLock_);
    return pathChecks_;
}

size_t KXKQueueCenter::deliveryCheckCount() const {
    std::lock_guard lock(stateLock_);
    return deliveryChecks_;
}

void KXKQueueCenter::applyRequests() {
    std::vector<Request> batch;
    uint64_t serial;
    {
        std::lock_guard lock(requestLock_);
        batch.swap(requests_);
        serial = requestSerial_;
    }
    {
        std::lock_guard lock(stateLock_);
        std::set<std::string> touched;
        for (auto& r : batch) {
            if (r.add) {
                auto& obs = paths_[r.path];
                if (obs.empty()) touched.insert(r.path);
                obs.push_back(Observation{r.observer, r.observerPtr});
                continue;
            }
            // One request removes one observation of the path (or all of the observer's).
            auto removeFrom = [&](std::map<std::string, std::vector<Observation>>::iterator it) {
                auto& obs = it->second;
                if (r.path.empty()) {
                    std::erase_if(obs, [&](const Observation& o) { return o.observerPtr == r.observerPtr; });
                } else {
                    auto hit = std::find_if(obs.begin(), obs.end(),
                                            [&](const Observation& o) { return o.observerPtr == r.observerPtr; });
                    if (hit != obs.end()) obs.erase(hit);
                }
                if (!obs.empty()) return std::next(it);
                touched.insert(it->first);
                return paths_.erase(it);
            };
            if (!r.path.empty()) {
                auto it = paths_.find(r.path);
                if (it != paths_.end()) removeFrom(it);
                continue;
            }
            for (auto it = paths_.begin(); it != paths_.end();) it = removeFrom(it);
        }
        // Observers that went away without removing themselves.
        for (auto it = paths_.begin(); it != paths_.end();) {
            std::erase_if(it->second, [](const Observation& o) { return o.observer.expired(); });
            if (!it->second.empty()) {
                ++it;
                continue;
            }
            touched.insert(it->first);
            it = paths_.erase(it);
        }
        for (const auto& path : touched) updateNeeds(path);
    }
    reconcileWatches();
    {
        std::lock_guard lock(requestLock_);
        appliedSerial_ = std::max(appliedSerial_, serial);
    }
    requestsApplied_.notify_all();
}

// Each observed path needs its folder and that folder's parent watched (the latter to see the
// folder itself come back); an observed folder is watched itself too.
void KXKQueueCenter::updateNeeds(const std::string& path) {
    std::vector<std::string> now;
    if (paths_.count(path)) {
        std::string folder = parentOf(path);
        if (!folder.empty()) now.push_back(folder);
        std::string grand = parentOf(folder);
        if (!grand.empty()) now.push_back(grand);
        ++pathChecks_;
        if (isDirectory(path)) now.push_back(path);
    }
    auto it = needsOf_.find(path);
    if (it != needsOf_.end()) {
        for (const auto& f : it->second) {
            auto n = neededCount_.find(f);
            if (n != neededCount_.end() && --n->second <= 0) {
                neededCount_.erase(n);
                changedNeeds_.insert(f);
            }
        }
    }
    for (const auto& f : now)
        if (neededCount_[f]++ == 0) changedNeeds_.insert(f);
    if (now.empty()) {
        if (it != needsOf_.end()) needsOf_.erase(it);
    } else {
        needsOf_[path] = std::move(now);
    }
}

std::vector<std::string> KXKQueueCenter::reconcileWatches() {
    std::vector<std::string> regained;
    std::lock_guard lock(stateLock_);
    // A folder whose watch was lost is watched again once a folder of that name is back.
    for (const auto& folder : lostFolders_)
        if (neededCount_.count(folder) && !watchByFolder_.count(folder)) unwatched_.insert(folder);
    for (;;) {
        for (const auto& folder : changedNeeds_) {
            if (neededCount_.count(folder)) {
                if (!watchByFolder_.count(folder)) unwatched_.insert(folder);
                continue;
            }
            unwatched_.erase(folder);
            auto w = watchByFolder_.find(folder);
            if (w == watchByFolder_.end()) continue;
            ::inotify_rm_watch(inotifyFD_, w->second);
            folderByWatch_.erase(w->second);
            watchByFolder_.erase(w);
        }
        changedNeeds_.clear();
        std::set<std::string> added;
        for (auto it = unwatched_.begin(); it != unwatched_.end();) {
            int wd = ::inotify_add_watch(inotifyFD_, it->c_str(), kFolderMask);
            if (wd < 0) {  // not there (yet); tried again with the next changes
                ++it;
                continue;
            }
            watchByFolder_[*it] = wd;
            folderByWatch_[wd] = *it;
            if (lostFolders_.erase(*it)) regained.push_back(*it);
            added.insert(*it);
            it = unwatched_.erase(it);
        }
        if (added.empty()) break;
        // An observed path in a folder that has just appeared may be a folder itself by now.
        std::vector<std::string> inside;
        for (const auto& [path, obs] : paths_)
            if (added.count(parentOf(path))) inside.push_back(path);
        for (const auto& path : inside) updateNeeds(path);
        if (changedNeeds_.empty()) break;
    }
    return regained;
}

void KXKQueueCenter::readEvents(std::map<std::string, Event>& changes, std::map<uint32_t, std::string>& movedFrom,
                                std::vector<std::pair<std::string, std::string>>& moves) {
    inotifyevents::readAll(inotifyFD_, [&](const inotify_event& ev) {
        const inotify_event* e = &ev;
        std::string folder;
        {
            std::lock_guard lock(stateLock_);
            auto it = folderByWatch_.find(e->wd);
            if (it == folderByWatch_.end()) return;
            folder = it->second;
            if (e->mask & IN_IGNORED) {
                watchByFolder_.erase(folder);
                folderByWatch_.erase(it);
                lostFolders_.insert(folder);
                return;
            }
        }
        auto forgetFolder = [&](const std::string& f) {
            // The watch follows the inode: a folder moved or deleted is watched afresh
            // under its name once one is there again.
            std::lock_guard lock(stateLock_);
            auto w = watchByFolder_.find(f);
            if (w == watchByFolder_.end()) return;
            ::inotify_rm_watch(inotifyFD_, w->second);
            folderByWatch_.erase(w->second);
            watchByFolder_.erase(w);
            lostFolders_.insert(f);
        };
        if (e->len == 0) {
            if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) forgetFolder(folder);
            return;  // the folder's own changes are seen in its parent
        }
        std::string full = join(folder, e->name);
        if (e->mask & (IN_MOVED_FROM | IN_DELETE)) forgetFolder(full);
        if (e->mask & IN_MOVED_FROM) {
            movedFrom[e->cookie] = full;
        } else if (e->mask & IN_MOVED_TO) {
            auto it = movedFrom.find(e->cookie);
            if (it != movedFrom.end()) {
                moves.emplace_back(it->second, full);
                movedFrom.erase(it);
            }
            changes[full].flags |= kxfilechange::Written;  // whatever was there is replaced
        } else if (e->mask & IN_DELETE) {
            changes[full].flags |= kxfilechange::Deleted;
        } else if (e->mask & (IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY)) {
            changes[full].flags |= kxfilechange::Written;
        } else if (e->mask & IN_ATTRIB) {
            changes[full].flags |= kxfilechange::Attributes;
        }
        if (e->mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE)) {
            // A change of a folder's entries is a write of the folder, and so is a file in it
            // finished writing: an observer that read a new file at its creation saw it empty.
            changes[folder].flags |= kxfilechange::Written;
        }
    });
}

// Each change is looked up among the observed paths (itself, and when it moved or went away the
// paths inside it, a range of the sorted map), never the other way round: a busy folder's changes
// cost the same whether a few paths or thousands are observed.
void KXKQueueCenter::deliver(const std::map<std::string, Event>& changes) {
    std::vector<std::tuple<Ref<Object>, std::string, Event>> calls;
    {
        std::lock_guard lock(stateLock_);
        std::map<std::string, Event> events;
        for (const auto& [changed, cev] : changes) {
            ++deliveryChecks_;
            if (paths_.count(changed)) events[changed] = cev;
        }
        // Paths inside a folder that moved or went away, the changes taken in their order.
        for (const auto& [changed, cev] : changes) {
            if (!(cev.flags & (kxfilechange::Renamed | kxfilechange::Deleted))) continue;
            forEachInside(paths_, changed, [&, &changed = changed, &cev = cev](const std::string& path) {
                ++deliveryChecks_;
                if (cev.flags & kxfilechange::Renamed) {
                    Event& ev = events[path];
                    ev.flags |= kxfilechange::Renamed;
                    ev.newPath = cev.newPath.empty() ? std::string() : cev.newPath + path.substr(changed.size());
                } else if (!exists(path)) {
                    events[path].flags |= kxfilechange::Deleted;
                }
            });
        }
        for (auto& [path, ev] : events) {
            auto own = changes.find(path);
            if (own != changes.end() && (own->second.flags & kxfilechange::Renamed)) ev.newPath = own->second.newPath;
            auto observed = paths_.find(path);  // every path here is observed
            if (!ev.flags || observed == paths_.end()) continue;
            for (const auto& o : observed->second)
                if (auto strong = o.observer.lock()) calls.emplace_back(strong, path, ev);
        }
    }
    for (auto& [observer, path, ev] : calls)
        if (auto* d = dynamic_cast<KXKQueueCenterDelegate*>(observer.get())) d->fileChanged(path, ev.flags, ev.newPath);
}

void KXKQueueCenter::threadMain() {
    for (;;) {
        applyRequests();
        pollfd fds[2] = {{inotifyFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) break;
        // Drained before halt_ is read: a halt's wake drained after the check would be lost
        // and the next poll would never return.
        if (fds[1].revents & POLLIN) inotifyevents::drain(wakeFD_);
        {
            std::lock_guard lock(requestLock_);
            if (halt_) break;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        std::map<std::string, Event> changes;
        std::map<uint32_t, std::string> movedFrom;
        std::vector<std::pair<std::string, std::string>> moves;
        readEvents(changes, movedFrom, moves);
        // The second half of a rename may come a moment later.
        if (!movedFrom.empty()) {
            pollfd more{inotifyFD_, POLLIN, 0};
            if (::poll(&more, 1, 20) > 0) readEvents(changes, movedFrom, moves);
        }
        for (const auto& [from, to] : moves) {
            changes[from].flags |= kxfilechange::Renamed;
            changes[from].newPath = to;
        }
        for (const auto& [cookie, from] : movedFrom) changes[from].flags |= kxfilechange::Renamed;  // moved away
        {
            // A changed path may have become a folder, or stopped being one.
            std::lock_guard lock(stateLock_);
            std::vector<std::string> recheck;
            for (const auto& [path, ev] : changes) {
                if (paths_.count(path)) recheck.push_back(path);
                if (!(ev.flags & (kxfilechange::Renamed | kxfilechange::Deleted))) continue;
                forEachInside(paths_, path, [&](const std::string& inside) { recheck.push_back(inside); });
            }
            for (const auto& path : recheck) updateNeeds(path);
        }
        // A folder that came back needs its watch again; what is in it now is new.
        for (const auto& folder : reconcileWatches()) {
            std::lock_guard lock(stateLock_);
            forEachInside(paths_, folder, [&](const std::string& path) {
                if (parentOf(path) == folder && exists(path)) changes[path].flags |= kxfilechange::Written;
            });
        }
        deliver(changes);
    }
    std::lock_guard lock(requestLock_);
    appliedSerial_ = requestSerial_;
    requestsApplied_.notify_all();
}

void KXKQueueCenter::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(requestLock_);
        halt_ = true;
    }
    wake();
    inotifyevents::joinOrDetach(thread_);
    Object::prepareToBeDeleted();
}

KXKQueueCenter::~KXKQueueCenter() {
    if (!objectDeleted()) KXKQueueCenter::prepareToBeDeleted();
    ::close(inotifyFD_);
    ::close(wakeFD_);
}
