#pragma once
// The curve editors' colour family ("waveformColorDict" of the stored colours): background,
// grid, curves, the inspected curve, recording, node and control-point fills and outlines, the
// current time and the label text. The step sequencer's grid reads "background", "division",
// "handleFill" and "currentTime". Views read the published dictionary at drawing time; the
// editor in the colour preferences posts "KXRedrawWaveformNotification" after each change.

#include "app/foundation/ground/ColorFamily.h"
#include "platform/ui/Color.h"

inline constexpr const char* KXRedrawWaveformNotification = "KXRedrawWaveformNotification";

namespace waveformcolors {
Value defaults();
Ref<ColorDict> dict();
Ref<ThemeColorManager> manager();
// The colour under key, or the fallback while the dictionary has none.
ui::Color color(const char* key, const ui::Color& fallback);
}  // namespace waveformcolors
