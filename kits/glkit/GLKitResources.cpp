#include "kits/glkit/GLKitResources.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Paths.h"

namespace glkit {

std::string pathForResource(const std::string& name, const std::string& type) {
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos) return "";
    std::string path = paths::resourcesFolder() + "/glkit/" + name;
    if (!type.empty()) path += "." + type;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return path;
}

std::optional<std::string> readTextFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::string> readResource(const std::string& name, const std::string& type) {
    return readTextFile(pathForResource(name, type));
}

}  // namespace glkit
