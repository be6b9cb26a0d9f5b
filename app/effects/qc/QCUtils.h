#pragma once
// Finds composition files by file name in the folders where the system keeps them, and reads a
// composition's category. Class methods only.
//
// Folders, in search order:
//   effects            ~/Library/Compositions/, /Library/Compositions/, /System/Library/Compositions/,
//                      then qcFX/ of the user folder
//   plug-ins           plugins/ of the user folder
//   composition modes  qcCompModes/ of the user folder
// A folder is listed, not searched below; a name matches an entry's last path component exactly.
// Without a known user folder only the three system folders are searched.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Hook.h"

class QCUtils {
public:
    // The application's user folder ("UserPath"); the shell installs it.
    static Hook<std::optional<std::string>()> userFolder;

    static std::optional<std::string> pathForQCFXNamed(const std::string& name);
    static std::optional<std::string> pathForQCPluginNamed(const std::string& name);
    static std::optional<std::string> pathForQCCompModeNamed(const std::string& name);
    // The second entry name of the composition-mode folder sorted by name ignoring case (a bare
    // name); nullopt with fewer than two entries.
    static std::optional<std::string> defaultQCCompModePath();
    // The file's "category" when it is a property-list dictionary with one.
    static std::optional<std::string> categoryForQCFXAtPath(const std::string& path);
    // Not implemented: log and answer false.
    static bool isValidQCFXAtPath(const std::string& path);
    static bool isValidQCCompModeAtPath(const std::string& path);

    // The folders of each lookup, each ending in "/".
    static std::vector<std::string> qcFXFolders();
    static std::optional<std::string> qcPluginFolder();
    static std::optional<std::string> qcCompModeFolder();
};
