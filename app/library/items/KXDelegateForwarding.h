#pragma once
// Passing a child's news on to a directory's own delegates (held weakly; gone ones skipped).

#include "app/library/items/KXFile.h"

namespace kxdelegates {
template <class Fn>
void forEach(const KXFile& file, Fn fn) {
    for (auto& o : file.delegateObjects())
        if (auto d = std::dynamic_pointer_cast<KXFileDelegateProtocol>(o)) fn(*d);
}
}  // namespace kxdelegates
