/*
 * Plays the remote library in memory: tests change the state in FakeWiiBackend, and the managers,
 * discoveries and remotes it made report to their delegates. Those objects hold the backend
 * weakly, so they do not keep it alive, and it must itself be owned by a shared_ptr. lock_ guards
 * the shared state and is released before a delegate is called, since a delegate may call back
 * into the backend and the mutex is not recursive. Remote events need a remote from makeRemote()
 * with a delegate set.
 */
#include "platform/wiimote/FakeWiiBackend.h"

namespace wiikit {

class FakeWiiBackend::FakeDevice : public Device {
public:
    FakeDevice(std::weak_ptr<FakeWiiBackend> backend, std::string identifier)
        : backend_(std::move(backend)), identifier_(std::move(identifier)) {}
    std::string identifier() const override { return identifier_; }
    // Counts every call that reaches the backend, failing ones too, and answers with the result of
    // the latest setup, which need not be the one this device was plugged in with.
    int32_t close() override {
        auto b = backend_.lock();
        if (!b) return kCloseSuccess;
        std::lock_guard guard(b->lock_);
        ++b->closes_;
        return b->setup_.closeResult;
    }

private:
    std::weak_ptr<FakeWiiBackend> backend_;
    std::string identifier_;
};

class FakeWiiBackend::FakeRemote : public Remote {
public:
    FakeRemote(std::weak_ptr<FakeWiiBackend> backend, std::shared_ptr<Device> device)
        : backend_(std::move(backend)), device_(std::move(device)) {}
    // Leaves no mark in the backend: sendEvent() reaches the delegate whether or not this was
    // called.
    void connect() override {
        if (auto d = delegate()) d->remoteConnected(*this);
    }
    void enableReports(bool extension, bool accelerometer, bool irCamera) override {
        auto b = backend_.lock();
        if (!b) return;
        std::lock_guard guard(b->lock_);
        // The string starts afresh, so it shows the last call only: extension and irCamera without
        // accelerometer give "extension ir".
        b->reports_.clear();
        for (auto [on, name] : {std::pair{extension, "extension"}, {accelerometer, "accelerometer"}, {irCamera, "ir"}})
            if (on) b->reports_ += b->reports_.empty() ? name : std::string(" ") + name;
    }
    std::string address() const override {
        auto b = backend_.lock();
        if (!b) return {};
        std::lock_guard guard(b->lock_);
        return b->setup_.address;
    }
    void setLEDMask(uint8_t mask) override {
        if (auto b = backend_.lock()) {
            std::lock_guard guard(b->lock_);
            b->leds_.push_back(mask);
        }
    }
    // Read from the setup each time, so changeExtension() shows at once in a remote made earlier.
    Extension extension() const override {
        auto b = backend_.lock();
        if (!b) return Extension::None;
        std::lock_guard guard(b->lock_);
        return b->setup_.extension;
    }
    std::shared_ptr<Device> device() const override { return device_; }

private:
    std::weak_ptr<FakeWiiBackend> backend_;
    std::shared_ptr<Device> device_;
};

class FakeWiiBackend::FakeDiscovery : public Discovery {
public:
    explicit FakeDiscovery(std::weak_ptr<FakeWiiBackend> backend) : backend_(std::move(backend)) {}
    bool canStart() const override {
        auto b = backend_.lock();
        if (!b) return false;
        std::lock_guard guard(b->lock_);
        return b->bluetooth_;
    }
    // The whole search happens inside this call: isRunning() is true during
    // discoveryStateChanged() and false again by discoveryStopped().
    void start(int32_t) override {
        auto b = backend_.lock();
        if (!b) return;
        bool found;
        {
            std::lock_guard guard(b->lock_);
            ++b->discoveries_;
            found = b->device_ != nullptr;
        }
        running_ = true;
        if (auto d = delegate()) d->discoveryStateChanged(*this);
        running_ = false;
        // The delegate is fetched again, as the first callback may have changed it. The discovery
        // itself must outlive that callback.
        if (auto d = delegate()) d->discoveryStopped(*this, found ? kDiscoveryDone : kDiscoveryNoRemoteFound);
    }
    bool isRunning() const override { return running_; }

private:
    std::weak_ptr<FakeWiiBackend> backend_;
    bool running_ = false;
};

class FakeWiiBackend::FakeManager : public DeviceManager, public std::enable_shared_from_this<FakeManager> {
public:
    explicit FakeManager(std::weak_ptr<FakeWiiBackend> backend) : backend_(std::move(backend)) {}
    void open() override {
        auto b = backend_.lock();
        if (!b || open_) return;
        // Set before found(), which stays silent while the manager is closed.
        open_ = true;
        std::shared_ptr<FakeDevice> device;
        {
            // Registering and reading the device under one lock means a remote plugged in at the
            // same moment is reported either by this call or by plugRemote(), not missed.
            std::lock_guard guard(b->lock_);
            b->managers_.push_back(weak_from_this());
            device = b->device_;
        }
        if (device) found(device);
    }
    // The entry in managers_ stays; the flag alone silences found() and lost().
    void close() override { open_ = false; }
    bool isOpen() const { return open_; }
    void found(const std::shared_ptr<Device>& device) {
        if (auto d = open_ ? delegate() : nullptr) d->deviceFound(*this, device);
    }
    void lost(const std::shared_ptr<Device>& device) {
        if (auto d = open_ ? delegate() : nullptr) d->deviceLost(*this, device);
    }

private:
    std::weak_ptr<FakeWiiBackend> backend_;
    bool open_ = false;
};

std::shared_ptr<Discovery> FakeWiiBackend::makeDiscovery() { return std::make_shared<FakeDiscovery>(weak_from_this()); }

std::shared_ptr<DeviceManager> FakeWiiBackend::makeDeviceManager() {
    return std::make_shared<FakeManager>(weak_from_this());
}

std::shared_ptr<Remote> FakeWiiBackend::makeRemote(const std::shared_ptr<Device>& device) {
    std::lock_guard guard(lock_);
    // The null test is needed because device_ is null too when nothing is plugged in, and the two
    // would compare equal.
    if (!device || device != device_ || !setup_.makesRemote) return nullptr;
    auto remote = std::make_shared<FakeRemote>(weak_from_this(), device);
    // Held weakly: the caller owns the remote, and once it is released sendEvent() returns false.
    remote_ = remote;
    return remote;
}

void FakeWiiBackend::setBluetoothAvailable(bool available) {
    std::lock_guard guard(lock_);
    bluetooth_ = available;
}

// Replaces a remote already plugged in without reporting that one lost.
void FakeWiiBackend::plugRemote(const RemoteSetup& setup) {
    std::vector<std::shared_ptr<FakeManager>> managers;
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard guard(lock_);
        setup_ = setup;
        device_ = device = std::make_shared<FakeDevice>(weak_from_this(), setup.identifier);
        // Strong references keep the managers alive through the callbacks; those already released
        // are skipped.
        for (auto& m : managers_)
            if (auto manager = m.lock()) managers.push_back(manager);
    }
    for (auto& manager : managers) manager->found(device);
}

void FakeWiiBackend::loseRemote() {
    std::vector<std::shared_ptr<FakeManager>> managers;
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard guard(lock_);
        // Leaves device_ null, so a second call reports nothing and makeRemote() refuses the lost
        // device. remote_ is untouched: remoteDisconnected() comes from disconnectRemote().
        device.swap(device_);
        for (auto& m : managers_)
            if (auto manager = m.lock()) managers.push_back(manager);
    }
    if (device)
        for (auto& manager : managers) manager->lost(device);
}

std::shared_ptr<FakeWiiBackend::FakeRemote> FakeWiiBackend::connected() const {
    std::lock_guard guard(lock_);
    return remote_.lock();
}

bool FakeWiiBackend::sendEvent(const Event& event) {
    auto remote = connected();
    auto d = remote ? remote->delegate() : nullptr;
    if (!d) return false;
    d->remoteEvent(*remote, event);
    return true;
}

bool FakeWiiBackend::disconnectRemote() {
    auto remote = connected();
    auto d = remote ? remote->delegate() : nullptr;
    if (!d) return false;
    d->remoteDisconnected(*remote);
    return true;
}

bool FakeWiiBackend::changeExtension(Extension extension) {
    {
        // Stored before the event goes out, so a delegate that asks extension() in its callback
        // gets the new one. The change stays even when no delegate is there and the result is
        // false.
        std::lock_guard guard(lock_);
        setup_.extension = extension;
    }
    Event status;
    status.kind = EventKind::Status;
    status.subkind = kStatusExtensionChanged;
    return sendEvent(status);
}

int FakeWiiBackend::closeCount() const {
    std::lock_guard guard(lock_);
    return closes_;
}

int FakeWiiBackend::discoveriesStarted() const {
    std::lock_guard guard(lock_);
    return discoveries_;
}

int FakeWiiBackend::openManagers() const {
    std::lock_guard guard(lock_);
    int n = 0;
    for (auto& m : managers_)
        if (auto manager = m.lock(); manager && manager->isOpen()) ++n;
    return n;
}

std::vector<uint8_t> FakeWiiBackend::ledMasks() const {
    std::lock_guard guard(lock_);
    return leds_;
}

std::string FakeWiiBackend::enabledReports() const {
    std::lock_guard guard(lock_);
    return reports_;
}

}  // namespace wiikit
