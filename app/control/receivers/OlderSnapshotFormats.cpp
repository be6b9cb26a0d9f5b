#include "app/control/receivers/OlderSnapshotFormats.h"

#include <regex>

namespace oldformats {
std::optional<std::string> pathFromSyncArray(const Value& sync) {
    if (sync.size() == 2 && sync.at(0).toString() == "MIDI") {
        static const std::regex pattern(R"(([a-zA-Z]+) \[([0-9]+)] ch\. ([0-9]+))");
        std::string entry = sync.at(1).toString();
        std::smatch m;
        if (!std::regex_search(entry, m, pattern) || m.size() < 4) return std::nullopt;
        return "/MIDI/ch. " + m[3].str() + "/" + m[1].str() + " [" + m[2].str() + "]";
    }
    std::string path;
    for (const auto& part : sync.asArray()) path += "/" + part.toString();
    return path.empty() ? std::string("/") : path;
}
}  // namespace oldformats
