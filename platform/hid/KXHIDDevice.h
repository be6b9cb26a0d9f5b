#pragma once
// One HID device the manager lists: its properties, its input elements, its unique display name
// and a weak delegate that receives each value change (on the HID manager's thread) and hears
// when the device is unplugged. A device with a delegate counts as in use.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/hid/HIDBackend.h"
#include "platform/hid/HIDReportDescriptor.h"

namespace hid {
class HIDUsageNames;
}
class KXHIDDevice;
class KXHIDDeviceElement;
class KXHIDMessage;

class KXHIDDeviceDelegate {
public:
    virtual ~KXHIDDeviceDelegate() = default;
    virtual void receivedHIDMessage(const Ref<KXHIDMessage>& message, const Ref<KXHIDDevice>& device) = 0;
    virtual void deviceWasRemoved(const Ref<KXHIDDevice>& device) = 0;
};

class KXHIDDevice : public Object {
    friend struct ::ObjectFactory;

public:
    // How a device opens and closes its backend node (by the backend's id).
    struct Opener {
        std::function<bool(const std::string& id)> open;
        std::function<void(const std::string& id)> close;
    };

    // nullptr without a device. A device without a product name is "Unknown Device".
    static Ref<KXHIDDevice> initWithDeviceRef(const std::shared_ptr<const hid::DeviceInfo>& info,
                                              const std::shared_ptr<const hid::ReportDescriptor>& descriptor,
                                              const std::shared_ptr<const hid::HIDUsageNames>& names,
                                              const std::string& jexoName, Opener opener);
    void prepareToBeDeleted() override;

    // Opens the device once and loads its elements; "error: opening HID device" when it cannot.
    void start();
    void stop();
    bool running() const { return running_.load(); }

    // A raw input report (HID thread): each element whose value changed becomes a message.
    void handleReport(const uint8_t* data, size_t size);
    // Passes a message to the delegate while running.
    void messageReceived(const Ref<KXHIDMessage>& message);

    const std::string& deviceRef() const { return info_->id; }
    const std::string& deviceName() const { return deviceName_; }
    const std::string& JEXOName() const { return jexoName_; }
    const std::string& manufacturer() const { return info_->manufacturer; }
    const std::string& transport() const { return info_->transport; }
    const std::string& serialNumber() const { return info_->serialNumber; }
    int64_t location() const { return info_->location; }
    int32_t deviceUsage() const;
    int32_t deviceUsagePage() const;
    const hid::ReportDescriptor& reportDescriptor() const { return *descriptor_; }
    std::vector<Ref<KXHIDDeviceElement>> elements() const;

    Ref<KXHIDDeviceDelegate> delegate() const;
    bool hasDelegate() const { return delegate() != nullptr; }
    void setDelegate(const WeakRef<KXHIDDeviceDelegate>& delegate);

protected:
    KXHIDDevice(std::shared_ptr<const hid::DeviceInfo> info, std::shared_ptr<const hid::ReportDescriptor> descriptor,
                std::shared_ptr<const hid::HIDUsageNames> names, std::string jexoName, Opener opener);

private:
    void loadElements();

    const std::shared_ptr<const hid::DeviceInfo> info_;
    const std::shared_ptr<const hid::ReportDescriptor> descriptor_;
    const std::shared_ptr<const hid::HIDUsageNames> names_;
    const std::string deviceName_, jexoName_;
    const Opener opener_;
    std::atomic<bool> running_{false};
    mutable std::mutex lock_;  // elements_, delegate_, lastValues_
    std::vector<Ref<KXHIDDeviceElement>> elements_;
    WeakRef<KXHIDDeviceDelegate> delegate_;
    std::map<uint32_t, int64_t> lastValues_;
};
