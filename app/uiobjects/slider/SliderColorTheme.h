#pragma once
// The colour theme every slider shares: {"selected", "unselected"} x {"sync", "unsync"} sets
// of colours (keyed-archive colour markers), "radius" and text attributes ({"NSColor",
// "NSFont"}). The theme is immutable once published: an edit works on a copy and publishes it
// whole, so a render thread keeps the theme it started drawing with. Every publication posts
// "KXRedrawSlidersNotification". The theme lives in a colour-family dictionary, which the
// slider colour manager edits one entry at a time (posting the notification itself).

#include <functional>
#include <memory>
#include <mutex>

#include "app/foundation/ground/ColorFamily.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kKXRedrawSlidersNotification = "KXRedrawSlidersNotification";

namespace slidercolors {

using Theme = std::shared_ptr<const Value>;

Value generateDefaultColorDict();
// The defaults merged with the saved "sliderColorDict" of the "colors" default (a keyed
// archive or a dictionary); before "colorVersion" 1 the saved "sync" sets go back to the
// defaults.
Value loadedColorDict(const UserDefaults& defaults);

// The family dictionary that holds the theme.
const Ref<ColorDict>& dict();
// The published theme (the defaults until something is published).
Theme current();
void publish(Value theme);
// Copies the theme, lets fn edit the copy and publishes it.
void edit(const std::function<void(Value& theme)>& fn);

}  // namespace slidercolors
