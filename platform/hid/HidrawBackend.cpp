// The kernel's raw HID nodes. Devices are listed from /sys/class/hidraw (name, physical path,
// serial and report descriptor from each node's HID device); each read of a node is one report.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/hid/HIDBackend.h"
#include "platform/hid/HIDReportDescriptor.h"
#include "platform/hid/NodeBackend.h"

namespace hid {
namespace {

namespace fs = std::filesystem;

// Builds the description from the node's files under the class folder without opening the device
// node itself. nullopt means that uevent or the report descriptor could not be opened; missing
// uevent keys just leave their fields at the defaults.
std::optional<DeviceInfo> describe(const std::string& classFolder, const std::string& devFolder,
                                   const std::string& node) {
    const fs::path device = fs::path(classFolder) / node / "device";
    DeviceInfo info;
    info.id = devFolder + "/" + node;
    std::ifstream uevent(device / "uevent");
    if (!uevent) return std::nullopt;
    std::string line, phys;
    while (std::getline(uevent, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Split at the first equals sign, so a value may contain others.
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // For HID_ID, strtoul stops at the first character that is not a hex digit:
        // 0003:00001234:00005678 passes 3 to transportForBus().
        if (key == "HID_NAME")
            info.product = value;
        else if (key == "HID_PHYS")
            phys = value;
        else if (key == "HID_UNIQ")
            info.serialNumber = value;
        else if (key == "HID_ID")
            info.transport = transportForBus(unsigned(std::strtoul(value.c_str(), nullptr, 16)));
    }
    info.location = locationForPhys(phys.empty() ? info.id : phys);
    std::ifstream rd(device / "report_descriptor", std::ios::binary);
    if (!rd) return std::nullopt;
    // One byte more than the parser accepts. An overlong descriptor therefore arrives as 4097
    // bytes and is refused, where a cut at 4096 could pass for a complete one.
    info.reportDescriptor.resize(kMaxDescriptorSize + 1);
    rd.read(reinterpret_cast<char*>(info.reportDescriptor.data()), std::streamsize(info.reportDescriptor.size()));
    info.reportDescriptor.resize(size_t(rd.gcount()));
    return info;
}

// The size test demands something after the six-letter prefix.
bool isHidrawName(const std::string& name) { return name.rfind("hidraw", 0) == 0 && name.size() > 6; }

class HidrawBackend : public NodeBackend {
public:
    HidrawBackend(std::string classFolder, std::string devFolder)
        : NodeBackend(std::move(devFolder)), classFolder_(std::move(classFolder)) {}
    // Stops while this class's overrides and classFolder_ still exist; by the time the base
    // destructor runs, both are gone.
    ~HidrawBackend() override { stop(); }

protected:
    bool isNodeName(const std::string& name) const override { return isHidrawName(name); }
    std::vector<std::string> presentNodes() const override {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a class folder that cannot be opened gives an empty list instead of
        // an exception.
        for (const auto& entry : fs::directory_iterator(classFolder_, ec)) {
            const std::string name = entry.path().filename().string();
            if (isHidrawName(name) && fs::exists(fs::path(devFolder_) / name, ec)) names.push_back(name);
        }
        return names;
    }
    std::optional<DeviceInfo> describe(const std::string& name) override {
        // The qualifier is needed because the member of the same name hides the free function.
        return hid::describe(classFolder_, devFolder_, name);
    }
    void deliver(const std::string& id, const uint8_t* data, size_t size, const Events& events) override {
        events.report(id, std::vector<uint8_t>(data, data + size));
    }

private:
    const std::string classFolder_;
};

}  // namespace

std::unique_ptr<Backend> makeHidrawBackend(const std::string& classFolder, const std::string& devFolder) {
    return std::make_unique<HidrawBackend>(classFolder, devFolder);
}

}  // namespace hid
