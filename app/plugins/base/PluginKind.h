#pragma once
// What a plug-in class registers as a kind of "KXPlugin", in its own source file: the entries
// of the new-plug-in menu that make it, each a type name at its place in the menu (lower rank
// first). A kind that stored snapshots name but the menu does not has no entries.
//   JEXO_REGISTER_KIND(ClockPlugin, "KXPlugin", [] { return ClockPlugin::make(); },
//                      (ClassRegistry::Kind{std::nullopt, 0, PluginKind{{{0, "Clock"}}}}))

#include <cstdint>
#include <string>
#include <vector>

struct PluginKind {
    struct MenuEntry {
        int32_t rank = 0;
        std::string typeName;
    };
    std::vector<MenuEntry> menuEntries;
};
