#pragma once
// Watches one file, or the entries of one folder, through inotify on a thread of its own and
// calls back on that thread. A file is watched through its folder, so a file that an editor
// writes through a temporary file and a rename counts as written; the callback gets Written
// when it was rewritten or replaced, Removed when it was deleted or renamed away. A folder's
// callback gets the name of each entry written, added, removed or renamed (in or out).

#include <functional>
#include <memory>
#include <string>
#include <thread>

class VidFXFileWatcher {
public:
    enum class Change { Written, Removed };

    // nullptr when the folder cannot be watched (no inotify, or no such folder).
    static std::unique_ptr<VidFXFileWatcher> watchFile(const std::string& path, std::function<void(Change)> callback);
    static std::unique_ptr<VidFXFileWatcher> watchFolder(const std::string& folder,
                                                         std::function<void(const std::string& name)> callback);
    ~VidFXFileWatcher();  // stops the thread (a callback in progress finishes first)
    VidFXFileWatcher(const VidFXFileWatcher&) = delete;
    VidFXFileWatcher& operator=(const VidFXFileWatcher&) = delete;

    const std::string& path() const { return path_; }

private:
    using Callback = std::function<void(const std::string& name, Change change)>;
    static std::unique_ptr<VidFXFileWatcher> watch(const std::string& folder, std::string path, std::string name,
                                                   Callback callback);
    VidFXFileWatcher(std::string path, std::string name, int inotifyFD, int wakeFD, Callback callback);
    void threadMain();

    const std::string path_, name_;  // name_ empty: every entry
    const int inotifyFD_, wakeFD_;
    const Callback callback_;
    std::thread thread_;
};
