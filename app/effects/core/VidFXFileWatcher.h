#pragma once
// Watches one file, or the entries of one folder, through inotify and calls back on the
// watchers' thread. A file is watched through its folder, so a file that an editor writes
// through a temporary file and a rename counts as written; the callback gets Written when it
// was rewritten or replaced, Removed when it was deleted or renamed away. A folder's callback
// gets the name of each entry written, added, removed or renamed (in or out).
//
// Every watcher of the process shares one inotify instance and one thread (instances are few
// per user, and every shader of a project watches its file).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VidFXFileWatcher {
public:
    enum class Change { Written, Removed };

    // nullptr when the folder cannot be watched (no inotify, or no such folder).
    static std::unique_ptr<VidFXFileWatcher> watchFile(const std::string& path, std::function<void(Change)> callback);
    static std::unique_ptr<VidFXFileWatcher> watchFolder(const std::string& folder,
                                                         std::function<void(const std::string& name)> callback);
    // After it returns no callback of this watcher runs or is running (unless it is called from
    // that callback itself).
    ~VidFXFileWatcher();
    VidFXFileWatcher(const VidFXFileWatcher&) = delete;
    VidFXFileWatcher& operator=(const VidFXFileWatcher&) = delete;

    const std::string& path() const { return path_; }
    using Callback = std::function<void(const std::string& name, Change change)>;

private:
    static std::unique_ptr<VidFXFileWatcher> watch(const std::string& folder, std::string path, std::string name,
                                                   Callback callback);
    VidFXFileWatcher(std::string path, std::string name, int watch, uint64_t id)
        : path_(std::move(path)), name_(std::move(name)), watch_(watch), id_(id) {}

    const std::string path_, name_;  // name_ empty: every entry
    const int watch_;
    const uint64_t id_;
};
