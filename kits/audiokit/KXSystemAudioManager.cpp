/*
 * Keeps the list of audio devices in step with the backend and the ignore list. Backend notices
 * and changed settings lead to refreshDeviceList(), which compares the current list with the
 * virtual devices and the backend's identifiers, makes or tears down devices and passes on the
 * preferred rate and buffer size. refreshLock_ puts those passes and a change of backend in
 * sequence, while lock_ guards the lists and settings for short accesses. Calls that can stop or
 * restart a device work on copies, outside lock_.
 */
#include "kits/audiokit/KXSystemAudioManager.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"

KXSystemAudioManager::KXSystemAudioManager(const Ref<AudioDeviceBackend>& backend) : backend_(backend) {}

Ref<KXSystemAudioManager> KXSystemAudioManager::defaultManager() {
    // Initialised once, even with several threads calling, with the backend current at that
    // moment; a later change goes through useBackend().
    static Ref<KXSystemAudioManager> manager = makeWithBackend(AudioDeviceBackend::current());
    return manager;
}

Ref<KXSystemAudioManager> KXSystemAudioManager::makeWithBackend(const Ref<AudioDeviceBackend>& backend) {
    auto m = makeObject<KXSystemAudioManager>(backend);
    // Takes a reference to the finished manager, so it runs after makeObject() and not in the
    // constructor.
    m->listen();
    return m;
}

void KXSystemAudioManager::listen() {
    WeakRef<KXSystemAudioManager> weak = selfRef<KXSystemAudioManager>();
    listener_ = backend_->addListener([weak](AudioDeviceBackend::Change change, uint32_t) {
        auto self = weak.lock();
        if (!self) return;
        switch (change) {
            case AudioDeviceBackend::Change::devices:
            case AudioDeviceBackend::Change::defaultInput:
            case AudioDeviceBackend::Change::defaultOutput: self->refreshDeviceList(); break;
            case AudioDeviceBackend::Change::streamFormat:
                // Refreshing the settings can stop and restart I/O; on the main queue that does
                // not happen inside the backend's callback.
                dispatch::main()->async([weak] {
                    if (auto s = weak.lock()) s->refreshDeviceSettings();
                });
                break;
            case AudioDeviceBackend::Change::volume: break;
        }
    });
}

void KXSystemAudioManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Removed first, so that a new device notice does not fill the list again during teardown.
    if (listener_) backend_->removeListener(listener_);
    std::vector<Ref<KXSystemAudioDevice>> all;
    {
        std::lock_guard guard(lock_);
        all.swap(devices_);
    }
    for (auto& d : all) d->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

bool KXSystemAudioManager::enableSystemDevices() const {
    std::lock_guard guard(lock_);
    return enableSystemDevices_;
}

void KXSystemAudioManager::setEnableSystemDevices(bool enable) {
    {
        std::lock_guard guard(lock_);
        if (enableSystemDevices_ == enable) return;
        enableSystemDevices_ = enable;
    }
    refreshDeviceList();
}

void KXSystemAudioManager::ignoreDevicesNamed(const std::string& name) {
    bool refresh;
    {
        std::lock_guard guard(lock_);
        if (std::find(excludes_.begin(), excludes_.end(), name) != excludes_.end()) return;
        excludes_.push_back(name);
        refresh = enableSystemDevices_;
    }
    if (refresh) refreshDeviceList();
}

void KXSystemAudioManager::stopIgnoringDevicesNamed(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        std::erase(excludes_, name);
    }
    refreshDeviceList();
}

// Matches by prefix, the same rule a hardware device applies to the list it is given. An empty
// name is not ignored, whatever the entries are.
bool KXSystemAudioManager::shouldIgnoreDeviceNamed(const std::string& name) const {
    if (name.empty()) return false;
    std::lock_guard guard(lock_);
    for (auto& e : excludes_)
        if (name.rfind(e, 0) == 0) return true;
    return false;
}

std::vector<Ref<KXSystemAudioDevice>> KXSystemAudioManager::devices() const {
    std::lock_guard guard(lock_);
    return devices_;
}

std::vector<Ref<KXSystemAudioVirtualDevice>> KXSystemAudioManager::virtualDevices() const {
    std::lock_guard guard(lock_);
    return virtualDevices_;
}

void KXSystemAudioManager::refreshDeviceList() {
    std::lock_guard serial(refreshLock_);
    refreshes_.fetch_add(1);
    std::vector<std::string> ignore;
    bool systemDevices;
    {
        std::lock_guard guard(lock_);
        ignore = excludes_;
        systemDevices = enableSystemDevices_;
    }
    const uint32_t defaultIn = backend_->defaultInputDevice();
    const uint32_t defaultOut = backend_->defaultOutputDevice();
    const std::vector<uint32_t> ids = backend_->deviceIDs();
    // The whole list starts out marked for removal, and what is still wanted is taken off again.
    // With devices 41 and 57 listed and 57 and 60 reported, 57 is kept, 60 is made and 41 is torn
    // down. A virtual device dropped from virtualDevices_ goes the same way if no other has its
    // name.
    std::vector<Ref<KXSystemAudioDevice>> remove = devices(), add;
    auto keep = [&](const Ref<KXSystemAudioDevice>& d) { std::erase(remove, d); };
    for (auto& v : virtualDevices()) {
        auto listed = deviceNamed(v->deviceName());
        bool ignored = shouldIgnoreDeviceNamed(v->deviceName());
        if (listed && !ignored)
            keep(listed);
        else if (!listed && !ignored)
            add.push_back(v);
    }
    for (uint32_t id : ids) {
        Ref<KXSystemAudioDevice> found = deviceWithID(id);
        if (systemDevices) {
            if (found && !shouldIgnoreDeviceNamed(found->deviceName())) {
                keep(found);
            } else if (!found) {
                auto made = KXSystemAudioHardwareDevice::createWithAudioDeviceIDWithIgnoreList(id, ignore);
                // The name is tested again against the current excludes_, which may have grown
                // since the copy in ignore was taken.
                if (made && !made->ignoreDevice() && !shouldIgnoreDeviceNamed(made->deviceName())) {
                    found = made;
                    add.push_back(made);
                } else if (made) {
                    made->prepareToBeDeleted();
                }
            }
        }
        if (found && id == defaultIn) KXAudioInputNode::setDefaultInputName(found->deviceName());
        // The default output goes by the name of its output node, which can differ from the
        // device's because node names are made unique.
        if (found && id == defaultOut) {
            auto out = found->outputNode();
            KXAudioOutputNode::setDefaultOutputName(out ? out->name() : found->deviceName());
        }
    }
    for (auto& d : remove) d->prepareToBeDeleted();
    std::vector<Ref<KXSystemAudioDevice>> now;
    double rate;
    int64_t frames;
    {
        // Removals and additions happen under one lock, so devices() returns either the old list
        // or the new one.
        std::lock_guard guard(lock_);
        std::erase_if(devices_,
                      [&](const auto& d) { return std::find(remove.begin(), remove.end(), d) != remove.end(); });
        devices_.insert(devices_.end(), add.begin(), add.end());
        now = devices_;
        rate = preferredSampleRate_;
        frames = preferredBufferSize_;
    }
    for (auto& d : now) {
        // The rate goes first because a hardware device scales the buffer size by the rate in
        // force: 512 frames become 1024 once it runs at 96000.
        d->setDeviceSampleRate(rate);
        d->setDeviceBufferSize(frames);
    }
}

void KXSystemAudioManager::useBackend(const Ref<AudioDeviceBackend>& backend) {
    if (!backend || objectDeleted()) return;
    std::vector<Ref<KXSystemAudioDevice>> stale;
    {
        std::lock_guard serial(refreshLock_);
        if (backend == backend_) return;
        // The identifier belongs to the old backend, so the listener has to go before backend_
        // changes. refreshLock_ keeps a refresh from running partly on one backend and partly on
        // the other.
        if (listener_) backend_->removeListener(listener_);
        listener_ = 0;
        {
            // The virtual devices are this manager's own and stay.
            std::lock_guard guard(lock_);
            std::erase_if(devices_, [&](const Ref<KXSystemAudioDevice>& d) {
                if (!std::dynamic_pointer_cast<KXSystemAudioHardwareDevice>(d)) return false;
                stale.push_back(d);
                return true;
            });
        }
        backend_ = backend;
        listen();
    }
    // Each hardware device holds the backend it was made with, so its I/O and its listener are
    // still ended there after the switch.
    for (auto& d : stale) d->prepareToBeDeleted();
    refreshDeviceList();
}

void KXSystemAudioManager::refreshDeviceSettings() {
    for (auto& d : devices()) d->refreshDeviceSettings();
}

Ref<KXSystemAudioDevice> KXSystemAudioManager::deviceNamed(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (auto& d : devices())
        if (d->deviceName() == name) return d;
    return nullptr;
}

Ref<KXSystemAudioDevice> KXSystemAudioManager::deviceWithID(uint32_t deviceID) const {
    if (deviceID == kAudioObjectUnknown) return nullptr;
    for (auto& d : devices())
        if (std::dynamic_pointer_cast<KXSystemAudioHardwareDevice>(d) && d->deviceID() == deviceID) return d;
    return nullptr;
}

void KXSystemAudioManager::setSystemDefaultOutputDevice(const std::string& name) {
    auto d = std::dynamic_pointer_cast<KXSystemAudioHardwareDevice>(deviceNamed(name));
    Ref<AudioDeviceBackend> backend;
    {
        std::lock_guard serial(refreshLock_);
        backend = backend_;
    }
    // Called after refreshLock_ is released, since a change of the default output leads to
    // refreshDeviceList(), which takes that lock.
    if (d) backend->setDefaultOutputDevice(d->deviceID());
}

std::string KXSystemAudioManager::uniqueVirtualIdentifier() const {
    // Repeated until no virtual device has it (a single pass can land on an identifier passed before).
    auto list = virtualDevices();
    std::string candidate = "KXAVD1";
    // The counter only rises and the list is a fixed copy, so the search ends. With KXAVD4 and
    // KXAVD1 listed in that order, the first pass meets KXAVD1 and moves to KXAVD4, the second
    // meets KXAVD4 and moves to KXAVD5, and the third finds no clash.
    long counter = static_cast<long>(list.size()) + 2;
    for (bool clash = true; clash;) {
        clash = false;
        for (auto& v : list)
            if (v->UIDString() == candidate) {
                candidate = "KXAVD" + std::to_string(counter++);
                clash = true;
            }
    }
    return candidate;
}

Ref<KXSystemAudioVirtualDevice> KXSystemAudioManager::addVirtualDevice() {
    auto v = KXSystemAudioVirtualDevice::createWithUIDStringAndDeviceName(uniqueVirtualIdentifier(), "No Device");
    if (!v) return nullptr;
    {
        std::lock_guard guard(lock_);
        virtualDevices_.push_back(v);
    }
    v->setInputChannelCount(0);
    v->setOutputChannelCount(2);
    v->refreshDescription();
    // Finds the new device in virtualDevices_ but not yet in devices_, and adds it there.
    refreshDeviceList();
    return v;
}

Ref<KXSystemAudioVirtualDevice> KXSystemAudioManager::addVirtualDeviceWithName(const std::string& name, int32_t inputs,
                                                                               int32_t outputs, float rate) {
    auto v = KXSystemAudioVirtualDevice::createWithUIDStringAndDeviceName(uniqueVirtualIdentifier(),
                                                                          name.empty() ? "No Name" : name);
    if (!v) return nullptr;
    {
        std::lock_guard guard(lock_);
        virtualDevices_.push_back(v);
    }
    v->setInputChannelCount(inputs);
    v->setOutputChannelCount(outputs);
    v->setDeviceSampleRate(double(rate));
    v->refreshDescription();
    refreshDeviceList();
    return v;
}

void KXSystemAudioManager::removeVirtualDeviceNamed(const std::string& name) {
    if (name.empty()) return;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(virtualDevices_.rbegin(), virtualDevices_.rend(),
                               [&](const auto& v) { return v->deviceName() == name; });
        if (it == virtualDevices_.rend()) return;
        // base() lies one past the element of a reverse iterator: for a match at index 1,
        // it.base() is index 2 and next(it).base() is index 1. The search runs from the end, so of
        // several equal names the newest goes.
        virtualDevices_.erase(std::next(it).base());
    }
    refreshDeviceList();
}

double KXSystemAudioManager::preferredSampleRate() const {
    std::lock_guard guard(lock_);
    return preferredSampleRate_;
}

void KXSystemAudioManager::setPreferredSampleRate(double rate) {
    {
        std::lock_guard guard(lock_);
        // Stored before it is passed on, so that devices added by a later refresh get it too.
        // Hardware devices pass over rates below 1.
        preferredSampleRate_ = rate;
    }
    for (auto& d : devices()) d->setDeviceSampleRate(rate);
}

int64_t KXSystemAudioManager::preferredBufferSize() const {
    std::lock_guard guard(lock_);
    return preferredBufferSize_;
}

void KXSystemAudioManager::setPreferredBufferSize(int64_t frames) {
    {
        std::lock_guard guard(lock_);
        // Hardware devices pass over sizes below 256, although the value is kept here.
        preferredBufferSize_ = frames;
    }
    for (auto& d : devices()) d->setDeviceBufferSize(frames);
}

std::string KXSystemAudioManager::verboseDescriptionString() const {
    std::string s = "Device List:\n";
    for (auto& d : devices()) s += "\n" + d->verboseDescriptionString();
    return s;
}
