#pragma once
// The kit's resource files, in the "glkit" folder of the application's resources.

#include <optional>
#include <string>

namespace glkit {
// The path of "<name>.<type>" (or "<name>" for an empty type), or "" when the file is missing.
std::string pathForResource(const std::string& name, const std::string& type);
// The file's whole text, or nothing when it is missing or unreadable.
std::optional<std::string> readResource(const std::string& name, const std::string& type);
std::optional<std::string> readTextFile(const std::string& path);
}  // namespace glkit
