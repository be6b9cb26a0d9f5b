#pragma once
// A backend for tests: devices are plugged in and out by hand and send the reports they are given.

#include <mutex>
#include <set>

#include "platform/hid/HIDBackend.h"

namespace hid {

class FakeHIDBackend : public Backend {
public:
    bool start(Events events) override;
    void stop() override;
    bool open(const std::string& id) override;
    void close(const std::string& id) override;

    void plug(const DeviceInfo& device);
    void unplug(const std::string& id);
    // Delivered only while the device is open; answers whether it was.
    bool send(const std::string& id, const std::vector<uint8_t>& report);
    bool isOpen(const std::string& id) const;
    // Devices that refuse to open.
    void refuseOpening(const std::string& id);

private:
    mutable std::mutex lock_;
    Events events_;
    bool running_ = false;
    std::vector<DeviceInfo> devices_;
    std::set<std::string> open_, refused_;
};

}  // namespace hid
