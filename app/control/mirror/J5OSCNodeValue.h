#pragma once
// The typed values of one node of a mirrored remote OSCQuery tree, made from the node's
// TYPE (an OSC type-tag string), VALUE and RANGE attributes. Per value it keeps a type code
// (OSCValueType), a current value, an optional minimum and maximum, optional possible
// values and a value reference; while parsing it groups runs of values into controls
// (two floats a 2-D position, a run of like numbers a multi-slider) through the
// references' value counts. It builds the message that sets the remote node to the current
// values and takes values back from the server's messages.
//
// Every operation is atomic with respect to the others (one lock, never held while a
// caller's code runs), so a store may be used from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

class J5OSCNodeValue : public Object {
public:
    // Deepest array nesting a message may have for applyOSCMessage; deeper members are ignored.
    static constexpr int kMaxApplyDepth = 32;
    // A store keeps at most this many values, each with at most kMaxPossibleValues possible
    // values; the rest of a remote's description is skipped with a log line.
    static constexpr int kMaxValues = 256;
    static constexpr int kMaxPossibleValues = 1024;

    // nullptr for no type string or no address. A failed parse still gives a store holding
    // what was parsed before the failure.
    static Ref<J5OSCNodeValue> initWithTypeString(const std::optional<std::string>& typeString, const Value& jsonVal,
                                                  const Value& jsonRange, const std::optional<std::string>& address);

    // Appends the values of (a part of) a type string; false when it is malformed.
    bool parseTypeString(const std::string& typeString, const Value& jsonVal, const Value& jsonRange,
                         const std::string& address);

    int32_t numberOfValues() const;
    // References whose value count is above 0.
    int32_t numberOfUIItems() const;
    // The control kinds' names of every reference, joined with "/".
    std::string typeAndUIItemString();
    // The OSCValueType code; 0 out of range.
    int32_t valTypeForIndex(int32_t index) const;
    std::optional<OSCValue> currentValForIndex(int32_t index) const;
    std::optional<OSCValue> minValForIndex(int32_t index) const;
    std::optional<OSCValue> maxValForIndex(int32_t index) const;
    std::optional<std::vector<OSCValue>> possibleValsForIndex(int32_t index) const;
    Ref<J5OSCNodeValueRef> valueRefForIndex(int32_t index) const;
    // The n-th reference (from 0) among those whose value count is above 0.
    Ref<J5OSCNodeValueRef> valueRefForUIItemIndex(int32_t itemIndex) const;
    std::vector<Ref<J5OSCNodeValueRef>> valueRefs() const;
    std::string typeTagString() const;
    std::string address() const;

    // Replaces a current value; ignored out of range.
    void setVal(const OSCValue& value, int32_t index);
    // A message to the store's address carrying the current values, groups as arrays;
    // nullptr when the address is not a valid OSC address.
    Ref<OSCMessage> createOSCMessage() const;
    // One value sets value 0; otherwise the k-th non-array value met (depth first) sets value k.
    void applyOSCMessage(const Ref<OSCMessage>& msg);
    // The store and every reference take the new address.
    void setAddress(const std::string& address);

    std::string description() const override;

protected:
    J5OSCNodeValue() = default;
    friend struct ::ObjectFactory;

private:
    struct Entry {
        int32_t type = 0;
        OSCValue current;
        std::optional<OSCValue> min, max;
        std::optional<std::vector<OSCValue>> possible;
        Ref<J5OSCNodeValueRef> ref;
    };
    void flushRun(std::vector<Entry>& run);
    void setValLocked(const OSCValue& value, int32_t index);

    mutable std::mutex valLock_;
    std::string address_;
    std::string typeTagString_;
    std::vector<Entry> entries_;
};
