#pragma once
// Finding a grid's view inside the element box that shows it.

#include "app/elements/base/ElementBoxView.h"
#include "app/uiviews/groups/CellGroupView.h"

namespace gridtest {
inline Ref<CellGroupView> cellsOf(const Ref<ui::View>& box) {
    auto e = std::dynamic_pointer_cast<ElementBoxView>(box);
    if (!e) return nullptr;
    for (const auto& v : e->contentView()->subviews())
        if (auto c = std::dynamic_pointer_cast<CellGroupView>(v)) return c;
    return nullptr;
}
}  // namespace gridtest
