#pragma once
// What a Wii remote plug-in asks of the remote library, by role: a discovery that looks for
// remotes, a device manager that reports the remote devices it finds and loses, remotes made from
// those devices (connect, reports, address, LEDs, the extension plugged in) and their events.
// Callbacks go to one delegate, held weakly, on the backend's threads (the fake's: the caller's).
// A backend object must not be released on its own callback thread: owners drop them elsewhere.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace wiikit {

// The event codes, sources and button identifiers the plug-in maps; backends translate to them.
enum class EventKind : int32_t { Button = 0, Accelerometer = 1, IR = 2, Stick = 3, Status = 6 };
enum class Source : int32_t { Remote = 0, Nunchuk = 1, Classic = 2 };
enum class Extension : int32_t { None = 0, Nunchuk = 1, Classic = 2 };
// Status subkinds.
inline constexpr int32_t kStatusBattery = 3;
inline constexpr int32_t kStatusExtensionChanged = 5;
// Stick subkinds of the classic controller.
inline constexpr int32_t kStickLeft = 1;
inline constexpr int32_t kStickRight = 2;
// The raw battery value of a full battery.
inline constexpr uint32_t kBatteryFull = 192;
// Discovery stop codes.
inline constexpr int32_t kDiscoveryDone = 0;
inline constexpr int32_t kDiscoveryNoRemoteFound = 4;
// Device close results.
inline constexpr int32_t kCloseSuccess = 0;
inline constexpr int32_t kCloseBusy = int32_t(0xE00002D5);

struct Event {
    Source source = Source::Remote;
    EventKind kind = EventKind::Button;
    int32_t subkind = 0;
    bool buttonUp = false;
    uint32_t button = 0;  // the button's bit in its controller's report
    double x = 0, y = 0, z = 0;
    uint32_t rawStatus = 0;
};

class Device;
class DeviceManager;
class Discovery;
class Remote;

class Delegate {
public:
    virtual ~Delegate() = default;
    virtual void deviceFound(DeviceManager&, const std::shared_ptr<Device>&) {}
    virtual void deviceLost(DeviceManager&, const std::shared_ptr<Device>&) {}
    virtual void discoveryStateChanged(Discovery&) {}
    virtual void discoveryStopped(Discovery&, int32_t /*code*/) {}
    virtual void remoteConnected(Remote&) {}
    virtual void remoteDisconnected(Remote&) {}
    virtual void remoteEvent(Remote&, const Event&) {}
};

// The weak delegate link every backend object carries.
class DelegateLink {
public:
    void setDelegate(std::weak_ptr<Delegate> delegate) {
        std::lock_guard guard(lock_);
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<Delegate> delegate() const {
        std::lock_guard guard(lock_);
        return delegate_.lock();
    }

private:
    mutable std::mutex lock_;
    std::weak_ptr<Delegate> delegate_;
};

class Device {
public:
    virtual ~Device() = default;
    virtual std::string identifier() const = 0;
    // kCloseSuccess, kCloseBusy or another failure code.
    virtual int32_t close() = 0;
};

class Discovery : public DelegateLink {
public:
    virtual ~Discovery() = default;
    // Whether Bluetooth hardware is present and on.
    virtual bool canStart() const = 0;
    virtual void start(int32_t argument) = 0;
    virtual bool isRunning() const = 0;
};

class DeviceManager : public DelegateLink {
public:
    virtual ~DeviceManager() = default;
    virtual void open() = 0;
    virtual void close() = 0;
};

class Remote : public DelegateLink {
public:
    virtual ~Remote() = default;
    virtual void connect() = 0;
    virtual void enableReports(bool extension, bool accelerometer, bool irCamera) = 0;
    virtual std::string address() const = 0;
    virtual void setLEDMask(uint8_t mask) = 0;
    virtual Extension extension() const = 0;
    virtual std::shared_ptr<Device> device() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::shared_ptr<Discovery> makeDiscovery() = 0;
    virtual std::shared_ptr<DeviceManager> makeDeviceManager() = 0;
    // nullptr when no remote can be made from the device.
    virtual std::shared_ptr<Remote> makeRemote(const std::shared_ptr<Device>& device) = 0;

    // The process's backend: libxwiimote's until use() puts another (tests).
    static std::shared_ptr<Backend> shared();
    static void use(std::shared_ptr<Backend> backend);
};

// Remotes the kernel's driver offers through libxwiimote; pairing is the system Bluetooth stack's.
std::shared_ptr<Backend> makeXWiimoteBackend();

}  // namespace wiikit
