/*
 * Turns one device's raw reports into change messages for a delegate. start() opens the device
 * through opener_ and builds the elements; handleReport() then decodes each report, drops values
 * that have not changed and passes the rest to messageReceived(). running_ gates both of these,
 * while lock_ guards elements_, lastValues_ and delegate_ and is not held while the delegate is
 * called.
 */
#include "platform/hid/KXHIDDevice.h"

#include "platform/foundation/Log.h"
#include "platform/hid/HIDUsageNames.h"
#include "platform/hid/KXHIDDeviceElement.h"
#include "platform/hid/KXHIDMessage.h"

Ref<KXHIDDevice> KXHIDDevice::initWithDeviceRef(const std::shared_ptr<const hid::DeviceInfo>& info,
                                                const std::shared_ptr<const hid::ReportDescriptor>& descriptor,
                                                const std::shared_ptr<const hid::HIDUsageNames>& names,
                                                const std::string& jexoName, Opener opener) {
    if (!info || !descriptor || !names) return nullptr;
    return makeObject<KXHIDDevice>(info, descriptor, names, jexoName, std::move(opener));
}

// info must not be null, which initWithDeviceRef() checks. deviceName_ reads info_ because the
// parameter has been moved from, so info_ must stay declared before it.
KXHIDDevice::KXHIDDevice(std::shared_ptr<const hid::DeviceInfo> info,
                         std::shared_ptr<const hid::ReportDescriptor> descriptor,
                         std::shared_ptr<const hid::HIDUsageNames> names, std::string jexoName, Opener opener)
    : info_(std::move(info)),
      descriptor_(std::move(descriptor)),
      names_(std::move(names)),
      deviceName_(info_->product.empty() ? "Unknown Device" : info_->product),
      jexoName_(std::move(jexoName)),
      opener_(std::move(opener)) {}

void KXHIDDevice::prepareToBeDeleted() {
    if (objectDeleted()) return;
    stop();
    Object::prepareToBeDeleted();
}

int32_t KXHIDDevice::deviceUsage() const {
    return descriptor_->applicationUsages.empty() ? 0 : int32_t(descriptor_->applicationUsages.front().usage);
}

int32_t KXHIDDevice::deviceUsagePage() const {
    return descriptor_->applicationUsages.empty() ? 0 : int32_t(descriptor_->applicationUsages.front().usagePage);
}

void KXHIDDevice::start() {
    // The exchange lets one of several calls through, so a device already started is not opened
    // again.
    if (objectDeleted() || running_.exchange(true)) return;
    if (!opener_.open || !opener_.open(info_->id)) {
        KXLog("error: opening HID device");
        return;
    }
    // Reports that arrive between opening and this point find elements_ empty and are dropped.
    loadElements();
}

void KXHIDDevice::stop() {
    // running_ is cleared before the device is closed, so reports that still come in meanwhile are
    // ignored.
    if (!running_.exchange(false)) return;
    if (opener_.close) opener_.close(info_->id);
}

void KXHIDDevice::loadElements() {
    std::vector<Ref<KXHIDDeviceElement>> list;
    for (const hid::Element& e : descriptor_->elements) {
        if (e.type == hid::ElementType::Output || e.type == hid::ElementType::Feature ||
            e.type == hid::ElementType::Collection)
            continue;
        if (auto element = KXHIDDeviceElement::createWithElement(&e, *names_)) list.push_back(element);
    }
    // The list is built without the lock and put in place in one step, so elements() returns the
    // old list or the complete new one.
    std::lock_guard guard(lock_);
    elements_ = std::move(list);
}

std::vector<Ref<KXHIDDeviceElement>> KXHIDDevice::elements() const {
    std::lock_guard guard(lock_);
    return elements_;
}

Ref<KXHIDDeviceDelegate> KXHIDDevice::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void KXHIDDevice::setDelegate(const WeakRef<KXHIDDeviceDelegate>& delegate) {
    std::lock_guard guard(lock_);
    delegate_ = delegate;
}

void KXHIDDevice::handleReport(const uint8_t* data, size_t size) {
    if (!running_.load()) return;
    std::vector<Ref<KXHIDMessage>> changed;
    {
        std::lock_guard guard(lock_);
        if (elements_.empty()) return;
        for (const hid::ElementValue& v : hid::decodeInputReport(*descriptor_, data, size)) {
            // With no earlier value, a first 0 is recorded but not sent. A button reported as 0,
            // 0, 1, 1, 0 thus yields two messages, for 1 and for the last 0.
            auto [it, fresh] = lastValues_.try_emplace(v.cookie, 0);
            if (!fresh && it->second == v.value) continue;
            if (fresh && v.value == 0) continue;  // elements start at 0
            it->second = v.value;
            changed.push_back(KXHIDMessage::createWithValue(v.cookie, v.value, v.bitSize));
        }
    }
    // Sent after the lock is released, since messageReceived() calls delegate(), which takes lock_
    // itself.
    for (const Ref<KXHIDMessage>& m : changed) messageReceived(m);
}

void KXHIDDevice::messageReceived(const Ref<KXHIDMessage>& message) {
    // Checked again for each message: if the delegate calls stop() on the first one, the rest of
    // that report is dropped.
    if (!running_.load() || !message) return;
    if (Ref<KXHIDDeviceDelegate> d = delegate()) d->receivedHIDMessage(message, selfRef<KXHIDDevice>());
}
