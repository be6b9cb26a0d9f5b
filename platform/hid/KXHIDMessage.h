#pragma once
// One value change of a HID element: the element's cookie and the value (its integer value when
// the value is at most two bytes long, else 0).

#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

class KXHIDMessage : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXHIDMessage> createWithValue(uint32_t cookie, int64_t rawValue, uint32_t bitSize);

    uint32_t cookie() const { return cookie_; }
    double value() const { return value_; }
    int64_t rawValue() const { return raw_; }
    std::string description() const override;

protected:
    KXHIDMessage(uint32_t cookie, int64_t raw, double value) : cookie_(cookie), raw_(raw), value_(value) {}

private:
    const uint32_t cookie_;
    const int64_t raw_;
    const double value_;
};
