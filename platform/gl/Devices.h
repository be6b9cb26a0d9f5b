#pragma once
// The GPUs EGL offers, for choosing among them, and telling Mesa which one to open its
// contexts on before the first context exists.

#include <optional>
#include <string>
#include <vector>

namespace gl {
struct Device {
    // Its DRM render node (or device file), "Software renderer" for Mesa's software device,
    // else "GPU n".
    std::string name;
    // The DRM render node or device file; empty when the device has none.
    std::string drmFile;
    bool software = false;
    // EGL's handle for the device (null for a device not from devices()).
    void* handle = nullptr;
};

// EGL's devices (EGL_EXT_device_enumeration) in its order; empty when EGL cannot enumerate
// devices. Needs no display and makes no context.
std::vector<Device> devices();
// What a chooser shows for each device, in order: the renderer a context made on it names
// (GL_RENDERER, asked once per device and process), with the device's name added in brackets
// where two renderers read alike; the device's name where no context could be made on it.
std::vector<std::string> displayNames(const std::vector<Device>& devices);
// displayNames() of devices() when EGL offers several devices (so a chooser makes sense), else
// the devices' own names without making a context.
std::vector<std::string> deviceNames();

// An environment variable Mesa reads when it opens a display.
struct DeviceSetting {
    std::string variable, value;
    bool operator==(const DeviceSetting&) const = default;
};

// What makes Mesa open its contexts on device: for a PCI GPU DRI_PRIME with its PCI path
// ("pci-0000_01_00_0", read from the device's node under sysRoot/class/drm), for the software
// renderer LIBGL_ALWAYS_SOFTWARE=1; nullopt for a device neither can name.
std::optional<DeviceSetting> settingForDevice(const Device& device, const std::string& sysRoot = "/sys");

// Puts settingForDevice(device) in the environment, so the window system's and the engine's
// displays open on it. Call it before any GL display or context exists (later displays only).
// A variable already in the environment is kept: the user's own setting wins. Answers the
// setting now in effect, nullopt when the device cannot be named or the user's setting differs.
std::optional<DeviceSetting> preferDevice(const Device& device, const std::string& sysRoot = "/sys");
}  // namespace gl
