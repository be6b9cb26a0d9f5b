#include "platform/osc/OSCMessage.h"

#include "platform/osc/OSCPath.h"

OSCMessage::OSCMessage(std::string address) : address_(std::move(address)), wildcards_(osc::hasWildcards(address_)) {
    values_.reserve(2);
}

OSCMessage::OSCMessage(std::string address, bool wildcards) : address_(std::move(address)), wildcards_(wildcards) {
    values_.reserve(2);
}

Ref<OSCMessage> OSCMessage::createWithAddress(const std::string& address) {
    if (!osc::isValidAddress(address)) return nullptr;
    return makeObject<OSCMessage>(address);
}

Ref<OSCMessage> OSCMessage::createWithAddress(const OSCCheckedAddress& address) {
    return makeObject<OSCMessage>(address.string(), address.wildcards());
}

std::optional<OSCCheckedAddress> OSCCheckedAddress::make(const std::string& address) {
    if (!osc::isValidAddress(address)) return std::nullopt;
    return OSCCheckedAddress(address, osc::hasWildcards(address));
}

const OSCValue* OSCMessage::valueAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(values_.size())) return nullptr;
    return &values_[static_cast<size_t>(index)];
}

const OSCValue* OSCMessage::valueAtFlatIndex(long index) const {
    if (index < 0) return nullptr;
    long i = 0;
    for (const auto& v : values_) {
        if (v.type() == OSCValueType::Array) {
            const auto& members = v.valueArray();
            long n = static_cast<long>(members.size());
            if (index < i + n) return &members[static_cast<size_t>(index - i)];
            i += n;
        } else {
            if (i == index) return &v;
            ++i;
        }
    }
    return nullptr;
}

float OSCMessage::calculateFloatValue() const {
    const OSCValue* v = value();
    return v ? v->calculateFloatValue() : 0.0f;
}

double OSCMessage::calculateDoubleValue() const {
    const OSCValue* v = value();
    return v ? v->calculateDoubleValue() : 0.0;
}

std::string OSCMessage::typeTagString() const {
    std::string tags = ",";
    for (const auto& v : values_) tags += v.typeTagString();
    return tags;
}

std::string OSCMessage::description() const {
    std::string out = "<OSCMessage " + address_ + " " + typeTagString();
    for (const auto& v : values_) out += " " + v.calculateStringValue();
    return out + ">";
}
