/*
 * Turns a bare file name into a full path by listing folders on disk. Nothing is cached, so a file
 * added while the program runs can be found by the next lookup. The three lookups by name differ
 * only in the folders they hand to findIn. The user folder is asked for anew on each call, and
 * without it the folders below it are left out.
 */
#include "app/effects/qc/QCUtils.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UTF8.h"

namespace {
namespace fs = std::filesystem;

// findIn joins folder and entry without a separator, so a folder must end in "/": "/a" becomes
// "/a/", and "/a/" stays as it is. The empty test comes first because back() on an empty string is
// undefined.
std::string asFolder(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::optional<std::string> userSubfolder(const char* name) {
    const std::optional<std::string> user = QCUtils::userFolder();
    if (!user || user->empty()) return std::nullopt;
    return asFolder(*user) + name + "/";
}

// A folder that is missing or unreadable gives an empty list instead of an exception, since both
// the constructor and increment report through ec. An error midway ends the loop and keeps the
// names read so far. The order is whatever the file system yields.
std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

// Folder order decides between duplicates: a name present in both the home and the system folder
// resolves to the home one, which qcFXFolders lists first.
std::optional<std::string> findIn(const std::vector<std::string>& folders, const std::string& name) {
    if (name.empty()) return std::nullopt;
    for (const std::string& folder : folders)
        for (const std::string& entry : entryNames(folder))
            if (entry == name) return folder + entry;
    return std::nullopt;
}

std::vector<std::string> listOf(const std::optional<std::string>& folder) {
    return folder ? std::vector<std::string>{*folder} : std::vector<std::string>{};
}
}  // namespace

Hook<std::optional<std::string>()> QCUtils::userFolder{"QCUtils::userFolder"};

std::vector<std::string> QCUtils::qcFXFolders() {
    std::vector<std::string> folders{asFolder(paths::expandTilde("~/Library/Compositions")), "/Library/Compositions/",
                                     "/System/Library/Compositions/"};
    if (std::optional<std::string> own = userSubfolder("qcFX")) folders.push_back(*own);
    return folders;
}

std::optional<std::string> QCUtils::qcPluginFolder() { return userSubfolder("plugins"); }
std::optional<std::string> QCUtils::qcCompModeFolder() { return userSubfolder("qcCompModes"); }

std::optional<std::string> QCUtils::pathForQCFXNamed(const std::string& name) { return findIn(qcFXFolders(), name); }

std::optional<std::string> QCUtils::pathForQCPluginNamed(const std::string& name) {
    return findIn(listOf(qcPluginFolder()), name);
}

std::optional<std::string> QCUtils::pathForQCCompModeNamed(const std::string& name) {
    return findIn(listOf(qcCompModeFolder()), name);
}

std::optional<std::string> QCUtils::defaultQCCompModePath() {
    const std::optional<std::string> folder = qcCompModeFolder();
    if (!folder) return std::nullopt;
    std::vector<std::string> names = entryNames(*folder);
    // Directory order is unspecified, so the sort is what gives the index below a meaning: "c",
    // "A", "b" becomes "A", "b", "c" and the answer is "b".
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return utf8::foldedLess(a, b); });
    if (names.size() < 2) return std::nullopt;
    return names[1];
}

std::optional<std::string> QCUtils::categoryForQCFXAtPath(const std::string& path) {
    std::error_code ec;
    // With ec a path that cannot be examined counts as not a regular file and does not throw.
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    const std::optional<Value> file = plist::readFile(path);
    if (!file || !file->isDictionary()) return std::nullopt;
    const Value& category = (*file)["category"];
    return category.isString() ? std::optional<std::string>(category.asString()) : std::nullopt;
}

bool QCUtils::isValidQCFXAtPath(const std::string&) {
    KXLog("%s ERR- EMPTY METHOD", "+[QCUtils isValidQCFXAtPath:]");
    return false;
}

bool QCUtils::isValidQCCompModeAtPath(const std::string&) {
    KXLog("%s ERR- EMPTY METHOD", "+[QCUtils isValidQCCompModeAtPath:]");
    return false;
}
