#pragma once
// The process-wide HID layer: a thread of its own takes the backend's devices, keeps the ones worth
// offering as controllers (joysticks, game pads, knob boxes and the like, not keyboards or mice)
// under unique display names, opens them and hands each value change to the device's delegate.
// "KXHIDDevicesChangedNotification" (no object) is posted on that thread after every change of
// the list. The layer publishes no nodes of its own.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"
#include "platform/hid/HIDBackend.h"
#include "platform/hid/HIDUsageNames.h"
#include "platform/hid/KXHIDDevice.h"

inline constexpr const char* KXHIDDevicesChangedNotification = "KXHIDDevicesChangedNotification";

class KXHIDManager : public Object {
    friend struct ::ObjectFactory;

public:
    // Reports waiting for the HID thread beyond this many are dropped.
    static constexpr size_t kMaxPendingReports = 4096;

    // The singleton, made on first use on the kernel's devices with the "HIDUsage" resource.
    static Ref<KXHIDManager> mainManager();
    // Restarts the singleton on another backend (tests), with the usage names of `names`.
    static void useBackend(std::unique_ptr<hid::Backend> backend, std::optional<hid::HIDUsageNames> names = {});

    void prepareToBeDeleted() override;
    void start();
    void stop();
    bool running() const { return running_.load(); }

    // nullptr until the HID thread has started.
    Ref<MutLockArray<KXHIDDevice>> devices() const;
    Ref<KXHIDDevice> deviceForIOHIDDeviceRef(const std::string& id) const;
    // The first of "name", "name 2", "name 3", … that no listed device carries.
    std::optional<std::string> uniqueNameForDeviceNamed(const std::optional<std::string>& name) const;
    std::string displayNameForPage(int64_t page) const { return names_->displayNameForPage(page); }
    std::optional<std::string> displayStringForUsagePage(int64_t page, int64_t usage) const {
        return names_->displayStringForUsage(page, usage);
    }
    const hid::HIDUsageNames& usageNames() const { return *names_; }

    // Runs fn on the HID thread and waits for it (at once when called there); false when the
    // thread is not running.
    bool performOnHIDThreadAndWait(const std::function<void()>& fn);
    bool onHIDThread() const { return std::this_thread::get_id() == threadID_.load(); }

protected:
    KXHIDManager(std::unique_ptr<hid::Backend> backend, hid::HIDUsageNames names);

private:
    void threadedStart();
    void enqueue(std::function<void()> work, bool isReport);
    void deviceAdded(const hid::DeviceInfo& info);
    void deviceRemoved(const std::string& id);
    void reportArrived(const std::string& id, const std::vector<uint8_t>& report);
    void refreshDeviceList();
    bool worthListing(const hid::ReportDescriptor& d) const;

    std::unique_ptr<hid::Backend> backend_;
    std::shared_ptr<const hid::HIDUsageNames> names_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::atomic<std::thread::id> threadID_{};

    std::mutex queueLock_;  // queue_, stopRunning_, pendingReports_
    std::condition_variable queueChanged_;
    std::deque<std::pair<std::function<void()>, bool>> queue_;
    bool stopRunning_ = false;
    size_t pendingReports_ = 0;

    mutable std::mutex devicesLock_;  // devices_ (the array itself is replaced only here)
    Ref<MutLockArray<KXHIDDevice>> devices_;

    // HID thread only: what the backend reports, by id.
    struct Present {
        std::shared_ptr<const hid::DeviceInfo> info;
        std::shared_ptr<const hid::ReportDescriptor> descriptor;
    };
    std::map<std::string, Present> present_;
};
