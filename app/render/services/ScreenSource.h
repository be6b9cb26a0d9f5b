#pragma once
// The screens that the outputs and the display inputs are laid out on: the window system's
// (gl::Screens::list()) unless a test gives a list in their place. Any thread.

#include <functional>
#include <vector>

#include "platform/gl/Screens.h"

namespace renderservices {

// Main screen first, then left to right.
std::vector<gl::ScreenInfo> screens();
// The list in place of the window system's; an empty function restores that.
void setScreenSource(std::function<std::vector<gl::ScreenInfo>()> source);

}  // namespace renderservices
