/*
 * Turns a map of image strips into a shared lookup, dropping entries without an image first, so a
 * dictionary made here holds at least one strip.
 */
#include "app/uiobjects/button/ButtonImageTileDict.h"

Ref<ButtonImageTileDict> ButtonImageTileDict::make(Entries entries) {
    std::erase_if(entries, [](const auto& entry) { return !entry.second; });
    if (entries.empty()) return nullptr;
    return makeObject<ButtonImageTileDict>(std::move(entries));
}

Ref<ui::Image> ButtonImageTileDict::image(const std::string& selection, const std::string& sync) const {
    auto it = entries_.find({selection, sync});
    return it == entries_.end() ? nullptr : it->second;
}
