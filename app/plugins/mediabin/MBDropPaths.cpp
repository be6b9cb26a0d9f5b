/*
 * Turns a dropped pasteboard into a list of paths, by the first accepted type present. Property
 * lists go through pathList(), which refuses the whole drop on one bad entry, whereas URL lists
 * only lose their bad entries. Callers must tell nullopt (refused) from an empty list (nothing of
 * ours was dropped).
 */
#include "app/plugins/mediabin/MBDropPaths.h"

#include "platform/foundation/Log.h"

namespace mbdrop {
namespace {
std::optional<std::vector<std::string>> pathList(const ui::Pasteboard& pb, const std::string& type) {
    const std::optional<Value> plist = pb.propertyListForType(type);
    if (!plist || !plist->isArray() || plist->asArray().empty()) {
        KXLog("\t\terr: a dropped '%s' is no list of paths", type.c_str());
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const Value& v : plist->asArray()) {
        // A NUL would cut the path short wherever it is used as a C string.
        if (!v.isString() || v.asString().empty() || v.asString().find('\0') != std::string::npos) {
            KXLog("\t\terr: a dropped '%s' holds something that is no path", type.c_str());
            return std::nullopt;
        }
        paths.push_back(v.asString());
    }
    return paths;
}
}  // namespace

const std::vector<std::string>& acceptedTypes() {
    static const std::vector<std::string> types{kFilesType, kLibraryType, ui::kPasteboardTypeFileURL};
    return types;
}

bool carriesPaths(const ui::Pasteboard& pb) { return !pb.availableTypeFromArray(acceptedTypes()).empty(); }

std::optional<std::vector<std::string>> pathsOf(const ui::Pasteboard& pb) {
    const std::string type = pb.availableTypeFromArray(acceptedTypes());
    if (type.empty()) return std::vector<std::string>();
    if (type != ui::kPasteboardTypeFileURL) return pathList(pb, type);
    std::vector<std::string> paths = pb.readFilePaths();
    std::erase_if(paths, [](const std::string& p) { return p.empty() || p.find('\0') != std::string::npos; });
    // Of three URLs with one unusable, two paths remain; the drop is refused only when none does.
    if (paths.empty()) {
        KXLog("\t\terr: a dropped URL list names no local file");
        return std::nullopt;
    }
    return paths;
}
}  // namespace mbdrop
