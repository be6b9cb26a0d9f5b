#pragma once
// The desktop's work area on the X server, as a panel or a dock sets it, for real-window checks
// of what windows do with the screen's free part.

namespace xshot {
// Sets _NET_WORKAREA on the root window to (x, y, width, height) from the screen's top left, or
// removes it for an empty size; false without an X display.
bool setWorkArea(int x, int y, int width, int height);
}  // namespace xshot
