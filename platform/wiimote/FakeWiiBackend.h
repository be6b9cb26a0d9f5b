#pragma once
// A Wii remote backend for tests: remotes are plugged in by hand and every callback is made at
// once, on the thread that caused it. A discovery started while no remote is plugged in stops with
// "no remote found"; an open device manager reports the remotes plugged in and those plugged in
// later.

#include <deque>
#include <vector>

#include "platform/wiimote/WiiBackend.h"

namespace wiikit {

class FakeWiiBackend : public Backend, public std::enable_shared_from_this<FakeWiiBackend> {
public:
    struct RemoteSetup {
        std::string identifier = "fake0";
        std::string address = "00-1f-32-aa-bb-cc";
        Extension extension = Extension::None;
        bool makesRemote = true;  // false: no remote can be made from the device
        int32_t closeResult = kCloseSuccess;
    };

    std::shared_ptr<Discovery> makeDiscovery() override;
    std::shared_ptr<DeviceManager> makeDeviceManager() override;
    std::shared_ptr<Remote> makeRemote(const std::shared_ptr<Device>& device) override;

    void setBluetoothAvailable(bool available);
    // Plugs a remote in: open device managers report it.
    void plugRemote(const RemoteSetup& setup);
    // The device managers lose it.
    void loseRemote();
    // The connected remote (nullptr when none): its events, disconnection and extension swaps.
    bool sendEvent(const Event& event);
    bool disconnectRemote();
    bool changeExtension(Extension extension);

    int closeCount() const;
    int discoveriesStarted() const;
    int openManagers() const;
    // The LED masks sent, oldest first.
    std::vector<uint8_t> ledMasks() const;
    std::string enabledReports() const;  // "extension accelerometer ir" as enabled last

    class FakeDevice;
    class FakeRemote;
    class FakeDiscovery;
    class FakeManager;

private:
    friend class FakeDevice;
    friend class FakeRemote;
    friend class FakeDiscovery;
    friend class FakeManager;
    std::shared_ptr<FakeRemote> connected() const;

    mutable std::mutex lock_;
    bool bluetooth_ = true;
    std::shared_ptr<FakeDevice> device_;
    RemoteSetup setup_;
    std::vector<std::weak_ptr<FakeManager>> managers_;
    std::weak_ptr<FakeRemote> remote_;
    int closes_ = 0, discoveries_ = 0;
    std::vector<uint8_t> leds_;
    std::string reports_;
};

}  // namespace wiikit
