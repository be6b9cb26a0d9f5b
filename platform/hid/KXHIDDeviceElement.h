#pragma once
// One input element of a HID device: its type, cookie (unique within the device), usage pair,
// logical range and a display name.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/hid/HIDReportDescriptor.h"

namespace hid {
class HIDUsageNames;
}

class KXHIDDeviceElement : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for no element. The name is the usage's display string, else "page - usage".
    static Ref<KXHIDDeviceElement> createWithElement(const hid::Element* element, const hid::HIDUsageNames& names);

    uint32_t cookie() const { return cookie_; }
    uint32_t usage() const { return usage_; }
    uint32_t usagePage() const { return usagePage_; }
    hid::ElementType elementType() const { return type_; }
    int32_t logicalMin() const { return logicalMin_; }
    int32_t logicalMax() const { return logicalMax_; }
    std::string usageName() const;
    void setUsageName(const std::string& name);
    std::string description() const override;

protected:
    explicit KXHIDDeviceElement(const hid::Element& element)
        : cookie_(element.cookie),
          usage_(element.usage),
          usagePage_(element.usagePage),
          type_(element.type),
          logicalMin_(element.logicalMin),
          logicalMax_(element.logicalMax) {}

private:
    const uint32_t cookie_, usage_, usagePage_;
    const hid::ElementType type_;
    const int32_t logicalMin_, logicalMax_;
    mutable std::mutex nameLock_;
    std::string usageName_;
};
