/*
 * Keeps the list of HID devices current from a single thread. Backend callbacks only queue work
 * through enqueue(); the HID thread takes it in order, updates present_, rebuilds the list and
 * passes input reports to their device. present_ has no lock because that thread alone touches it,
 * while queueLock_ guards the queue and devicesLock_ the pointer to the shared list. Called from
 * another thread, stop() waits for the queue to drain before it stops the backend, so work still
 * queued finds the backend running.
 */
#include "platform/hid/KXHIDManager.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace {
// Held around every use of singleton(). Both are function-local statics, so they exist from their
// first use, whatever order other statics are built in.
std::mutex& singletonLock() {
    static std::mutex lock;
    return lock;
}
Ref<KXHIDManager>& singleton() {
    static Ref<KXHIDManager> manager;
    return manager;
}
}  // namespace

KXHIDManager::KXHIDManager(std::unique_ptr<hid::Backend> backend, hid::HIDUsageNames names)
    : backend_(std::move(backend)), names_(std::make_shared<const hid::HIDUsageNames>(std::move(names))) {
    // Made first, so it outlives the HID thread, which posts into it until the manager stops.
    NotificationCenter::defaultCenter();
}

// The lock is held through start(), so a second caller gets a manager whose start() has returned.
// That does not wait for the HID thread, so the list may still be empty.
Ref<KXHIDManager> KXHIDManager::mainManager() {
    std::lock_guard guard(singletonLock());
    Ref<KXHIDManager>& manager = singleton();
    if (!manager) {
        manager = makeObject<KXHIDManager>(hid::makeSystemBackend(),
                                           hid::HIDUsageNames::load(paths::resourcesFolder() + "/HIDUsage.plist"));
        manager->start();
    }
    return manager;
}

void KXHIDManager::useBackend(std::unique_ptr<hid::Backend> backend, std::optional<hid::HIDUsageNames> names) {
    Ref<KXHIDManager> old;
    {
        std::lock_guard guard(singletonLock());
        old = singleton();
        if (!names) names = hid::HIDUsageNames::load(paths::resourcesFolder() + "/HIDUsage.plist");
        singleton() = makeObject<KXHIDManager>(std::move(backend), std::move(*names));
        singleton()->start();
    }
    // Done once singletonLock() is let go: stopping joins the old HID thread, and a callback
    // running there may itself call mainManager(), which takes that lock.
    if (old) old->prepareToBeDeleted();
}

void KXHIDManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Called from another thread, this returns with the HID thread ended, so no queued arrival can
    // list or start a device while the ones below are being stopped.
    stop();
    if (auto list = devices()) {
        for (const Ref<KXHIDDevice>& d : list->lockCreateArrayCopy()) d->stop();
        list->lockRemoveAllObjects();
    }
    Object::prepareToBeDeleted();
}

void KXHIDManager::start() {
    // The exchange lets one of several simultaneous callers through; the others return at once.
    if (objectDeleted() || running_.exchange(true)) return;
    {
        std::lock_guard guard(queueLock_);
        stopRunning_ = false;
    }
    {
        std::lock_guard guard(devicesLock_);
        if (!devices_) devices_ = MutLockArray<KXHIDDevice>::make();
    }
    // The backend's events queue up in order from here on; the thread takes them.
    hid::Backend::Events events;
    // Each callback copies its arguments into the queued call, which runs later on another thread.
    events.added = [this](const hid::DeviceInfo& info) { enqueue([this, info] { deviceAdded(info); }, false); };
    events.removed = [this](const std::string& id) { enqueue([this, id] { deviceRemoved(id); }, false); };
    events.report = [this](const std::string& id, std::vector<uint8_t> report) {
        enqueue([this, id, report = std::move(report)] { reportArrived(id, report); }, true);
    };
    // NodeBackend reports the nodes already there from inside its start(), before thread_ exists;
    // those arrivals wait in the queue. On failure running_ goes back to false, so start() can be
    // tried again.
    if (!backend_ || !backend_->start(std::move(events))) {
        KXLog("err: failed to start JEXO HID manager");
        running_.store(false);
        return;
    }
    thread_ = std::thread([this] { threadedStart(); });
}

void KXHIDManager::stop() {
    if (!running_.exchange(false)) return;
    {
        // Set under queueLock_, so the HID thread cannot test the flag, miss the change and then
        // sleep through the notify.
        std::lock_guard guard(queueLock_);
        stopRunning_ = true;
    }
    queueChanged_.notify_all();
    if (thread_.joinable()) {
        if (onHIDThread())
            thread_.detach();  // a delegate stopping the manager from its callback
        else
            thread_.join();
    }
    if (backend_) backend_->stop();
}

Ref<MutLockArray<KXHIDDevice>> KXHIDManager::devices() const {
    std::lock_guard guard(devicesLock_);
    return devices_;
}

Ref<KXHIDDevice> KXHIDManager::deviceForIOHIDDeviceRef(const std::string& id) const {
    Ref<MutLockArray<KXHIDDevice>> list = devices();
    if (!list) return nullptr;
    Ref<KXHIDDevice> found;
    // The visit has no early exit, so the test of `found` keeps the first match.
    list->lockForEach([&](const Ref<KXHIDDevice>& d) {
        if (!found && d->deviceRef() == id) found = d;
    });
    return found;
}

std::optional<std::string> KXHIDManager::uniqueNameForDeviceNamed(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    std::vector<std::string> taken;
    if (Ref<MutLockArray<KXHIDDevice>> list = devices())
        list->lockForEach([&](const Ref<KXHIDDevice>& d) { taken.push_back(d->JEXOName()); });
    auto free = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) == taken.end();
    };
    // Gaps are filled: with "Pad" and "Pad 2" listed the next one is "Pad 3", but once "Pad" has
    // been unplugged the next one is "Pad" again.
    if (free(*name)) return *name;
    for (size_t k = 2;; ++k)
        if (std::string candidate = *name + " " + std::to_string(k); free(candidate)) return candidate;
}

bool KXHIDManager::performOnHIDThreadAndWait(const std::function<void()>& fn) {
    // Queuing from the HID thread and then waiting would block the very thread that has to run the
    // call.
    if (onHIDThread()) {
        fn();
        return true;
    }
    if (!running_.load()) return false;
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    // The call refers to fn and the locals of this frame, which stay alive because the frame waits
    // for `done`. It is queued as a non-report, so neither the report limit nor a stop drops it.
    enqueue(
        [&] {
            fn();
            // The notify happens with the lock held; otherwise the waiter could return and destroy
            // doneChanged while it is still being notified.
            std::lock_guard guard(doneLock);
            done = true;
            doneChanged.notify_all();
        },
        false);
    std::unique_lock guard(doneLock);
    // The thread runs every queued call before it ends, so this wait ends too.
    doneChanged.wait(guard, [&] { return done; });
    return true;
}

void KXHIDManager::enqueue(std::function<void()> work, bool isReport) {
    {
        std::lock_guard guard(queueLock_);
        if (isReport) {
            // The limit counts waiting reports only. With 4096 of them queued the next report is
            // lost, but an arrival, a removal or a waited-for call still gets in.
            if (pendingReports_ >= kMaxPendingReports) return;
            ++pendingReports_;
        }
        queue_.emplace_back(std::move(work), isReport);
    }
    queueChanged_.notify_one();
}

// ---- the HID thread

void KXHIDManager::threadedStart() {
    // Stored before any work runs, so that onHIDThread() holds in every callback. The empty id
    // stored at the end equals that of no running thread.
    threadID_.store(std::this_thread::get_id());
    refreshDeviceList();
    for (;;) {
        std::pair<std::function<void()>, bool> next;
        bool stopping = false;
        {
            std::unique_lock guard(queueLock_);
            queueChanged_.wait(guard, [&] { return stopRunning_ || !queue_.empty(); });
            if (queue_.empty()) break;  // asked to stop, and nothing is left to run
            next = std::move(queue_.front());
            queue_.pop_front();
            if (next.second) --pendingReports_;
            stopping = stopRunning_;
        }
        // Once asked to stop, reports are dropped; calls that others wait for still run.
        if (!stopping || !next.second) next.first();
    }
    threadID_.store({});
}

bool KXHIDManager::worthListing(const hid::ReportDescriptor& d) const {
    if (d.applicationUsages.empty()) return false;
    // The first application usage alone can rule a device out: {1, 6} (keyboard) or {1, 2} (mouse)
    // is refused even when a later usage has a match, and so is page 17, while page 16 passes on.
    // After that one matching usage anywhere in the list is enough.
    const hid::UsagePair primary = d.applicationUsages.front();
    if (primary.usagePage == 1 && (primary.usage == 6 || primary.usage == 2)) return false;
    if (primary.usagePage > 16) return false;
    return std::any_of(d.applicationUsages.begin(), d.applicationUsages.end(),
                       [&](const hid::UsagePair& u) { return names_->matches(u.usagePage, u.usage); });
}

void KXHIDManager::deviceAdded(const hid::DeviceInfo& info) {
    std::string error;
    auto parsed = hid::parseReportDescriptor(info.reportDescriptor.data(), info.reportDescriptor.size(), &error);
    // A refused descriptor leaves present_ and the list as they were, and no notification is
    // posted.
    if (!parsed) {
        KXLog("\t\terr: refused the report descriptor of %s (%s)", info.id.c_str(), error.c_str());
        return;
    }
    present_[info.id] = {std::make_shared<const hid::DeviceInfo>(info),
                         std::make_shared<const hid::ReportDescriptor>(std::move(*parsed))};
    refreshDeviceList();
}

void KXHIDManager::refreshDeviceList() {
    Ref<MutLockArray<KXHIDDevice>> list = devices();
    if (!list) return;
    std::vector<Ref<KXHIDDevice>> kept;
    for (const auto& [id, present] : present_) {
        if (!worthListing(*present.descriptor)) continue;
        // A device already listed keeps its object, and with it its delegate and unique name.
        Ref<KXHIDDevice> device = deviceForIOHIDDeviceRef(id);
        if (!device) {
            const std::string product = present.info->product.empty() ? "Unknown Device" : present.info->product;
            // Devices may outlive the manager (a plug-in still holds one): they reach it weakly.
            std::weak_ptr<Object> weak = weak_from_this();
            KXHIDDevice::Opener opener{[weak](const std::string& i) {
                                           auto m = std::static_pointer_cast<KXHIDManager>(weak.lock());
                                           return m && !m->objectDeleted() && m->backend_->open(i);
                                       },
                                       [weak](const std::string& i) {
                                           // Unlike opening, closing does not ask objectDeleted(),
                                           // so a device can still give its node back while the
                                           // manager is going away.
                                           if (auto m = std::static_pointer_cast<KXHIDManager>(weak.lock()))
                                               m->backend_->close(i);
                                       }};
            device = KXHIDDevice::initWithDeviceRef(present.info, present.descriptor, names_,
                                                    *uniqueNameForDeviceNamed(product), std::move(opener));
            // Listed at once, so that the next device of the same name takes the next number.
            list->lockAddObject(device);
        }
        kept.push_back(device);
        device->start();
    }
    // Sorted by product name, not by the numbered one. Equal names keep the order of present_,
    // which is by id as text, so an id ending in "10" comes before one ending in "2".
    std::stable_sort(kept.begin(), kept.end(), [](const Ref<KXHIDDevice>& a, const Ref<KXHIDDevice>& b) {
        return a->deviceName() < b->deviceName();
    });
    list->lockReplaceWithObjectsFromArray(kept);
    NotificationCenter::defaultCenter().post(KXHIDDevicesChangedNotification);
}

void KXHIDManager::deviceRemoved(const std::string& id) {
    const bool wasPresent = present_.erase(id) > 0;
    Ref<KXHIDDevice> device = deviceForIOHIDDeviceRef(id);
    if (!device && wasPresent) return;  // a device that was not offered (a keyboard, a mouse)
    if (!device) {
        KXLog("\t\terr: device to remove was nil, %s", "Handle_RemovalCallback");
        return;
    }
    // The delegate hears of the removal while the device is still running and listed, so it can
    // still look it up.
    if (Ref<KXHIDDeviceDelegate> d = device->delegate()) d->deviceWasRemoved(device);
    device->stop();
    if (Ref<MutLockArray<KXHIDDevice>> list = devices()) list->lockRemoveIdenticalPtr(device);
    NotificationCenter::defaultCenter().post(KXHIDDevicesChangedNotification);
}

void KXHIDManager::reportArrived(const std::string& id, const std::vector<uint8_t>& report) {
    // A report whose device is not listed, or was removed while the report waited, is ignored.
    if (Ref<KXHIDDevice> device = deviceForIOHIDDeviceRef(id)) device->handleReport(report.data(), report.size());
}
