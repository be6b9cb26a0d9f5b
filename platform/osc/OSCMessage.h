#pragma once
// An OSC message: an address and its values, plus where it came from. A message is filled
// by the thread that makes it and not changed once it has been dispatched, so every
// receiver of it (and a node's lastReceivedMessage) may read it from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/osc/OSCValue.h"

// An address that passed osc::isValidAddress once, for making many messages to it without
// checking it again. The messages made from it share its (immutable) string.
class OSCCheckedAddress {
public:
    // nullopt when the address is not a valid OSC address.
    static std::optional<OSCCheckedAddress> make(const std::string& address);
    const std::string& string() const { return *address_; }
    bool wildcards() const { return wildcards_; }

private:
    friend class OSCMessage;
    OSCCheckedAddress(std::shared_ptr<const std::string> address, bool wildcards, size_t hash)
        : address_(std::move(address)), wildcards_(wildcards), hash_(hash) {}
    std::shared_ptr<const std::string> address_;
    bool wildcards_;
    size_t hash_;
};

// The values of a message: a span, with the checked at() of a vector.
class OSCValueList : public std::span<const OSCValue> {
public:
    using std::span<const OSCValue>::span;
    const OSCValue& at(size_t index) const {
        if (index >= size()) throw std::out_of_range("OSCValueList::at");
        return (*this)[index];
    }
};

class OSCMessage : public Object {
    struct Token {
        explicit Token() = default;
    };

public:
    // nullptr when the address is not a valid OSC address (see osc::isValidAddress). The
    // addresses a thread used lately are remembered checked, so a message to one of them makes
    // one allocation (the message with its first two values).
    static Ref<OSCMessage> createWithAddress(std::string_view address);
    static Ref<OSCMessage> createWithAddress(const std::string& address) {
        return createWithAddress(std::string_view(address));
    }
    static Ref<OSCMessage> createWithAddress(const char* address) {
        return createWithAddress(std::string_view(address));
    }
    static Ref<OSCMessage> initWithAddress(const std::string& address) { return createWithAddress(address); }
    static Ref<OSCMessage> createWithAddress(const OSCCheckedAddress& address);

    const std::string& address() const { return *address_; }
    // osc::addressHash of the address, taken once when the address was checked.
    size_t addressHash() const { return addressHash_; }
    // Whether the address holds OSC pattern characters ('*', '?', '[', '{').
    bool wildcardsInAddress() const { return wildcards_; }

    void addInt(int32_t v) { append(OSCValue::createWithInt(v)); }
    void addFloat(float v) { append(OSCValue::createWithFloat(v)); }
    void addDouble(double v) { append(OSCValue::createWithDouble(v)); }
    void addLongLong(int64_t v) { append(OSCValue::createWithLongLong(v)); }
    void addBOOL(bool v) { append(OSCValue::createWithBool(v)); }
    void addString(std::string v) { append(OSCValue::createWithString(std::move(v))); }
    void addColor(const OSCColor& v) { append(OSCValue::createWithColor(v)); }
    void addValue(const OSCValue& v) { append(v); }

    // The first value, or nullptr when there is none.
    const OSCValue* value() const { return valueAtIndex(0); }
    // nullptr past the end (and for negative indices).
    const OSCValue* valueAtIndex(long index) const;
    // Counts the members of array values one by one.
    const OSCValue* valueAtFlatIndex(long index) const;
    long valueCount() const { return static_cast<long>(valueArray().size()); }
    OSCValueList valueArray() const {
        return spilled_.empty() ? OSCValueList(inline_, inlineCount_) : OSCValueList(spilled_.data(), spilled_.size());
    }

    // The first value as a number; 0 without values.
    float calculateFloatValue() const;
    double calculateDoubleValue() const;

    // ",ff" style type tag string of the values.
    std::string typeTagString() const;

    // The name of the MIDI source a MIDI message came from.
    const std::string& msgInfo() const { return msgInfo_; }
    void setMsgInfo(std::string info) { msgInfo_ = std::move(info); }

    // The sender's IPv4 address (host order) and UDP port; 0 for local messages.
    uint32_t txAddress() const { return txAddress_; }
    uint16_t txPort() const { return txPort_; }
    void setTxAddress(uint32_t address, uint16_t port) {
        txAddress_ = address;
        txPort_ = port;
    }

    std::string description() const override;

    // For the factories only (Token is private).
    OSCMessage(Token, std::shared_ptr<const std::string> address, bool wildcards, size_t hash);

private:
    static Ref<OSCMessage> make(std::shared_ptr<const std::string> address, bool wildcards, size_t hash);
    void append(OSCValue v);

    static constexpr uint8_t kInlineValues = 2;
    std::shared_ptr<const std::string> address_;
    size_t addressHash_;
    bool wildcards_ = false;
    uint8_t inlineCount_ = 0;
    OSCValue inline_[kInlineValues];
    std::vector<OSCValue> spilled_;  // every value, once there are more than fit inline
    std::string msgInfo_;
    uint32_t txAddress_ = 0;
    uint16_t txPort_ = 0;
};
