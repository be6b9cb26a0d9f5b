#pragma once
// The small single-colour glyphs the themed controls tint at run time, drawn once on first use
// (black on transparent): "PlusButton", "MinusButton", "DisclosureTriangle", "MagnifyingGlass",
// "OutlineViewDisclosureButton_Right", "OutlineViewDisclosureButton_Down" and the template
// images "GoLeftTemplate", "GoRightTemplate", "ActionTemplate", "StopProgressTemplate" (a cross)
// and "FollowLinkFreestandingTemplate".
// Any thread.

#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"

namespace controlart {
// The glyph with that name, or nullptr for an unknown name. Shared: callers copy before editing.
Ref<ui::Image> imageNamed(const std::string& name);
// A frame of the given width drawn inside the rectangle in the fill colour.
void frameRect(gfx::Context& ctx, const gfx::Rect& rect, double width = 1);
}  // namespace controlart
