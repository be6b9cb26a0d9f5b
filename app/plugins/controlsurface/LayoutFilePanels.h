#pragma once
// What the layout imports and exports of "Control Surface Options" share: where their file
// panels start and the refusal to show one over a full-screen output. Main thread.

#include <algorithm>
#include <string>

#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace layoutpanels {
inline std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, std::max<size_t>(slash, 1));
}

// The last file's folder, else the last folder, else the Desktop.
inline std::string startFolder(const char* fileKey, const char* folderKey) {
    UserDefaults& d = UserDefaults::standard();
    if (std::string file = d.stringForKey(fileKey); !file.empty()) return folderOf(file);
    if (std::string folder = d.stringForKey(folderKey); !folder.empty()) return folder;
    return paths::homeFolder() + "/Desktop";
}

// Whether a full-screen output would hide the panel (logged with the method's name).
inline bool fullscreenHidesPanel(const char* method) {
    if (!RenderContext::willFullscreenHideAModal()) return false;
    KXLog("\t\terr: canvas is fullscreen, can't display \"open file\" panel, %s", method);
    return true;
}
}  // namespace layoutpanels
