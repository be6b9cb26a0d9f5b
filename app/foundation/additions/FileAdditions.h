#pragma once
// File-system queries: directory listings with full paths and file tests. Stateless; safe
// on any thread. An empty path stands for "no path".

#include <optional>
#include <string>
#include <vector>

namespace files {

// "<path>/<entry>" for each entry (the path without one trailing "/"), sorted by entry name
// case-insensitively; empty when the folder cannot be read; nullopt for an empty path.
std::optional<std::vector<std::string>> fullPathDirectoryContentsAtPath(const std::string& path);
// False when the file is hidden (its name begins with "."); true also when its state cannot
// be read, after logging; false for an empty path.
bool fileVisibleAtPath(const std::string& path);
bool doesPathExist(const std::string& path);
bool isPathADirectory(const std::string& path);
// True when a directory exists at the path and this process has write access to it.
bool isPathAWritableDirectory(const std::string& path);
// The type identifiers of the path's extension: the declared one first, then what it conforms
// to, step by step; nullopt for an empty path or an extension that no type declares.
std::optional<std::vector<std::string>> typeTreeForFile(const std::string& path);

}  // namespace files
