#pragma once
// The question the bin asks before it removes library items: "Warning!", the one item's name or
// the number of items ("pages", "files"), "Yes" and "Cancel". True for "Yes".

#include <cstdio>
#include <string>
#include <vector>

#include "app/library/items/KXFile.h"
#include "platform/basics/KXAlertPanel.h"

inline bool confirmRemoval(const std::vector<Ref<KXFile>>& items, const char* plural) {
    char message[512];
    if (items.size() == 1)
        std::snprintf(message, sizeof message, "Are you sure you want to remove %s?", items[0]->fileName().c_str());
    else
        std::snprintf(message, sizeof message, "Are you sure you want to remove %zu %s?", items.size(), plural);
    return KXRunAlertPanel("Warning!", message, "Yes", "Cancel") == kAlertDefaultReturn;
}
