#pragma once
// What a desktop tells the applications on the X server, set as its panels and its window manager
// would, for real-window checks of what windows do with the screen's free part and their borders.

#include <cstdint>

namespace xshot {
// Sets _NET_WORKAREA on the root window to (x, y, width, height) from the screen's top left, or
// removes it for an empty size; false without an X display.
bool setWorkArea(int x, int y, int width, int height);
// Announces _NET_FRAME_EXTENTS among the window manager's features (_NET_SUPPORTED on the root
// window) and sets a window's borders to (left, right, top, bottom) as a window manager that
// decorates it would; all zero removes both. False without an X display.
bool setFrameExtents(uint64_t window, int left, int right, int top, int bottom);
}  // namespace xshot
