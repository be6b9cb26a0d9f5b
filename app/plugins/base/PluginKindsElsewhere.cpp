// The plug-in kinds this build may have no class for: the types of the new-plug-in menu that
// other builds make. They register
// without a factory, so the menu, its type names and the kinds a snapshot may hold stay as
// they are, while creating one gives nullptr. A class that is built registers itself in its
// own source file, and that registration wins in either order of the two.

#include "app/plugins/base/PluginKind.h"
#include "platform/foundation/ClassRegistry.h"

namespace {
struct Elsewhere {
    const char* className;
    std::vector<PluginKind::MenuEntry> menuEntries;
};

const bool registeredElsewhere = [] {
    const Elsewhere kinds[] = {
        {"WiiMote", {{40, "Wiimote"}}},
        {"DMXFixturesPlugin", {{140, "DMX Fixtures"}}},
        {"VideoToDMX", {{150, "Video To DMX"}}},
        {"HIDInputPlugin", {{200, "HID Input"}}},
        {"OSCQueryClient", {{230, "OSCQuery Client"}}},
    };
    auto& registry = ClassRegistry::shared();
    for (const Elsewhere& kind : kinds) {
        if (registry.hasClass(kind.className)) continue;
        const int32_t rank = kind.menuEntries.empty() ? 1000 : kind.menuEntries.front().rank;
        registry.registerClass(kind.className, "KXPlugin", nullptr,
                               ClassRegistry::Kind{std::nullopt, rank, PluginKind{kind.menuEntries}});
    }
    return true;
}();
}  // namespace
