#pragma once
// What every load into a control surface keeps, whatever it read: at most the cap of items, each
// under a clean key (of a known kind when asked), every grid within its cell bounds, and all the
// items' cells within the whole layout's budget.
#include <cstdlib>

#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"

inline void checkSurfaceItems(const ControlSurfaceView& canvas, bool knownKinds) {
    const std::vector<std::string> keys = canvas.keys();
    if (keys.size() > ControlSurfaceView::kMaxItems) std::abort();
    for (const std::string& key : keys) {
        if (key.empty() || ControlSurfaceView::cleanKey(key) != key) std::abort();
        if (knownKinds && canvas.kindNameForKey(key).empty()) std::abort();
        if (canvas.normalizedValArrayForKey(key).size() > size_t(ControlSurfaceLayoutFile::kMaxGridCells)) std::abort();
    }
    if (canvas.cellCount() > ControlSurfaceLayoutFile::kMaxCells) std::abort();
}
