/*
 * Copies a parsed descriptor element into an object whose fields stay fixed, apart from the
 * display name, which nameLock_ guards because it can be replaced later.
 */
#include "platform/hid/KXHIDDeviceElement.h"

#include "platform/hid/HIDUsageNames.h"

Ref<KXHIDDeviceElement> KXHIDDeviceElement::createWithElement(const hid::Element* element,
                                                              const hid::HIDUsageNames& names) {
    if (!element) return nullptr;
    auto e = makeObject<KXHIDDeviceElement>(*element);
    // Without a display string, page 1 and usage 48 give "1 - 48".
    e->usageName_ = names.displayStringForUsage(element->usagePage, element->usage)
                        .value_or(std::to_string(element->usagePage) + " - " + std::to_string(element->usage));
    return e;
}

std::string KXHIDDeviceElement::usageName() const {
    std::lock_guard guard(nameLock_);
    return usageName_;
}

void KXHIDDeviceElement::setUsageName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    usageName_ = name;
}

std::string KXHIDDeviceElement::description() const {
    const std::string name = usageName();
    const std::string head = "<KXHIDDeviceElement:" + std::to_string(cookie_) + ":" + std::to_string(int32_t(type_));
    // An element renamed to "" falls back to its numbers: cookie 7, type 1, page 1, usage 48 read
    // "<KXHIDDeviceElement:7:1:1:48>".
    if (name.empty()) return head + ":" + std::to_string(usagePage_) + ":" + std::to_string(usage_) + ">";
    return head + ":" + name + ">";
}
