/*
 * Keeps the process's devices in an input and an output list, and fills them from the hardware. A
 * change reported by the backend, or a list read, leads to refreshDeviceList, which compares the
 * backend's ids with the devices already held, updates the default names and hands the differences
 * to the manager. refreshLock_ covers the comparison but not the hand-over: adding and removing
 * post notifications on the calling thread, and an observer that asked the controller for its
 * devices would wait for a lock its own thread holds.
 */
#include "app/audio/KXAudioManager.h"

#include "platform/audio/AlsaAudioBackend.h"
#include "platform/foundation/NotificationCenter.h"

const Ref<KXAudioManager>& KXAudioManager::defaultManager() {
    static const auto* manager = new Ref<KXAudioManager>(makeObject<KXAudioManager>());  // lives for the process
    return *manager;
}

// Sorts the device by its channel counts at this moment: with 2 inputs and 2 outputs it goes into
// both lists, with none into neither. The look-up and the insertion share one write lock, so two
// threads adding the same device cannot list it twice.
void KXAudioManager::add(const Ref<KXAudioDevice>& device) {
    if (!device) return;
    auto addTo = [&](const Ref<MutLockArray<KXAudioDevice>>& list) {
        list->writeLocked([&] {
            if (!list->containsIdenticalPtr(device)) list->addObject(device);
        });
    };
    if (device->inputChannelCount() > 0) addTo(inputs_);
    if (device->outputChannelCount() > 0) addTo(outputs_);
    NotificationCenter::defaultCenter().post(KXAudioDevicesChangedNotification);
}

void KXAudioManager::remove(const Ref<KXAudioDevice>& device) {
    if (!device) return;
    // Tries both lists whatever the channel counts are now, as they may have changed since add().
    inputs_->lockRemoveObject(device);
    outputs_->lockRemoveObject(device);
    NotificationCenter::defaultCenter().post(KXAudioDevicesChangedNotification);
}

// Searches inputs before outputs, so where an input and an output share a name the input is
// returned. Outputs match by name alone, not by UID. A callback returns false to end the walk at
// its first match; with no match the result is nullptr.
Ref<KXAudioDevice> KXAudioManager::deviceNamed(const std::string& name) const {
    std::string wanted = name;
    // With a default input called "Mic", "<Default>" becomes "Mic"; with none set, the placeholder
    // itself is looked up as a plain name.
    if (name == "<Default>" && !defaultInputDeviceName().empty()) wanted = defaultInputDeviceName();
    Ref<KXAudioDevice> found;
    inputs_->lockForEach([&](const Ref<KXAudioDevice>& d) {
        if (d->deviceName() != wanted && d->UIDString() != wanted) return true;
        found = d;
        return false;
    });
    if (found) return found;
    // Replaced after the inputs were searched, so the default output's name is looked for among
    // the outputs alone.
    if (name == "<Default Output>" && !defaultOutputDeviceName().empty()) wanted = defaultOutputDeviceName();
    outputs_->lockForEach([&](const Ref<KXAudioDevice>& d) {
        if (d->deviceName() != wanted) return true;
        found = d;
        return false;
    });
    return found;
}

Ref<KXAudioDevice> KXAudioManager::defaultInputDevice() const {
    const std::string n = defaultInputDeviceName();
    return n.empty() ? nullptr : deviceNamed(n);
}
Ref<KXAudioDevice> KXAudioManager::defaultOutputDevice() const {
    const std::string n = defaultOutputDeviceName();
    return n.empty() ? nullptr : deviceNamed(n);
}
std::string KXAudioManager::defaultInputDeviceName() const {
    std::lock_guard guard(nameLock_);
    return defaultInputName_;
}
void KXAudioManager::setDefaultInputDeviceName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    defaultInputName_ = name;
}
std::string KXAudioManager::defaultOutputDeviceName() const {
    std::lock_guard guard(nameLock_);
    return defaultOutputName_;
}
void KXAudioManager::setDefaultOutputDeviceName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    defaultOutputName_ = name;
}

// ---- KXBuiltInAudioDevicesController

const Ref<KXBuiltInAudioDevicesController>& KXBuiltInAudioDevicesController::defaultController() {
    // Never destroyed: devices may still run on their I/O threads while the process exits.
    static const auto* controller = new Ref<KXBuiltInAudioDevicesController>([] {
        auto c = makeObject<KXBuiltInAudioDevicesController>();
        c->useBackend(AudioDeviceBackend::current());
        return c;
    }());
    return *controller;
}

KXBuiltInAudioDevicesController::~KXBuiltInAudioDevicesController() = default;

void KXBuiltInAudioDevicesController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Without a backend the listener is unregistered and the devices held are retired, all before
    // the base class's own teardown.
    useBackend(nullptr);
    Object::prepareToBeDeleted();
}

void KXBuiltInAudioDevicesController::useBackend(const Ref<AudioDeviceBackend>& backend) {
    std::vector<Ref<KXAudioHardwareDevice>> stale;
    {
        std::lock_guard guard(refreshLock_);
        // The old listener goes first, so passing the current backend again renews the
        // registration instead of doubling it; the device objects are then kept.
        if (backend_ && listenerToken_) backend_->removeListener(listenerToken_);
        listenerToken_ = 0;
        // Another backend's devices are other devices, whatever their numbers.
        if (backend != backend_) {
            stale = devices_->lockCreateArrayCopy();
            devices_->lockReplaceWithObjectsFromArray({});
        }
        backend_ = backend;
        if (backend_) {
            // Held weakly, so the registered listener does not keep the controller alive and a
            // late call does nothing.
            WeakRef<KXBuiltInAudioDevicesController> weak = selfRef<KXBuiltInAudioDevicesController>();
            listenerToken_ = backend_->addListener([weak](AudioDeviceBackend::Change change, uint32_t) {
                if (change != AudioDeviceBackend::Change::devices &&
                    change != AudioDeviceBackend::Change::defaultInput &&
                    change != AudioDeviceBackend::Change::defaultOutput)
                    return;
                if (auto self = weak.lock()) self->refreshDeviceList();
            });
        }
    }
    for (auto& d : stale) {
        d->prepareToBeDeleted();
        KXAudioManager::removeDevice(d);
    }
    refreshDeviceList();
}

void KXBuiltInAudioDevicesController::rescan() {
    Ref<AudioDeviceBackend> backend;
    {
        std::lock_guard guard(refreshLock_);
        backend = backend_;
    }
    // Called without refreshLock_: a change reported from inside refresh() would come back through
    // the listener to refreshDeviceList, which takes that lock.
    if (auto alsa = std::dynamic_pointer_cast<AlsaAudioBackend>(backend)) alsa->refresh();
    refreshDeviceList();
}

// Matches devices by id and keeps the objects of those still present, so their users are
// undisturbed. With devices 1 and 2 held and ids {2, 3} reported, 2 is kept, 3 is created and 1
// vanishes. Without a backend the id list is empty and all of them vanish.
void KXBuiltInAudioDevicesController::refreshDeviceList() {
    std::vector<Ref<KXAudioHardwareDevice>> added, vanished;
    {
        // Held for the whole comparison; otherwise a listener call and a rescan() at the same time
        // could both create a device for one new id.
        std::lock_guard guard(refreshLock_);
        auto manager = KXAudioManager::defaultManager();
        std::vector<uint32_t> ids;
        uint32_t defIn = 0, defOut = 0;
        if (backend_) {
            ids = backend_->deviceIDs();
            defIn = backend_->defaultInputDevice();
            defOut = backend_->defaultOutputDevice();
        }
        auto known = devices_->lockCreateArrayCopy();
        std::vector<Ref<KXAudioHardwareDevice>> kept;
        for (uint32_t id : ids) {
            Ref<KXAudioHardwareDevice> device;
            for (auto& d : known)
                if (d->deviceID() == id) device = d;
            if (!device) {
                device = KXAudioHardwareDevice::createWithAudioDeviceID(id, backend_);
                added.push_back(device);
            } else {
                kept.push_back(device);
            }
            if (id == defIn) manager->setDefaultInputDeviceName(device->deviceName());
            if (id == defOut) manager->setDefaultOutputDeviceName(device->deviceName());
        }
        for (auto& d : known) {
            bool listed = false;
            for (auto& k : kept) listed = listed || k == d;
            if (!listed) vanished.push_back(d);
        }
        // An id of 0 means there is no default, so the old name is cleared and
        // defaultInputDevice() returns nullptr.
        if (defIn == 0) manager->setDefaultInputDeviceName({});
        if (defOut == 0) manager->setDefaultOutputDeviceName({});
        kept.insert(kept.end(), added.begin(), added.end());
        devices_->lockReplaceWithObjectsFromArray(kept);
    }
    // Vanished devices leave before new ones are registered, so hardware that returns under a new
    // id and the same name is not found through its retired object.
    for (auto& d : vanished) {
        d->prepareToBeDeleted();
        KXAudioManager::removeDevice(d);
    }
    for (auto& d : added) KXAudioManager::addDevice(d);
}

// Matches the exact name in the list as last refreshed, without the UIDs and placeholders that the
// manager accepts.
Ref<KXAudioHardwareDevice> KXBuiltInAudioDevicesController::deviceNamed(const std::string& name) const {
    Ref<KXAudioHardwareDevice> found;
    devices_->lockForEach([&](const Ref<KXAudioHardwareDevice>& d) {
        if (d->deviceName() != name) return true;
        found = d;
        return false;
    });
    return found;
}

Ref<KXAudioHardwareDevice> KXBuiltInAudioDevicesController::deviceWithID(uint32_t deviceID) const {
    if (deviceID == kAudioObjectUnknown) return nullptr;
    Ref<KXAudioHardwareDevice> found;
    devices_->lockForEach([&](const Ref<KXAudioHardwareDevice>& d) {
        if (d->deviceID() != deviceID) return true;
        found = d;
        return false;
    });
    return found;
}

std::vector<Ref<KXAudioHardwareDevice>> KXBuiltInAudioDevicesController::inputDevices() {
    // The rescan makes this more than a getter: it can create and retire devices and post
    // notifications before it returns.
    rescan();
    std::vector<Ref<KXAudioHardwareDevice>> out;
    for (auto& d : devices_->lockCreateArrayCopy())
        if (d->inputChannelCount()) out.push_back(d);
    return out;
}

std::vector<Ref<KXAudioHardwareDevice>> KXBuiltInAudioDevicesController::outputDevices() {
    rescan();
    std::vector<Ref<KXAudioHardwareDevice>> out;
    for (auto& d : devices_->lockCreateArrayCopy())
        if (d->outputChannelCount()) out.push_back(d);
    return out;
}
