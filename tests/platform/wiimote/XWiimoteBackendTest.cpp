// The libxwiimote backend on a machine without a connected remote: the discovery looks once and
// stops with "no remote found" on its own thread, the device manager's thread starts and ends
// when it is closed, and a remote cannot be made from a device that is not there.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <optional>

#include "platform/wiimote/WiiBackend.h"

namespace {
struct Recorder : wiikit::Delegate {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<int32_t> stopCode;
    int found = 0;
    void discoveryStopped(wiikit::Discovery&, int32_t code) override {
        std::lock_guard guard(lock);
        stopCode = code;
        changed.notify_all();
    }
    void deviceFound(wiikit::DeviceManager&, const std::shared_ptr<wiikit::Device>&) override {
        std::lock_guard guard(lock);
        ++found;
    }
};
}  // namespace

TEST(XWiimoteBackendTest, WithoutARemoteTheSearchEndsAndItsThreadsEnd) {
    std::shared_ptr<wiikit::Backend> backend = wiikit::makeXWiimoteBackend();
    auto recorder = std::make_shared<Recorder>();
    std::shared_ptr<wiikit::Discovery> discovery = backend->makeDiscovery();
    discovery->setDelegate(recorder);
    discovery->start(0);
    {
        std::unique_lock guard(recorder->lock);
        ASSERT_TRUE(recorder->changed.wait_for(guard, std::chrono::seconds(30),
                                               [&] { return recorder->stopCode.has_value(); }));
        EXPECT_EQ(*recorder->stopCode, wiikit::kDiscoveryNoRemoteFound);
    }
    EXPECT_FALSE(discovery->isRunning());
    discovery.reset();

    std::shared_ptr<wiikit::DeviceManager> manager = backend->makeDeviceManager();
    manager->setDelegate(recorder);
    manager->open();
    manager->close();  // returns once its thread has ended
    manager.reset();
    EXPECT_EQ(recorder->found, 0);

    struct Missing : wiikit::Device {
        std::string identifier() const override { return "/sys/devices/no-such-remote"; }
        int32_t close() override { return wiikit::kCloseSuccess; }
    };
    EXPECT_EQ(backend->makeRemote(std::make_shared<Missing>()), nullptr);
    EXPECT_EQ(backend->makeRemote(nullptr), nullptr);
}
