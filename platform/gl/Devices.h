#pragma once
// The GPUs EGL offers, for choosing among them.

#include <string>
#include <vector>

namespace gl {
// EGL's devices (EGL_EXT_device_enumeration) in its order, each named by its DRM render node
// (or device file) or, for Mesa's software device, "Software renderer"; empty when EGL cannot
// enumerate devices. Needs no display.
std::vector<std::string> deviceNames();
}  // namespace gl
