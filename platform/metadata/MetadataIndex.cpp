/*
 * Keeps a map from path to metadata item for what lies below the roots, and tells listeners how it
 * changes. addRoot walks a folder on the caller's thread, filling items_ and watching the folders
 * it meets; threadMain then turns inotify events into map updates. Both gather changes in a list
 * and pass it to notify once lock_, which guards the shared maps and counters, is released. An
 * eventfd wakes the thread for waitForPendingChanges and for shutdown.
 */
#include "platform/metadata/MetadataIndex.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>

#include "platform/metadata/InotifyEvents.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
constexpr uint32_t kMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

// True for dir itself and for what lies below it. The separator check keeps siblings apart: /a/bc
// starts with /a/b, but the next character is c, so it is outside.
bool within(const std::string& path, const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           (dir.back() == '/' || path[dir.size()] == '/'));
}
std::string trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}  // namespace

Ref<MetadataIndex> MetadataIndex::make() {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0 || wake < 0) {
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
        return nullptr;
    }
    auto index = makeObject<MetadataIndex>(fd, wake);
    // Started only once the object exists, since threadMain uses its members. The raw pointer
    // holds no reference, so the thread does not keep the index alive.
    index->thread_ = std::thread([raw = index.get()] { raw->threadMain(); });
    return index;
}

Ref<MetadataIndex> MetadataIndex::shared() {
    static Ref<MetadataIndex>& index = *new Ref<MetadataIndex>(make());  // lives until exit
    return index;
}

MetadataIndex::MetadataIndex(int inotifyFD, int wakeFD) : inotifyFD_(inotifyFD), wakeFD_(wakeFD) {}

void MetadataIndex::addRoot(const std::string& folderIn) {
    std::string folder = trimmed(folderIn);
    {
        // The lock ends before walk(), which takes this non-recursive mutex itself. A root that
        // encloses an earlier one is still added, and its walk reports items already held as
        // Changed.
        std::lock_guard lock(lock_);
        for (const auto& r : roots_)
            if (within(folder, r)) return;
        roots_.insert(folder);
    }
    std::vector<std::pair<Change, std::string>> changes;
    walk(folder, &changes);
    notify(changes);
}

void MetadataIndex::watchFolder(const std::string& folder) {
    // Watching the same folder again returns the same wd, so after a rename the walk of the new
    // path just replaces the stored path.
    int wd = ::inotify_add_watch(inotifyFD_, folder.c_str(), kMask);
    if (wd < 0) return;
    std::lock_guard lock(lock_);
    folderByWatch_[wd] = folder;
}

// Depth-first with an explicit stack, so deep trees cost no recursion. It locks for each insert,
// so callers must not hold lock_. The start folder gets an item but no change entry.
void MetadataIndex::walk(const std::string& folder, std::vector<std::pair<Change, std::string>>* changes) {
    std::vector<std::string> pending{folder};
    size_t visited = 0;
    while (!pending.empty() && visited < 1000000) {
        std::string dir = pending.back();
        pending.pop_back();
        ++visited;
        // Watch before listing: an entry created meanwhile turns up in the listing, as an event,
        // or as both, and then the second insert counts as Changed.
        watchFolder(dir);
        if (auto item = KXMetadataItem::createWithPath(dir)) {
            std::lock_guard lock(lock_);
            bool isNew = items_.insert_or_assign(dir, item).second;
            if (changes && dir != folder) changes->emplace_back(isNew ? Change::Added : Change::Changed, dir);
        }
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string path = dir + "/" + e->d_name;
            struct stat st {};
            // lstat does not follow links, so a link to a folder matches neither case below and
            // cannot lead the walk in circles.
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(path);
            } else if (S_ISREG(st.st_mode)) {
                if (auto item = KXMetadataItem::createWithPath(path)) {
                    std::lock_guard lock(lock_);
                    bool isNew = items_.insert_or_assign(path, item).second;
                    if (changes) changes->emplace_back(isNew ? Change::Added : Change::Changed, path);
                }
            }
        }
        ::closedir(d);
    }
}

std::vector<std::string> MetadataIndex::roots() const {
    std::lock_guard lock(lock_);
    return {roots_.begin(), roots_.end()};
}

std::vector<Ref<KXMetadataItem>> MetadataIndex::itemsInScopes(const std::vector<std::string>& scopes) const {
    std::vector<Ref<KXMetadataItem>> out;
    std::lock_guard lock(lock_);
    for (const auto& [path, item] : items_) {
        bool in = scopes.empty();
        for (const auto& s : scopes)
            if (within(path, trimmed(s)) && path != trimmed(s)) in = true;
        if (in) out.push_back(item);
    }
    return out;
}

Ref<KXMetadataItem> MetadataIndex::itemAtPath(const std::string& path) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(path);
    return it == items_.end() ? nullptr : it->second;
}

size_t MetadataIndex::count() const {
    std::lock_guard lock(lock_);
    return items_.size();
}

int MetadataIndex::addListener(Listener listener) {
    std::lock_guard lock(lock_);
    listeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void MetadataIndex::removeListener(int id) {
    std::lock_guard lock(lock_);
    listeners_.erase(id);
}

// Calls a copy of the listeners with lock_ released, so a listener may query the index or add and
// remove listeners.
void MetadataIndex::notify(const std::vector<std::pair<Change, std::string>>& changes) {
    if (changes.empty()) return;
    std::vector<Listener> ls;
    {
        std::lock_guard lock(lock_);
        for (auto& [id, l] : listeners_) ls.push_back(l);
    }
    for (const auto& [change, path] : changes)
        for (auto& l : ls) l(change, path);
}

void MetadataIndex::waitForPendingChanges() {
    // Events already in the kernel are read by the thread's next pass; wake it and wait.
    std::unique_lock lock(lock_);
    // seen_ numbers the requests, applied_ the last one served. If seen_ goes from 4 to 5, this
    // waits until applied_ reaches 5, which happens after the listeners were told. The index
    // thread raises it, so a listener running there must not call this.
    uint64_t target = ++seen_;
    lock.unlock();
    uint64_t one = 1;
    ssize_t n = ::write(wakeFD_, &one, sizeof one);
    (void)n;
    lock.lock();
    appliedChanged_.wait(lock, [&] { return applied_ >= target || halt_; });
}

void MetadataIndex::threadMain() {
    for (;;) {
        uint64_t target;
        {
            std::lock_guard lock(lock_);
            if (halt_) break;
            target = seen_;
        }
        pollfd fds[2] = {{inotifyFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
        // Read whatever is pending first, so a wake request sees earlier events applied.
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            ssize_t n = ::read(wakeFD_, &v, sizeof v);
            (void)n;
            std::lock_guard lock(lock_);
            // One read empties the eventfd however many requests wrote to it. With requests 5, 6
            // and 7 waiting, target becomes 7 and this pass releases all three.
            target = seen_;
        }
        std::vector<std::pair<Change, std::string>> changes;
        inotifyevents::readAll(inotifyFD_, [&](const inotify_event& ev) {
            const inotify_event* e = &ev;
            std::string folder;
            {
                std::lock_guard lock(lock_);
                auto it = folderByWatch_.find(e->wd);
                if (it == folderByWatch_.end()) return;
                folder = it->second;
                // The kernel has dropped this watch, so its number no longer stands for the
                // folder.
                if (e->mask & IN_IGNORED) {
                    folderByWatch_.erase(it);
                    return;
                }
            }
            if (e->len == 0 || e->name[0] == '.') return;
            std::string path = folder + "/" + e->name;
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                std::lock_guard lock(lock_);
                // A folder moved away raises one event for itself, so its contents must go here
                // too. The whole map is scanned because they need not be adjacent: /a/b-c sorts
                // between /a/b and /a/b/c.
                for (auto it = items_.begin(); it != items_.end();) {
                    if (within(it->first, path)) {
                        changes.emplace_back(Change::Removed, it->first);
                        it = items_.erase(it);
                    } else {
                        ++it;
                    }
                }
            } else if (e->mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB)) {
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0) return;
                if (S_ISDIR(st.st_mode)) {
                    // walk() locks for itself, so it runs before the guard. It leaves out its
                    // start folder, which is therefore appended after its contents.
                    walk(path, &changes);
                    std::lock_guard lock(lock_);
                    changes.emplace_back(Change::Added, path);
                } else if (auto item = KXMetadataItem::createWithPath(path)) {
                    std::lock_guard lock(lock_);
                    bool isNew = items_.insert_or_assign(path, item).second;
                    changes.emplace_back(isNew ? Change::Added : Change::Changed, path);
                }
            }
        });
        notify(changes);
        {
            std::lock_guard lock(lock_);
            applied_ = std::max(applied_, target);
        }
        appliedChanged_.notify_all();
    }
    std::lock_guard lock(lock_);
    // No further pass will come, so outstanding requests count as served and their waiters return.
    applied_ = seen_;
    appliedChanged_.notify_all();
}

void MetadataIndex::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        // Set before the wake, so the thread finds it at the top of its next pass and leaves.
        halt_ = true;
    }
    uint64_t one = 1;
    ssize_t n = ::write(wakeFD_, &one, sizeof one);
    (void)n;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    Object::prepareToBeDeleted();
}

MetadataIndex::~MetadataIndex() {
    if (!objectDeleted()) MetadataIndex::prepareToBeDeleted();
    ::close(inotifyFD_);
    ::close(wakeFD_);
}
