#pragma once
// Pixels the X server shows (the root window, so what is on screen), for real-window checks.

#include <cstdint>
#include <string>
#include <vector>

namespace xshot {
// Rows from the top of the region (x, y from the screen's top left) as 0xRRGGBB; empty when
// there is no X display or the region is off screen.
std::vector<uint32_t> grab(int x, int y, int width, int height);
// Moves the X server's pointer to (x, y) from the screen's top left, as a user's mouse would;
// false without an X display.
bool warpPointer(int x, int y);
// Moves and resizes the first mapped top-level window of that name to (x, y, width, height),
// from the screen's top left, as a window manager's border or xdotool's windowsize would,
// behind the application's back; false when there is no such window.
bool moveResizeWindowNamed(const std::string& name, int x, int y, int width, int height);
// Whether the X server has the first mapped top-level window of that name at that size.
bool windowNamedHasSize(const std::string& name, int width, int height);
// The mapped top-level windows from the bottom of the stack to the top, one line each with
// the window's name, its frame on screen, its depth and what the screen shows of it (the share
// of black pixels, the mean colour of each quarter across), then the window holding the input
// focus, for a failing check to print.
std::string stacking();
}  // namespace xshot
