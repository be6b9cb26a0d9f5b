#pragma once
// Where things live on Linux. Every folder can be moved with an environment variable;
// JEXO_HOME moves them all under one folder (the tests use it, so they never touch the real
// home folder):
//   userFolder      $XDG_DATA_HOME/JEXO        (JEXO_HOME/data/JEXO)
//   systemFolders   /usr/share/JEXO, <prefix>/share/JEXO   (JEXO_HOME/system/JEXO)
//   configFolder    $XDG_CONFIG_HOME/JEXO5     (JEXO_HOME/config/JEXO5)  user defaults
//   cacheFolder     $XDG_CACHE_HOME/JEXO5      (JEXO_HOME/cache/JEXO5)
//   stateFolder     $XDG_STATE_HOME/JEXO5      (JEXO_HOME/state/JEXO5)   logs, crash records
//   moviesFolder    the XDG videos folder      (JEXO_HOME/Movies)
//   resourcesFolder <exe dir>/../share/jexo5   (JEXO_RESOURCES overrides)
//   frameworksFolder <exe dir>/../lib/jexo5    (JEXO_FRAMEWORKS overrides)
//   temporaryFolder $TMPDIR or /tmp            (JEXO_HOME/tmp, created on demand)
//   homeFolder      $HOME                      (JEXO_HOME)
// XDG variables holding relative paths are ignored. Nothing is cached but the executable
// path, so a changed environment applies at once. Only temporaryFolder creates its folder.

#include <string>
#include <vector>

namespace paths {
std::string homeFolder();
std::string userFolder();
std::vector<std::string> systemFolders();
std::string configFolder();
std::string cacheFolder();
std::string stateFolder();
std::string moviesFolder();
std::string resourcesFolder();
std::string frameworksFolder();
std::string executablePath();
std::string executableName();  // "JEXO5" for the application, the test binary's name in tests
std::string temporaryFolder();

// Creates the folder and its parents (mode 0755); answers whether it exists afterwards.
bool ensureFolder(const std::string& path);
// "~" or "~/..." with the home folder put in; any other path unchanged.
std::string expandTilde(const std::string& path);
// A path inside the home folder with the home folder written "~"; any other path unchanged.
std::string abbreviateWithTilde(const std::string& path);
// True while running under the test suite (JEXO_UNDER_TEST set).
bool underTest();
}  // namespace paths
