/*
 * Builds one value change, zeroing the double for fields wider than 16 bits while rawValue() keeps
 * the full integer.
 */
#include "platform/hid/KXHIDMessage.h"

#include <cstdio>

Ref<KXHIDMessage> KXHIDMessage::createWithValue(uint32_t cookie, int64_t rawValue, uint32_t bitSize) {
    return makeObject<KXHIDMessage>(cookie, rawValue, bitSize <= 16 ? double(rawValue) : 0.0);
}

std::string KXHIDMessage::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "<KXHIDDeviceElement:%u:%f>", cookie_, value_);
    return text;
}
