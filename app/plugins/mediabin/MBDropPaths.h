#pragma once
// What a drop on a media bin carries: library or file paths, from any process. A drag names its
// paths in one of three types, taken in this order: a property-list array of file paths, a
// property-list array of library paths, and a URI list of local files (what file managers
// drag). The first type present decides; it must parse, or the drop is refused.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Pasteboard.h"

namespace mbdrop {
inline constexpr const char* kFilesType = "NSFilenamesPboardType";
inline constexpr const char* kLibraryType = "com.tallok.KXFileDragType";

// The three types, in the order of preference.
const std::vector<std::string>& acceptedTypes();
bool carriesPaths(const ui::Pasteboard& pb);
// The paths of the first accepted type present; nullopt when that type holds anything but a
// non-empty list of non-empty paths (no NUL bytes) or local file URLs; an empty list when the
// pasteboard holds none of the types.
std::optional<std::vector<std::string>> pathsOf(const ui::Pasteboard& pb);
}  // namespace mbdrop
