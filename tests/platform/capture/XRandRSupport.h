#pragma once
// Changes the mode of the X server's first output (Xvfb has one), as a display settings tool
// would: the server then sends XRandR screen, CRTC and output change events to its clients.
// (No X headers here: their macros clash with the application's names.)

#include <string>

namespace xrandrtest {
// Sets the first output to a mode of that size (made when the server has none), and the screen
// to the same size; false, with the reason in `error`, when the server refuses.
bool setOutputSize(int width, int height, std::string& error);
}  // namespace xrandrtest
