#include "app/effects/core/VidFXFileWatcher.h"

#include <poll.h>

#include <filesystem>
#include <map>

#include "platform/metadata/InotifyEvents.h"

std::unique_ptr<VidFXFileWatcher> VidFXFileWatcher::watchFile(const std::string& path,
                                                              std::function<void(Change)> callback) {
    if (!callback) return nullptr;
    const std::filesystem::path p(path);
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
    int fd = -1, wake = -1;
    if (!inotifyevents::openPair(fd, wake)) return nullptr;
    if (::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR) <
        0) {
        ::close(fd);
        ::close(wake);
        return nullptr;
    }
    std::unique_ptr<VidFXFileWatcher> w(
        new VidFXFileWatcher(std::move(path), std::move(name), fd, wake, std::move(callback)));
    w->thread_ = std::thread([raw = w.get()] { raw->threadMain(); });
    return w;
}

VidFXFileWatcher::VidFXFileWatcher(std::string path, std::string name, int inotifyFD, int wakeFD, Callback callback)
    : path_(std::move(path)),
      name_(std::move(name)),
      inotifyFD_(inotifyFD),
      wakeFD_(wakeFD),
      callback_(std::move(callback)) {}

VidFXFileWatcher::~VidFXFileWatcher() {
    inotifyevents::signal(wakeFD_);
    inotifyevents::joinOrDetach(thread_);
    ::close(inotifyFD_);
    ::close(wakeFD_);
}

void VidFXFileWatcher::threadMain() {
    for (;;) {
        pollfd fds[2] = {{inotifyFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        // Events that arrive together count once per entry: the last says what it is now.
        std::map<std::string, Change> changes;
        inotifyevents::readAll(inotifyFD_, [&](const inotify_event& e) {
            if (!e.len || (!name_.empty() && name_ != e.name)) return;
            if (e.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                changes[e.name] = Change::Written;
            else if (e.mask & (IN_DELETE | IN_MOVED_FROM))
                changes[e.name] = Change::Removed;
        });
        for (const auto& [entry, change] : changes) callback_(entry, change);
    }
}
