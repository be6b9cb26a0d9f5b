#pragma once
// Whether a layer controller's snapshot restores its content. The snapshot carries its tab's
// keys beside the controller's own once the tab was made; the tab writes "RestContent" only
// when it is YES, so with any of its keys present a missing "RestContent" means NO. A snapshot
// without any of them comes from a layer whose tabs were never made, and restores everything.

#include "platform/foundation/Value.h"

namespace panelrestore {
inline bool restoresContent(const Value& snap) {
    if (snap.has("RestContent")) return snap["RestContent"].toBool(false);
    for (const char* key : {"RestWin", "wind", "tbIndx", "tbSlctd", "tabSnap", "lastWinFrame"})
        if (snap.has(key)) return false;
    return true;
}
}  // namespace panelrestore
