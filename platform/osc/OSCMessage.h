#pragma once
// An OSC message: an address and its values, plus where it came from. A message is filled
// by the thread that makes it and not changed once it has been dispatched, so every
// receiver of it (and a node's lastReceivedMessage) may read it from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/osc/OSCValue.h"

// An address that passed osc::isValidAddress once, for making many messages to it without
// checking it again.
class OSCCheckedAddress {
public:
    // nullopt when the address is not a valid OSC address.
    static std::optional<OSCCheckedAddress> make(const std::string& address);
    const std::string& string() const { return address_; }
    bool wildcards() const { return wildcards_; }

private:
    OSCCheckedAddress(std::string address, bool wildcards) : address_(std::move(address)), wildcards_(wildcards) {}
    std::string address_;
    bool wildcards_;
};

class OSCMessage : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr when the address is not a valid OSC address (see osc::isValidAddress).
    static Ref<OSCMessage> createWithAddress(const std::string& address);
    static Ref<OSCMessage> initWithAddress(const std::string& address) { return createWithAddress(address); }
    static Ref<OSCMessage> createWithAddress(const OSCCheckedAddress& address);

    const std::string& address() const { return address_; }
    // Whether the address holds OSC pattern characters ('*', '?', '[', '{').
    bool wildcardsInAddress() const { return wildcards_; }

    void addInt(int32_t v) { values_.push_back(OSCValue::createWithInt(v)); }
    void addFloat(float v) { values_.push_back(OSCValue::createWithFloat(v)); }
    void addDouble(double v) { values_.push_back(OSCValue::createWithDouble(v)); }
    void addLongLong(int64_t v) { values_.push_back(OSCValue::createWithLongLong(v)); }
    void addBOOL(bool v) { values_.push_back(OSCValue::createWithBool(v)); }
    void addString(std::string v) { values_.push_back(OSCValue::createWithString(std::move(v))); }
    void addColor(const OSCColor& v) { values_.push_back(OSCValue::createWithColor(v)); }
    void addValue(const OSCValue& v) { values_.push_back(v); }

    // The first value, or nullptr when there is none.
    const OSCValue* value() const { return valueAtIndex(0); }
    // nullptr past the end (and for negative indices).
    const OSCValue* valueAtIndex(long index) const;
    // Counts the members of array values one by one.
    const OSCValue* valueAtFlatIndex(long index) const;
    long valueCount() const { return static_cast<long>(values_.size()); }
    const std::vector<OSCValue>& valueArray() const { return values_; }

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

protected:
    explicit OSCMessage(std::string address);
    OSCMessage(std::string address, bool wildcards);

private:
    std::string address_;
    bool wildcards_ = false;
    std::vector<OSCValue> values_;
    std::string msgInfo_;
    uint32_t txAddress_ = 0;
    uint16_t txPort_ = 0;
};
