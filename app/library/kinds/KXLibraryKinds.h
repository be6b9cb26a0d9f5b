#pragma once
// The kinds of library items in their registry order (the order decides which kind wins a
// path), and the few library services the base item reaches.

#include <vector>

#include "app/library/items/KXFile.h"

namespace librarykinds {
// Every kind, registry order. Kinds that have no class of their own yet are registered with
// their type number and kind string and make base items.
std::vector<KXFileClass> builtInClasses();
// The thumbnail cache's bytes for a path, empty when none.
Value::Data cachedThumbForPath(const std::string& path);
}  // namespace librarykinds
