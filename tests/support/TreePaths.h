#pragma once
// Folders and helper programs of the build and source trees, found from the running test
// program (test programs live one or more folders below the build tree's CMakeCache.txt).
// Compile definitions name paths relative to a tree, so no object file holds the folder of
// its clone and every clone of the repository shares the compiler cache.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace treepaths {

inline const std::filesystem::path& buildRoot() {
    static const std::filesystem::path root = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        for (std::filesystem::path d = exe.parent_path(); !d.empty(); d = d.parent_path()) {
            if (std::filesystem::exists(d / "CMakeCache.txt", ec)) return d;
            if (d == d.root_path()) break;
        }
        return exe.parent_path().parent_path();
    }();
    return root;
}

inline const std::filesystem::path& sourceRoot() {
    static const std::filesystem::path root = [] {
        std::ifstream cache(buildRoot() / "CMakeCache.txt");
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);)
            if (line.rfind(key, 0) == 0) return std::filesystem::path(line.substr(key.size()));
        return std::filesystem::path();
    }();
    return root;
}

// Stable C strings: callers put them in argv arrays and static initialisers.
inline const char* intern(const std::filesystem::path& p) {
    static std::mutex lock;
    static std::set<std::string> paths;
    std::lock_guard<std::mutex> hold(lock);
    return paths.insert(p.string()).first->c_str();
}

inline const char* build(const char* relative) { return intern(buildRoot() / relative); }
inline const char* source(const char* relative) { return intern(sourceRoot() / relative); }

}  // namespace treepaths
