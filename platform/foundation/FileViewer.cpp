/*
 * Filters the given paths, then passes them to the installed hook or to a detached thread that
 * runs external commands. That thread first asks the file manager over D-Bus to show all the files
 * in one call. If the command fails, it opens each distinct parent folder instead.
 */
#include "platform/foundation/FileViewer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/foundation/Log.h"

extern char** environ;

Hook<void(const std::vector<std::string>&)> fileviewer::revealing("fileviewer::revealing");

namespace fileviewer {
namespace {
// Starts the command and reaps it on a thread of its own; its exit status, or -1 when it did
// not start.
int run(std::vector<std::string> args) {
    // These pointers lead into the strings of args, which is taken by value and so outlives the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and counts as a failure too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

std::string fileURLForPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        // The byte is unsigned because isalnum is undefined for negative values other than EOF. A
        // space, 0x20, becomes %20.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool revealPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> shown;
    for (const std::string& p : paths) {
        std::error_code ec;
        // With an error_code, exists() does not throw; a path that cannot be checked is skipped
        // like a missing one.
        if (p.empty() || p[0] != '/' || !std::filesystem::exists(p, ec)) {
            KXLog("err: %s, no such file to reveal: %s", __func__, p.c_str());
            continue;
        }
        if (std::find(shown.begin(), shown.end(), p) == shown.end()) shown.push_back(p);
    }
    if (shown.empty()) return false;
    if (revealing.installed()) {
        revealing(shown);
        return true;
    }
    // The list is captured by copy, since the thread may outlive this call; run() blocks until its
    // command ends.
    std::thread([shown] {
        std::string urls = "array:string:";
        for (size_t i = 0; i < shown.size(); ++i) urls += (i ? "," : "") + fileURLForPath(shown[i]);
        // A comma inside a URL is encoded, so the list splits where it should.
        if (run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                 "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", urls, "string:"}) == 0)
            return;
        // /a/x and /a/y share the parent /a, which is opened once.
        std::vector<std::string> folders;
        for (const std::string& p : shown) {
            const std::string folder = std::filesystem::path(p).parent_path().string();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        for (const std::string& folder : folders)
            if (run({"xdg-open", fileURLForPath(folder)}) != 0)
                KXLog("err: revealPaths, no file manager could show %s", folder.c_str());
    }).detach();
    // True means only that the work was started; later failures are just logged.
    return true;
}
}  // namespace fileviewer
