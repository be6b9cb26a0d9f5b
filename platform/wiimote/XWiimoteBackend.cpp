// The Linux backend: the kernel's Wii remote driver through libxwiimote. Remotes are paired and
// connected by the system's Bluetooth stack; the discovery looks once for a connected remote, the
// device manager reports the remotes that appear (udev), and each connected remote reads its
// events on a thread of its own. This library version reports the core buttons, the
// accelerometer, the IR camera, battery and extension changes; a nunchuk's or classic
// controller's inputs are read from the input device the driver makes for it.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xwiimote.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/wiimote/ExtensionEvents.h"
#include "platform/wiimote/WiiBackend.h"

namespace wiikit {
namespace {

// Wakes a thread that polls, for good: the owner then joins it.
class StopSignal {
public:
    // The eventfd is never read, so once raise() has written to it, it stays readable and each
    // later poll returns at once, even one that starts after the signal.
    StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopSignal() {
        if (fd_ >= 0) ::close(fd_);
    }
    void raise() {
        const uint64_t one = 1;
        if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) return;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits for input on fd or the stop signal; false once stopped.
bool waitFor(int fd, const StopSignal& stop, int timeoutMs, bool* ready) {
    // A negative fd leaves only the stop signal in the set; fds[1].revents then keeps its 0, so
    // ready comes out false.
    pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
    // An interrupted wait (EINTR) is no failure: n is negative and revents are still 0, so the
    // caller sees ready false, just as after a timeout.
    if (n < 0 && errno != EINTR) return false;
    // The stop signal wins when both descriptors are ready.
    if (fds[0].revents) return false;
    *ready = n > 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP));
    return true;
}

// The core buttons by the bits of the remote's report.
uint32_t buttonBit(unsigned code) {
    switch (code) {
        case XWII_KEY_TWO: return 1;
        case XWII_KEY_ONE: return 2;
        case XWII_KEY_B: return 4;
        case XWII_KEY_A: return 8;
        case XWII_KEY_MINUS: return 16;
        case XWII_KEY_HOME: return 128;
        case XWII_KEY_LEFT: return 256;
        case XWII_KEY_RIGHT: return 512;
        case XWII_KEY_DOWN: return 1024;
        case XWII_KEY_UP: return 2048;
        case XWII_KEY_PLUS: return 4096;
        // 0 stands for a key without a bit; deliver() drops its events.
        default: return 0;
    }
}

// Holds just the syspath of a remote and no open descriptor, so close() has nothing to release;
// makeRemote() opens the interface from that path.
class XDevice : public Device {
public:
    explicit XDevice(std::string syspath) : syspath_(std::move(syspath)) {}
    std::string identifier() const override { return syspath_; }
    int32_t close() override { return kCloseSuccess; }

private:
    std::string syspath_;
};

// One connected remote. run() on thread_ opens the interface and turns its events into delegate
// calls, while the public methods may come from other threads; both sides take lock_ around the
// library's calls. lock_ is not recursive, so it is released before status() or remoteEvent() is
// called from run(): the delegate may call back into extension() or setLEDMask().
class XRemote : public Remote {
public:
    XRemote(xwii_iface* iface, std::shared_ptr<Device> device) : iface_(iface), device_(std::move(device)) {}
    ~XRemote() override {
        // The thread uses iface_ and the readers' callbacks hold this, so both go before the
        // interface's reference is given back.
        stop_.raise();
        if (thread_.joinable()) thread_.join();
        readers_.clear();
        xwii_iface_unref(iface_);
    }

    void connect() override {
        // A thread that has returned stays joinable until it is joined, so a second call does
        // nothing even after run() has ended.
        if (thread_.joinable()) return;
        thread_ = std::thread([this] { run(); });
    }

    void enableReports(bool extension, bool accelerometer, bool irCamera) override {
        std::lock_guard guard(lock_);
        wanted_ = (accelerometer ? unsigned(XWII_IFACE_ACCEL) : 0u) | (irCamera ? unsigned(XWII_IFACE_IR) : 0u);
        extensions_ = extension;
        openWantedLocked();
    }

    std::string address() const override {
        std::ifstream uevent(std::filesystem::path(device_->identifier()) / "uevent");
        // HID_UNIQ= is nine characters long, so a line of just that holds no address and is passed
        // over; without a usable line the last part of the syspath serves instead.
        for (std::string line; std::getline(uevent, line);)
            if (line.rfind("HID_UNIQ=", 0) == 0 && line.size() > 9) return line.substr(9);
        return std::filesystem::path(device_->identifier()).filename().string();
    }

    void setLEDMask(uint8_t mask) override {
        std::lock_guard guard(lock_);
        // Bit 0 is the first LED: a mask of 5 (binary 0101) turns LEDs 1 and 3 on and 2 and 4 off.
        // Bits above the fourth are ignored.
        for (unsigned led = 1; led <= 4; ++led) xwii_iface_set_led(iface_, XWII_LED(led), mask & (1u << (led - 1)));
    }

    Extension extension() const override {
        std::lock_guard guard(lock_);
        const unsigned available = xwii_iface_available(iface_);
        if (available & XWII_IFACE_NUNCHUK) return Extension::Nunchuk;
        if (available & XWII_IFACE_CLASSIC_CONTROLLER) return Extension::Classic;
        return Extension::None;
    }

    std::shared_ptr<Device> device() const override { return device_; }

private:
    // Needs lock_ held. It runs for each new choice and again for each change the driver reports,
    // since an extension can be plugged in long after it was asked for; it joins the mask only
    // while it is available.
    void openWantedLocked() {
        unsigned ifaces = wanted_;
        if (extensions_) ifaces |= xwii_iface_available(iface_) & (XWII_IFACE_NUNCHUK | XWII_IFACE_CLASSIC_CONTROLLER);
        if (ifaces) xwii_iface_open(iface_, ifaces);
        // The extension plugged in now, read from its own input device.
        readers_.clear();
        if (!extensions_ || !device_) return;
        for (const auto& [source, node] : extensionNodes(device_->identifier()))
            if (auto reader = ExtensionReader::open(node, source, [this](const Event& e) {
                    if (auto d = delegate()) d->remoteEvent(*this, e);
                }))
                readers_.push_back(std::move(reader));
    }

    void status(int32_t subkind, uint32_t raw) {
        Event e;
        e.kind = EventKind::Status;
        e.subkind = subkind;
        e.rawStatus = raw;
        if (auto d = delegate()) d->remoteEvent(*this, e);
    }

    void battery() {
        uint8_t capacity = 0;
        int rc;
        {
            // The lock covers just the query; status() calls the delegate, which may need the lock
            // itself.
            std::lock_guard guard(lock_);
            rc = xwii_iface_get_battery(iface_, &capacity);
        }
        // The driver's capacity is a percentage, so 50 gives half of kBatteryFull. The
        // multiplication comes first, as capacity / 100 alone would be 0 for anything below 100. A
        // failed query sends no status.
        if (rc == 0) status(kStatusBattery, uint32_t(capacity) * kBatteryFull / 100);
    }

    void run() {
        int rc;
        int fd;
        {
            std::lock_guard guard(lock_);
            rc = xwii_iface_open(iface_, XWII_IFACE_CORE | XWII_IFACE_WRITABLE);
            // Write access is needed for output such as the LEDs; where the device may only be
            // read, the buttons still work through this second try.
            if (rc) rc = xwii_iface_open(iface_, XWII_IFACE_CORE);
            // Asks for the watch events that tell deliver() of an extension coming or going.
            if (!rc) xwii_iface_watch(iface_, true);
            fd = xwii_iface_get_fd(iface_);
        }
        if (rc) {
            if (auto d = delegate()) d->remoteDisconnected(*this);
            return;
        }
        if (auto d = delegate()) d->remoteConnected(*this);
        battery();
        constexpr int kBatteryIntervalMs = 60000;
        for (;;) {
            bool ready = false;
            if (!waitFor(fd, stop_, kBatteryIntervalMs, &ready)) return;
            // Nothing came for a minute, or the wait was interrupted. The interval counts from the
            // last input, not from the last battery status.
            if (!ready) {
                battery();
                continue;
            }
            for (;;) {
                xwii_event ev{};
                {
                    // Locked for each event and not for the whole drain, so that deliver() runs
                    // unlocked and can take lock_ itself.
                    std::lock_guard guard(lock_);
                    rc = xwii_iface_dispatch(iface_, &ev, sizeof ev);
                }
                if (rc == -EAGAIN) break;
                // waitFor() also counts a hang-up or an error on the descriptor as ready, so a
                // lost connection surfaces here as an error of the dispatch.
                if (rc) {
                    if (auto d = delegate()) d->remoteDisconnected(*this);
                    return;
                }
                deliver(ev);
            }
        }
    }

    void deliver(const xwii_event& ev) {
        Event e;
        switch (ev.type) {
            case XWII_EVENT_KEY:
                // State 0 is a release, 1 a press and 2 the kernel's auto-repeat, which is
                // dropped. The assignment inside the condition also drops keys without a bit.
                if (ev.v.key.state > 1 || !(e.button = buttonBit(ev.v.key.code))) return;
                e.kind = EventKind::Button;
                e.buttonUp = ev.v.key.state == 0;
                break;
            case XWII_EVENT_ACCEL:
                // The driver's values are centred on 0 within ±512: 0.5 is at rest.
                e.kind = EventKind::Accelerometer;
                // Maps -512..512 to 0..1: a reading of 256 gives 768 / 1024 = 0.75. Values beyond
                // that range are not clamped.
                e.x = (ev.v.abs[0].x + 512) / 1024.0;
                e.y = (ev.v.abs[0].y + 512) / 1024.0;
                e.z = (ev.v.abs[0].z + 512) / 1024.0;
                break;
            case XWII_EVENT_IR: {
                // The first valid point of the camera's 1024 × 768, within ±1.1.
                const xwii_event_abs* point = nullptr;
                for (const auto& p : ev.v.abs)
                    if (!point && xwii_event_ir_is_valid(&p)) point = &p;
                if (!point) return;
                e.kind = EventKind::IR;
                // An x of 0 gives -1.1 and 1023 gives 1.1; y is spread the same way over 0 to 767.
                e.x = point->x / 1023.0 * 2.2 - 1.1;
                e.y = point->y / 767.0 * 2.2 - 1.1;
                break;
            }
            // The remote's interfaces changed. The wanted ones are opened again before the
            // delegate is told, and the lock is released in between because status() and battery()
            // follow.
            case XWII_EVENT_WATCH: {
                {
                    std::lock_guard guard(lock_);
                    openWantedLocked();
                }
                status(kStatusExtensionChanged, 0);
                battery();
                return;
            }
            default: return;
        }
        if (auto d = delegate()) d->remoteEvent(*this, e);
    }

    mutable std::mutex lock_;  // the interface: its calls are not made from two threads at once
    xwii_iface* iface_;
    unsigned wanted_ = 0;
    bool extensions_ = false;
    std::shared_ptr<Device> device_;
    StopSignal stop_;
    std::thread thread_;
    std::vector<std::unique_ptr<ExtensionReader>> readers_;  // under lock_
};

// The remotes the driver offers now (syspaths).
std::vector<std::string> connectedRemotes(xwii_monitor* monitor) {
    std::vector<std::string> paths;
    if (!monitor) return paths;
    // Each path is allocated by the library and belongs to the caller; null means that there is
    // none for now.
    while (char* path = xwii_monitor_poll(monitor)) {
        paths.emplace_back(path);
        std::free(path);
    }
    return paths;
}

class XDiscovery : public Discovery {
public:
    ~XDiscovery() override {
        if (thread_.joinable()) thread_.join();
    }
    bool canStart() const override {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/bluetooth", ec)) {
            bool blocked = false;
            for (const auto& sub : std::filesystem::directory_iterator(entry.path(), ec))
                if (sub.path().filename().string().rfind("rfkill", 0) == 0) {
                    std::ifstream state(sub.path() / "state");
                    int s = 1;
                    // An rfkill state of 1 is unblocked, 0 and 2 are the soft and the hard block.
                    // An adapter without a readable state counts as unblocked, and one unblocked
                    // adapter is enough.
                    if (state >> s) blocked = s != 1;
                }
            if (!blocked) return true;
        }
        return false;
    }
    void start(int32_t) override {
        if (thread_.joinable()) return;
        running_.store(true);
        thread_ = std::thread([this] {
            if (auto d = delegate()) d->discoveryStateChanged(*this);
            xwii_monitor* monitor = xwii_monitor_new(false, false);
            const bool found = !connectedRemotes(monitor).empty();
            if (monitor) xwii_monitor_unref(monitor);
            // Cleared before the delegate hears of the end, so isRunning() already answers false
            // inside discoveryStopped().
            running_.store(false);
            if (auto d = delegate()) d->discoveryStopped(*this, found ? kDiscoveryDone : kDiscoveryNoRemoteFound);
        });
    }
    bool isRunning() const override { return running_.load(); }

private:
    std::atomic<bool> running_{false};
    std::thread thread_;
};

class XDeviceManager : public DeviceManager {
public:
    ~XDeviceManager() override { close(); }
    void open() override {
        if (thread_.joinable()) return;
        thread_ = std::thread([this] { run(); });
    }
    void close() override {
        stop_.raise();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        xwii_monitor* monitor = xwii_monitor_new(true, false);
        if (!monitor) return;
        const int fd = xwii_monitor_get_fd(monitor, false);
        for (;;) {
            // The first round reports the remotes already connected, later ones those that udev
            // announces. A wake-up without a new remote yields no path and reports nothing.
            for (const std::string& path : connectedRemotes(monitor))
                if (auto d = delegate()) d->deviceFound(*this, std::make_shared<XDevice>(path));
            bool ready = false;
            if (!waitFor(fd, stop_, -1, &ready)) break;
        }
        xwii_monitor_unref(monitor);
    }

    StopSignal stop_;
    std::thread thread_;
};

class XWiimoteBackend : public Backend {
public:
    std::shared_ptr<Discovery> makeDiscovery() override { return std::make_shared<XDiscovery>(); }
    std::shared_ptr<DeviceManager> makeDeviceManager() override { return std::make_shared<XDeviceManager>(); }
    std::shared_ptr<Remote> makeRemote(const std::shared_ptr<Device>& device) override {
        if (!device) return nullptr;
        xwii_iface* iface = nullptr;
        if (xwii_iface_new(&iface, device->identifier().c_str()) != 0 || !iface) return nullptr;
        return std::make_shared<XRemote>(iface, device);
    }
};

}  // namespace

std::shared_ptr<Backend> makeXWiimoteBackend() { return std::make_shared<XWiimoteBackend>(); }

}  // namespace wiikit
