#pragma once
// The shared button colour dictionary: the button controls, their models and the themed views
// that draw like them (tab view borders, text fields) read it. "selected"/"unselected", then
// "sync"/"unsync", then the look's colours, "radius" and "strokeWidth".

#include "app/foundation/ground/ColorFamily.h"

inline constexpr const char* kRedrawButtonsNotification = "KXRedrawButtonsNotification";

namespace buttontheme {
// The process's dictionary, made from defaultColors() on first use.
Ref<ColorDict> colorDict();
Value defaultColors();
}  // namespace buttontheme
