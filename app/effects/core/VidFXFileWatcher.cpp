/*
 * Reports changes to files by name through one inotify instance read by one detached thread. Each
 * watcher is an entry under its folder's watch descriptor; the thread reads a batch of events,
 * reduces it to one change per name and runs the matching callbacks. Of the two locks, `lock`
 * guards the entries and is free during callbacks, while `delivering` is held. The thread takes
 * `delivering` before `lock`, and a destructor lets go of `lock` before it takes `delivering`, so
 * the two cannot block each other in a circle.
 */
#include "app/effects/core/VidFXFileWatcher.h"

#include <poll.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/metadata/InotifyEvents.h"

namespace {
// The process's inotify instance, its thread and the watchers by folder watch. Never destroyed:
// the thread may still wait in poll() while the process exits.
struct Hub {
    struct Entry {
        uint64_t id;
        std::string name;
        std::shared_ptr<VidFXFileWatcher::Callback> callback;
    };
    int fd = -1, wake = -1;
    std::mutex lock;                  // entries
    std::recursive_mutex delivering;  // held while callbacks run
    std::thread::id thread;
    std::map<int, std::vector<Entry>> entries;  // by watch descriptor
    uint64_t nextID = 1;

    static Hub* shared() {
        static Hub* hub = [] {
            auto* h = new Hub;
            // The static is initialised once, so a failed start is not tried again and later calls
            // give nullptr too.
            if (!inotifyevents::openPair(h->fd, h->wake)) return h;
            std::thread t([h] { h->run(); });
            // Set before shared() first returns, so it is known before there is a watcher whose
            // destructor compares it.
            h->thread = t.get_id();
            t.detach();
            return h;
        }();
        return hub->fd >= 0 ? hub : nullptr;
    }

    void run() {
        for (;;) {
            pollfd fds[1] = {{fd, POLLIN, 0}};
            if (::poll(fds, 1, -1) < 0) continue;
            // Events that arrive together count once per entry: the last says what it is now.
            std::map<std::pair<int, std::string>, VidFXFileWatcher::Change> changes;
            inotifyevents::readAll(fd, [&](const inotify_event& e) {
                if (e.mask & IN_IGNORED) {
                    // The folder went: its descriptor may come back for another folder.
                    std::lock_guard guard(lock);
                    entries.erase(e.wd);
                    return;
                }
                // An event without a name concerns the folder itself, not an entry in it.
                if (!e.len) return;
                // Saving through a temporary file and a rename gives Removed for the temporary
                // name and Written for the final one; a delete followed by a rewrite of the same
                // name in one batch leaves only Written.
                if (e.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    changes[{e.wd, e.name}] = VidFXFileWatcher::Change::Written;
                else if (e.mask & (IN_DELETE | IN_MOVED_FROM))
                    changes[{e.wd, e.name}] = VidFXFileWatcher::Change::Removed;
            });
            std::lock_guard deliver(delivering);
            for (const auto& [where, change] : changes) {
                std::vector<std::shared_ptr<VidFXFileWatcher::Callback>> targets;
                {
                    // Looked up anew for each change, so a watcher gone since the last one is not
                    // called. The callbacks are copied out as shared pointers and outlive their
                    // entries.
                    std::lock_guard guard(lock);
                    const auto it = entries.find(where.first);
                    if (it == entries.end()) continue;
                    for (const Entry& entry : it->second)
                        if (entry.name.empty() || entry.name == where.second) targets.push_back(entry.callback);
                }
                for (const auto& callback : targets) (*callback)(where.second, change);
            }
        }
    }
};
}  // namespace

std::unique_ptr<VidFXFileWatcher> VidFXFileWatcher::watchFile(const std::string& path,
                                                              std::function<void(Change)> callback) {
    if (!callback) return nullptr;
    const std::filesystem::path p(path);
    // "/fx/glow.fs" watches the folder "/fx" for "glow.fs"; a bare "glow.fs" watches ".".
    return watch(p.has_parent_path() ? p.parent_path().string() : ".", path, p.filename().string(),
                 [callback = std::move(callback)](const std::string&, Change change) { callback(change); });
}

std::unique_ptr<VidFXFileWatcher> VidFXFileWatcher::watchFolder(const std::string& folder,
                                                                std::function<void(const std::string&)> callback) {
    if (!callback) return nullptr;
    return watch(folder, folder, "",
                 [callback = std::move(callback)](const std::string& name, Change) { callback(name); });
}

std::unique_ptr<VidFXFileWatcher> VidFXFileWatcher::watch(const std::string& folder, std::string path, std::string name,
                                                          Callback callback) {
    Hub* hub = Hub::shared();
    if (!hub) return nullptr;
    // Held from adding the watch to storing the entry, so a destructor cannot remove the shared
    // descriptor in between.
    std::lock_guard guard(hub->lock);
    // The same folder gives the same descriptor: its watchers share it.
    const int wd = ::inotify_add_watch(hub->fd, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
    if (wd < 0) return nullptr;
    const uint64_t id = hub->nextID++;
    hub->entries[wd].push_back({id, name, std::make_shared<Callback>(std::move(callback))});
    return std::unique_ptr<VidFXFileWatcher>(new VidFXFileWatcher(std::move(path), std::move(name), wd, id));
}

VidFXFileWatcher::~VidFXFileWatcher() {
    Hub* hub = Hub::shared();
    if (!hub) return;
    {
        std::lock_guard guard(hub->lock);
        auto it = hub->entries.find(watch_);
        // The list may already be gone with its folder. The id tells apart watchers of the same
        // file.
        if (it != hub->entries.end()) {
            std::erase_if(it->second, [&](const Hub::Entry& e) { return e.id == id_; });
            // The kernel watch goes with its last watcher, since the others of the folder still
            // depend on it.
            if (it->second.empty()) {
                ::inotify_rm_watch(hub->fd, watch_);
                hub->entries.erase(it);
            }
        }
    }
    // Waits for a delivery in progress (a callback may hold what this watcher's owner frees).
    if (std::this_thread::get_id() != hub->thread) std::lock_guard deliver(hub->delivering);
}
