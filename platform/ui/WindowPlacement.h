#pragma once
// Where windows go on a screen: the free part of a screen's visible frame that other windows
// leave, and a frame moved into it. Frames are window content areas (unflipped global
// coordinates); the window system's title bar sits above each, so every rule here keeps
// kTitleBarRoom free above a frame.

#include <vector>

#include "platform/foundation/Geometry.h"

namespace ui {
class Window;
}

namespace ui::placement {
// Room above a frame for the window system's title bar, and the part a user drags.
constexpr double kTitleBarRoom = 28;

// The visible frame of the screen that holds the middle of `frame`, else of the first screen
// (the zero rectangle without screens).
gfx::Rect visibleFrameAround(const gfx::Rect& frame);

// `frame` with its title bar: kTitleBarRoom taller at the top.
gfx::Rect withTitleBar(const gfx::Rect& frame);

// The largest rectangle of `visible` that overlaps none of `keepClear`, among those that hold
// `wanted` when any does (the largest of all otherwise). `visible` itself when nothing to keep
// clear lies on it.
gfx::Rect freeArea(const gfx::Rect& visible, const std::vector<gfx::Rect>& keepClear, gfx::Size wanted = {});

// `frame` moved the least so that it and its title bar lie in `visible` clear of `keepClear`;
// where no such place holds its size, it is only kept in `visible` with its title bar on it,
// shrunk where larger.
gfx::Rect clampedFrame(const gfx::Rect& frame, const gfx::Rect& visible, const std::vector<gfx::Rect>& keepClear);

// Moves `window` as clampedFrame does, in the visible frame of its screen (visibleFrameAround);
// nothing without screens.
void moveClear(Window& window, const std::vector<gfx::Rect>& keepClear);

// The frame of a window that grows or shrinks to `wanted` from its top edge: the top stays
// (lowered to keep the title bar on `visible`) and the height is at most the room under it
// (the rest scrolls), but at least `minHeight` where wanted, for which the window moves up; it
// moves left where the width would leave `visible`.
gfx::Rect grownFrame(const gfx::Rect& frame, gfx::Size wanted, const gfx::Rect& visible, double minHeight);
}  // namespace ui::placement
