#pragma once
// Helpers of the asset library tests.

#include <string>

#include "app/foundation/menus/KXMenuRep.h"

namespace assettest {
// A menu as text: "title" for a leaf, "title[a,b]" for a submenu, "---" for a separator.
inline std::string layout(const Ref<KXMenuRep>& menu) {
    std::string out;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy()) {
        if (!out.empty()) out += " ";
        if (item->isSeparatorItem()) {
            out += "---";
            continue;
        }
        out += item->title().value_or("(null)");
        if (Ref<KXMenuRep> sub = item->submenu()) {
            std::string inner;
            for (const auto& member : sub->itemArray()->lockCreateArrayCopy())
                inner += (inner.empty() ? "" : ",") + member->title().value_or("(null)");
            out += "[" + inner + "]";
        }
    }
    return out;
}
}  // namespace assettest
