#pragma once
// Names one value, or the first of a run of values shown as one control, of a node of a
// mirrored remote OSCQuery tree: the node's full path, the index of the value in the node's
// value store and how many values the control spans (1 a single value, n > 1 the first of
// n, 0 part of an earlier reference's control). References travel by snapshot:
// {"a": address, "i": index, "c": value count}.
//
// The store re-addresses its references when its node is renamed while drag sources and
// clients read them, so the fields are safe to read and write from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class J5OSCNodeValueRef : public Object {
public:
    // nullptr for no address or a negative index.
    static Ref<J5OSCNodeValueRef> initWithAddress(const std::optional<std::string>& address, int32_t index = 0,
                                                  int32_t valueCount = 1);
    static Ref<J5OSCNodeValueRef> createWithAddress(const std::optional<std::string>& address, int32_t index = 0,
                                                    int32_t valueCount = 1) {
        return initWithAddress(address, index, valueCount);
    }
    // nullptr unless "a" is a string and "i" a non-negative integer; "c" (an integer) is 1
    // when absent. A present field of the wrong kind refuses the whole snapshot.
    static Ref<J5OSCNodeValueRef> createWithSnapshot(const Value& snap);
    // {"a", "i"}: names a value without its value count; null for no address or index < 0.
    static Value createIncompleteSnapFromAddress(const std::optional<std::string>& address, int32_t index);

    std::string description() const override;
    Value createSnapshot() const;
    // Every well-formed key present replaces its field.
    void loadSnapshot(const Value& snap);

    std::string address() const;
    void setAddress(const std::string& address);
    int32_t index() const { return index_.load(); }
    void setIndex(int32_t index) { index_.store(index); }
    int32_t valueCount() const { return valueCount_.load(); }
    void setValueCount(int32_t count) { valueCount_.store(count); }
    // "<address>_<index>"; clients split such keys at their last "_".
    std::string generateKeyString() const;

protected:
    J5OSCNodeValueRef(std::string address, int32_t index, int32_t valueCount)
        : address_(std::move(address)), index_(index), valueCount_(valueCount) {}
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;  // the address
    std::string address_;
    std::atomic<int32_t> index_;
    std::atomic<int32_t> valueCount_;
};

namespace valuerefsnap {
// The int32 in a snapshot field: an integer (or an integral real) within range.
std::optional<int32_t> int32Field(const Value& v);
}  // namespace valuerefsnap
