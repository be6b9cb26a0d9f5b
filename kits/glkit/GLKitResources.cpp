/*
 * Finds the kit's files in one resource folder and reads them as text. A refused or missing name
 * becomes an empty path, which the reader turns into no value, so readResource needs no check
 * between the two.
 */
#include "kits/glkit/GLKitResources.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"

namespace glkit {
namespace {
// Shaders and their includes; far more is no text this kit reads.
constexpr size_t kMaxTextFileBytes = size_t(64) << 20;
}  // namespace

std::string pathForResource(const std::string& name, const std::string& type) {
    // "Addition" with "fs" gives glkit/Addition.fs; a slash in either part is refused.
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos) return "";
    std::string path = paths::resourcesFolder() + "/glkit/" + name;
    if (!type.empty()) path += "." + type;
    struct stat st {};
    // A folder of that name counts as missing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return path;
}

std::optional<std::string> readTextFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return regularfile::read(path, kMaxTextFileBytes);
}

std::optional<std::string> readResource(const std::string& name, const std::string& type) {
    return readTextFile(pathForResource(name, type));
}

}  // namespace glkit
