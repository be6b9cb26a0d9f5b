#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/RegularFile.h"

namespace paths {
namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// JEXO_HOME, or "" when it is not set.
std::string jexoHome() {
    std::string home = env("JEXO_HOME");
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback
// below the home folder (relative values are ignored, as the base-directory rules say).
std::string xdgFolder(const char* variable, const char* fallback) {
    std::string v = env(variable);
    if (!v.empty() && v[0] == '/') return v;
    return homeFolder() + "/" + fallback;
}

std::string parentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string executableFolder() { return parentFolder(executablePath()); }

// XDG_VIDEOS_DIR from user-dirs.dirs: a line XDG_VIDEOS_DIR="$HOME/Videos" (the value
// is either absolute or starts with $HOME/).
std::string userVideosFolder() {
    std::istringstream in(
        regularfile::readStart(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", 1 << 16).value_or(""));
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = homeFolder() + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return homeFolder() + "/Videos";
}
}  // namespace

std::string homeFolder() {
    std::string jh = jexoHome();
    if (!jh.empty()) return jh;
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string userFolder() {
    std::string jh = jexoHome();
    return (jh.empty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : jh + "/data") + "/JEXO";
}

std::vector<std::string> systemFolders() {
    std::string jh = jexoHome();
    if (!jh.empty()) return {jh + "/system/JEXO"};
    std::vector<std::string> out{"/usr/share/JEXO"};
    std::string prefixed = parentFolder(executableFolder()) + "/share/JEXO";
    if (prefixed != out.front()) out.push_back(prefixed);
    return out;
}

std::string configFolder() {
    std::string jh = jexoHome();
    return (jh.empty() ? xdgFolder("XDG_CONFIG_HOME", ".config") : jh + "/config") + "/JEXO5";
}

std::string cacheFolder() {
    std::string jh = jexoHome();
    return (jh.empty() ? xdgFolder("XDG_CACHE_HOME", ".cache") : jh + "/cache") + "/JEXO5";
}

std::string stateFolder() {
    std::string jh = jexoHome();
    return (jh.empty() ? xdgFolder("XDG_STATE_HOME", ".local/state") : jh + "/state") + "/JEXO5";
}

std::string moviesFolder() {
    std::string jh = jexoHome();
    return jh.empty() ? userVideosFolder() : jh + "/Movies";
}

std::string resourcesFolder() {
    std::string v = env("JEXO_RESOURCES");
    return v.empty() ? parentFolder(executableFolder()) + "/share/jexo5" : v;
}

std::string frameworksFolder() {
    std::string v = env("JEXO_FRAMEWORKS");
    return v.empty() ? parentFolder(executableFolder()) + "/lib/jexo5" : v;
}

std::string executablePath() {
    static const std::string path = [] {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

std::string executableName() {
    std::string path = executablePath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryFolder() {
    std::string jh = jexoHome();
    if (!jh.empty()) {
        std::string folder = jh + "/tmp";
        ensureFolder(folder);
        return folder;
    }
    std::string tmp = env("TMPDIR");
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    return !tmp.empty() && tmp[0] == '/' ? tmp : "/tmp";
}

std::string expandTilde(const std::string& path) {
    if (path == "~" || path.rfind("~/", 0) == 0) return homeFolder() + path.substr(1);
    return path;
}

std::string abbreviateWithTilde(const std::string& path) {
    const std::string home = homeFolder();
    if (home.empty() || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() == home.size() || path[home.size()] == '/') return "~" + path.substr(home.size());
    return path;
}

bool ensureFolder(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentFolder(path);
    if (parent != path && parent != "." && !ensureFolder(parent)) return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool underTest() {
    const char* v = std::getenv("JEXO_UNDER_TEST");
    return v && *v;
}
}  // namespace paths
