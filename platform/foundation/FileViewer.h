#pragma once
// Shows files in the desktop's file manager, selected in their folders: the file manager's
// "ShowItems" call on the session bus (dbus-send), and when that fails, each file's folder
// opened with xdg-open. Commands are started directly (no shell), with the paths as file URLs.
// Only absolute paths of existing files are shown. Any thread; returns without waiting.

#include <string>
#include <vector>

#include "platform/foundation/Hook.h"

namespace fileviewer {
// Tests only: installed, it receives the paths in place of the file manager.
extern Hook<void(const std::vector<std::string>& paths)> revealing;

// The paths that were handed on (absolute, existing, at most once each); false when none was.
bool revealPaths(const std::vector<std::string>& paths);
// "file://" and the path, with every byte outside the unreserved set and "/" percent-encoded.
std::string fileURLForPath(const std::string& path);
}  // namespace fileviewer
