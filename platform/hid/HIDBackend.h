#pragma once
// Where HID devices come from. A backend reports the devices it sees (with their report
// descriptors), their removal and, once a device is opened, its raw input reports. Events may come
// from any thread; the HID manager moves them onto its own. The kernel backends read raw HID nodes
// and event devices; FakeHIDBackend lets tests plug devices in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hid {

struct DeviceInfo {
    std::string id;  // the backend's key for the device (unique while it is attached)
    std::string product;
    std::string manufacturer;
    std::string serialNumber;
    std::string transport;
    int64_t location = 0;  // stable for the port the device is on
    std::vector<uint8_t> reportDescriptor;
};

class Backend {
public:
    struct Events {
        std::function<void(const DeviceInfo&)> added;
        std::function<void(const std::string& id)> removed;
        std::function<void(const std::string& id, std::vector<uint8_t> report)> report;
    };

    virtual ~Backend() = default;
    // Reports the attached devices, then changes, until stop(); false when it cannot run.
    virtual bool start(Events events) = 0;
    // No event is delivered once it returns.
    virtual void stop() = 0;
    // Starts or ends delivering a device's input reports; false when the device cannot be opened.
    virtual bool open(const std::string& id) = 0;
    virtual void close(const std::string& id) = 0;
};

// The kernel's raw HID nodes (/dev/hidraw*, described under /sys/class/hidraw); tests give other
// folders of the same layout.
std::unique_ptr<Backend> makeHidrawBackend(const std::string& classFolder = "/sys/class/hidraw",
                                           const std::string& devFolder = "/dev");
// The kernel's event devices (/dev/input/event*, described under /sys/class/input), for input
// devices whose raw HID node is missing or not readable.
std::unique_ptr<Backend> makeEvdevBackend(const std::string& classFolder = "/sys/class/input",
                                          const std::string& devFolder = "/dev/input");
// Both: what the application runs on.
std::unique_ptr<Backend> makeSystemBackend();

}  // namespace hid
