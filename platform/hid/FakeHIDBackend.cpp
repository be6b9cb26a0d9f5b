/*
 * Keeps a list of devices in memory and turns a test's calls into the events that a real backend
 * would raise. Every method takes lock_ for its bookkeeping, and callbacks run only after it is
 * released, so an added callback may call open() without locking the mutex twice. plug() and
 * unplug() also work while the backend is stopped.
 */
#include "platform/hid/FakeHIDBackend.h"

#include <algorithm>

namespace hid {

bool FakeHIDBackend::start(Events events) {
    std::vector<DeviceInfo> present;
    {
        std::lock_guard guard(lock_);
        events_ = std::move(events);
        running_ = true;
        // Devices plugged in before this point are announced from this copy; later ones are
        // announced by plug().
        present = devices_;
    }
    for (const DeviceInfo& d : present)
        if (events_.added) events_.added(d);
    return true;
}

void FakeHIDBackend::stop() {
    std::lock_guard guard(lock_);
    running_ = false;
    // devices_ and refused_ are kept, so a second start() announces the same devices again, all
    // closed.
    open_.clear();
}

bool FakeHIDBackend::open(const std::string& id) {
    std::lock_guard guard(lock_);
    const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const DeviceInfo& d) { return d.id == id; });
    if (!known || refused_.count(id)) return false;
    open_.insert(id);
    return true;
}

void FakeHIDBackend::close(const std::string& id) {
    std::lock_guard guard(lock_);
    open_.erase(id);
}

void FakeHIDBackend::plug(const DeviceInfo& device) {
    Events events;
    {
        std::lock_guard guard(lock_);
        devices_.push_back(device);
        // While stopped the device is only recorded, and the next start() reports it.
        if (!running_) return;
        events = events_;
    }
    if (events.added) events.added(device);
}

void FakeHIDBackend::unplug(const std::string& id) {
    Events events;
    {
        std::lock_guard guard(lock_);
        const auto it =
            std::remove_if(devices_.begin(), devices_.end(), [&](const DeviceInfo& d) { return d.id == id; });
        if (it == devices_.end()) return;
        devices_.erase(it, devices_.end());
        // A device plugged in again under the same id starts out closed.
        open_.erase(id);
        if (!running_) return;
        events = events_;
    }
    if (events.removed) events.removed(id);
}

bool FakeHIDBackend::send(const std::string& id, const std::vector<uint8_t>& report) {
    Events events;
    {
        std::lock_guard guard(lock_);
        if (!running_ || !open_.count(id)) return false;
        events = events_;
    }
    if (events.report) events.report(id, report);
    return true;
}

bool FakeHIDBackend::isOpen(const std::string& id) const {
    std::lock_guard guard(lock_);
    return open_.count(id) > 0;
}

void FakeHIDBackend::refuseOpening(const std::string& id) {
    std::lock_guard guard(lock_);
    refused_.insert(id);
}

}  // namespace hid
