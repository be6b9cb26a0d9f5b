// EGL's device list on this machine, and what tells Mesa to open its contexts on one device:
// DRI_PRIME with the PCI path a sysfs tree gives for the device's node, or the software
// switch; a variable the user set is kept.

#include <gtest/gtest.h>

#include <algorithm>

#include <EGL/egl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

#include "platform/gl/Devices.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

// A sysfs tree: class/drm/<node>/device links to a device folder whose subsystem is bus.
std::string fakeSysfs(const std::vector<std::tuple<std::string, std::string, std::string>>& nodes) {
    // A node renderD128 on pci0000:00/0000:00:02.0 becomes class/drm/renderD128/device, a link to
    // devices/pci0000:00/0000:00:02.0, whose own subsystem link ends in bus/pci.
    const fs::path root = testenv::makeTempFolder("sys");
    for (const auto& [node, deviceDir, bus] : nodes) {
        const fs::path device = root / "devices" / deviceDir;
        fs::create_directories(device);
        fs::create_directories(root / "bus" / bus);
        // Two nodes may lie on one device, as renderD129 and card1 do below. Creating the link a
        // second time would throw, so it is made once per device folder.
        if (!fs::is_symlink(device / "subsystem")) fs::create_symlink(root / "bus" / bus, device / "subsystem");
        fs::create_directories(root / "class" / "drm" / node);
        // A node name may appear once in the list, because a repeated link throws.
        fs::create_symlink(device, root / "class" / "drm" / node / "device");
    }
    return root.string();
}

// Keeps a variable's value and puts it back (or unsets it) when done.
class ScopedVariable {
public:
    // Copies the value before unsetting, since the pointer from getenv need not stay valid
    // afterwards. The test then starts with the variable unset, whatever the user's environment
    // holds.
    explicit ScopedVariable(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        unsetenv(name);
    }
    ~ScopedVariable() {
        // The optional tells a variable that was set to an empty string from one that was not set
        // at all.
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Holds the pointer, not a copy, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(DevicesTest, TheListIsWhatEGLEnumerates) {
    const std::vector<gl::Device> list = gl::devices();
    // Without a display, EGL reports its client extensions, or null if it cannot; in either case a
    // missing enumeration extension must mean an empty list.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_EXT_device_enumeration")) {
        EXPECT_TRUE(list.empty());
        return;
    }
    ASSERT_FALSE(list.empty()) << "Mesa enumerates at least its software device";
    std::vector<std::string> names;
    for (const gl::Device& d : list) {
        names.push_back(d.name);
        if (d.software) {
            EXPECT_EQ(d.name, "Software renderer");
            EXPECT_EQ(gl::settingForDevice(d), (gl::DeviceSetting{"LIBGL_ALWAYS_SOFTWARE", "1"}));
        } else if (!d.drmFile.empty()) {
            EXPECT_EQ(d.name, d.drmFile);
            EXPECT_EQ(d.drmFile.rfind("/dev/", 0), 0u) << d.drmFile;
        }
    }
    // A single device is listed under its own name. With two or more, the renderer names from
    // displayNames are used instead.
    EXPECT_EQ(gl::deviceNames(), list.size() > 1 ? gl::displayNames(list) : names);
}

TEST(DevicesTest, ChoosersShowRendererNamesTellingAlikeOnesApart) {
    const std::vector<gl::Device> list = gl::devices();
    auto software = std::find_if(list.begin(), list.end(), [](const gl::Device& d) { return d.software; });
    if (software == list.end()) GTEST_SKIP() << "EGL enumerates no software device here";
    const std::vector<std::string> one = gl::displayNames({*software});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].find("llvmpipe"), std::string::npos) << one[0];
    // The same renderer twice (two alike GPUs): each shows its device too. A device no context
    // is made on keeps its own name.
    gl::Device twin = *software;
    // The twin keeps the other fields of the software device, so its renderer name comes out the
    // same and the device name has to tell the two apart.
    twin.name = "Twin";
    gl::Device noContext;
    noContext.name = "GPU 3";
    EXPECT_EQ(gl::displayNames({*software, twin, noContext}),
              (std::vector<std::string>{one[0] + " (Software renderer)", one[0] + " (Twin)", "GPU 3"}));
}

TEST(DevicesTest, MesaIsToldThePCIPathOfANodeOrTheSoftwareSwitch) {
    // Covers a device directly on the root bus, one behind a bridge, a second node on that same
    // device, a device on another bus, and a PCI entry whose folder name is not an address.
    const std::string sys = fakeSysfs({{"renderD128", "pci0000:00/0000:00:02.0", "pci"},
                                       {"renderD129", "pci0000:00/0000:00:01.0/0000:0a:00.1", "pci"},
                                       {"card1", "pci0000:00/0000:00:01.0/0000:0a:00.1", "pci"},
                                       {"renderD130", "platform/fd4b0000.gpu", "platform"},
                                       {"renderD131", "pci0000:00/not-an-address", "pci"}});
    // The expected value comes from the last folder of the device path, with colons and the dot
    // turned into underscores: 0000:0a:00.1 gives pci-0000_0a_00_1. The bridge before it,
    // 0000:00:01.0, must not be taken. The last two cases have no usable node name, one being two
    // dots and the other empty, and must give no setting.
    const struct {
        gl::Device device;
        std::optional<gl::DeviceSetting> setting;
    } cases[] = {
        {{"/dev/dri/renderD128", "/dev/dri/renderD128", false}, gl::DeviceSetting{"DRI_PRIME", "pci-0000_00_02_0"}},
        {{"/dev/dri/renderD129", "/dev/dri/renderD129", false}, gl::DeviceSetting{"DRI_PRIME", "pci-0000_0a_00_1"}},
        {{"/dev/dri/card1", "/dev/dri/card1", false}, gl::DeviceSetting{"DRI_PRIME", "pci-0000_0a_00_1"}},
        {{"Software renderer", "", true}, gl::DeviceSetting{"LIBGL_ALWAYS_SOFTWARE", "1"}},
        {{"/dev/dri/renderD130", "/dev/dri/renderD130", false}, std::nullopt},  // not on PCI
        {{"/dev/dri/renderD131", "/dev/dri/renderD131", false}, std::nullopt},  // no address
        {{"/dev/dri/renderD140", "/dev/dri/renderD140", false}, std::nullopt},  // no node in sysfs
        {{"/dev/dri/..", "/dev/dri/..", false}, std::nullopt},
        {{"GPU 3", "", false}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gl::settingForDevice(c.device, sys), c.setting) << c.device.name;
}

TEST(DevicesTest, PreferringADeviceSetsTheVariableUnlessTheUserSetOne) {
    const std::string sys = fakeSysfs({{"renderD129", "pci0000:00/0000:0a:00.0", "pci"}});
    const gl::Device gpu{"/dev/dri/renderD129", "/dev/dri/renderD129", false};
    const gl::Device platformOnly{"/dev/dri/renderD130", "/dev/dri/renderD130", false};
    ScopedVariable prime("DRI_PRIME");
    // This tree has no entry for renderD130, so there is no path to derive a setting from.
    EXPECT_EQ(gl::preferDevice(platformOnly, sys), std::nullopt);
    EXPECT_EQ(std::getenv("DRI_PRIME"), nullptr) << "nothing set for a device Mesa cannot be told";

    EXPECT_EQ(gl::preferDevice(gpu, sys), (gl::DeviceSetting{"DRI_PRIME", "pci-0000_0a_00_0"}));
    ASSERT_NE(std::getenv("DRI_PRIME"), nullptr);
    EXPECT_STREQ(std::getenv("DRI_PRIME"), "pci-0000_0a_00_0");
    // The variable is now set, but to the very value this device needs, so the call still returns
    // a setting instead of treating it as the user's choice.
    EXPECT_TRUE(gl::preferDevice(gpu, sys)) << "the same setting again is in effect";

    // A value that differs from the derived one stands for the user's own; the call must then
    // return nothing and leave it alone.
    setenv("DRI_PRIME", "1", 1);
    EXPECT_EQ(gl::preferDevice(gpu, sys), std::nullopt);
    EXPECT_STREQ(std::getenv("DRI_PRIME"), "1") << "the user's own setting is kept";

    // DRI_PRIME is still 1 here. The software device uses another variable, so that setting does
    // not stand in its way.
    ScopedVariable software("LIBGL_ALWAYS_SOFTWARE");
    EXPECT_EQ(gl::preferDevice({"Software renderer", "", true}, sys),
              (gl::DeviceSetting{"LIBGL_ALWAYS_SOFTWARE", "1"}));
    EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "1");
}
}  // namespace
