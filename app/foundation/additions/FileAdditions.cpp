/*
 * Answers questions about paths by asking the file system on each call; nothing is cached, so an
 * answer can be out of date as soon as the file changes. Failures become plain return values. The
 * existence and directory tests follow symbolic links, while the visibility test looks at the link
 * itself.
 */
#include "app/foundation/additions/FileAdditions.h"

#include "platform/metadata/UTTypes.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/Log.h"

namespace files {

std::optional<std::vector<std::string>> fullPathDirectoryContentsAtPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // Names that differ only in case compare as equal, and their order among themselves is not
    // fixed.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    std::string base = path;
    // The root "/" becomes an empty base, so its entries read "/etc" and not "//etc".
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& name : names) out.push_back(base + "/" + name);
    return out;
}

bool fileVisibleAtPath(const std::string& path) {
    if (path.empty()) return false;
    // With lstat a link whose target is gone still counts as readable here and is judged by its
    // own name.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        KXLog("\t\terr: couldn't get property for path %s in %s.  err is %s", path.c_str(),
              "-[NSFileManager(NSFileManagerAdditions) fileVisibleAtPath:]", std::strerror(errno));
        return true;
    }
    // Trailing slashes go first, so "/a/.b/" is judged by ".b". The root ends up as an empty name
    // and counts as visible.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return name.empty() || name[0] != '.' || name == "." || name == "..";
}

bool doesPathExist(const std::string& path) {
    // A link whose target is missing does not exist by this test, because stat follows it.
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool isPathADirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPathAWritableDirectory(const std::string& path) {
    return isPathADirectory(path) && access(path.c_str(), W_OK) == 0;
}

std::optional<std::vector<std::string>> typeTreeForFile(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Cutting the folders off
    // first keeps a dot in a folder name from passing as an extension; "a.tar.gz" gives "gz".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (path.empty() || dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
    std::optional<std::string> type = uttypes::declaredTypeForExtension(name.substr(dot + 1));
    if (!type) return std::nullopt;
    return uttypes::typeTree(*type);
}

}  // namespace files
