#pragma once
// The looper colours: "waveColor" (the value curve of the editor and the previews),
// "timeColor" (the play position) and "warpColor" (warp points), kept in the colour family
// "dlColorDict" and edited by its manager in the colour preferences. The family publishes
// immutable copies, so the draw thread reads a whole dictionary while an edit goes on; the
// views read the colours at every draw and keep no image of them.

#include "app/foundation/ground/ColorFamily.h"

inline constexpr const char* KXRedrawDRNotification = "KXRedrawDRNotification";

namespace dlcolors {
Value defaults();
Ref<ColorDict> colorDict();
Ref<ThemeColorManager> colorManager();
// The colour at a key of the current dictionary (its default when the entry is unusable).
ui::Color color(const char* key);
}  // namespace dlcolors
