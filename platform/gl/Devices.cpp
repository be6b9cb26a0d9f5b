/*
 * Works out which environment variable steers Mesa to a given GPU, and sets it. The first public
 * function derives variable and value from the device record and sysfs links without touching the
 * environment; the second calls it and applies the result. Neither makes an EGL or GL call.
 */
#include "platform/gl/Devices.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace gl {
namespace {
// A PCI address as sysfs names it: "0000:01:00.0" (domain:bus:device.function, hex).
bool isPCIAddress(const std::string& s) {
    if (s.size() != 12 || s[4] != ':' || s[7] != ':' || s[10] != '.') return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && i != 10 && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}
}  // namespace

std::optional<DeviceSetting> settingForDevice(const Device& device, const std::string& sysRoot) {
    if (device.software) return DeviceSetting{"LIBGL_ALWAYS_SOFTWARE", "1"};
    if (device.drmFile.empty()) return std::nullopt;
    namespace fs = std::filesystem;
    const std::string node = fs::path(device.drmFile).filename().string();
    // An empty name or a dot entry would make the path below lead somewhere other than a node's
    // own directory.
    if (node.empty() || node == "." || node == "..") return std::nullopt;
    std::error_code error;
    const fs::path drm = fs::path(sysRoot) / "class" / "drm" / node / "device";
    const fs::path bus = fs::canonical(drm / "subsystem", error);
    // Only a PCI device has an address that DRI_PRIME can carry here, so other buses give nullopt.
    if (error || bus.filename() != "pci") return std::nullopt;
    const std::string address = fs::canonical(drm, error).filename().string();
    if (error || !isPCIAddress(address)) return std::nullopt;
    std::string tag = "pci-" + address;
    for (char& c : tag)
        if (c == ':' || c == '.') c = '_';
    return DeviceSetting{"DRI_PRIME", tag};
}

std::optional<DeviceSetting> preferDevice(const Device& device, const std::string& sysRoot) {
    std::optional<DeviceSetting> setting = settingForDevice(device, sysRoot);
    if (!setting) return std::nullopt;
    // A variable set to an empty string still counts as present and differs, giving nullopt.
    if (const char* set = std::getenv(setting->variable.c_str())) return set == setting->value ? setting : std::nullopt;
    if (setenv(setting->variable.c_str(), setting->value.c_str(), 0) != 0) return std::nullopt;
    return setting;
}
}  // namespace gl
