/*
 * Builds value references, writes them out as snapshot dictionaries and reads them back. Numbers
 * from a snapshot pass through int32Field; the factories answer bad input with nullptr, while
 * loadSnapshot updates a live reference field by field. The mutex covers the address and the two
 * integers are atomic, so each field is consistent alone, not the three together.
 */
#include "app/control/mirror/J5OSCNodeValueRef.h"

#include <cmath>
#include <limits>

namespace valuerefsnap {
std::optional<int32_t> int32Field(const Value& v) {
    double d;
    if (v.isInteger()) {
        int64_t i = v.toInt();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(i);
    }
    if (!v.isReal()) return std::nullopt;
    d = v.toDouble();
    // The range test must precede the cast, since converting an out-of-range double to int32_t is
    // undefined. 3.0 gives 3; 3.5 and 2147483648.0 give nullopt.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
        d > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(d);
}
}  // namespace valuerefsnap

using valuerefsnap::int32Field;

Ref<J5OSCNodeValueRef> J5OSCNodeValueRef::initWithAddress(const std::optional<std::string>& address, int32_t index,
                                                          int32_t valueCount) {
    if (!address || index < 0) return nullptr;
    return makeObject<J5OSCNodeValueRef>(*address, index, valueCount);
}

Ref<J5OSCNodeValueRef> J5OSCNodeValueRef::createWithSnapshot(const Value& snap) {
    if (!snap.isDictionary() || !snap.has("a") || !snap.has("i")) return nullptr;
    const Value& a = snap["a"];
    auto i = int32Field(snap["i"]);
    if (!a.isString() || !i || *i < 0) return nullptr;
    int32_t count = 1;
    // Snapshots from createIncompleteSnapFromAddress have no "c" and so become single-value
    // references. The count's sign is not checked, unlike the index's.
    if (snap.has("c")) {
        auto c = int32Field(snap["c"]);
        if (!c) return nullptr;
        count = *c;
    }
    return makeObject<J5OSCNodeValueRef>(a.asString(), *i, count);
}

Value J5OSCNodeValueRef::createIncompleteSnapFromAddress(const std::optional<std::string>& address, int32_t index) {
    if (!address || index < 0) return Value();
    return Value::dictionary({{"a", *address}, {"i", index}});
}

std::string J5OSCNodeValueRef::description() const {
    return "<J5OSCNodeValueRef " + address() + ":" + std::to_string(index()) + "-" + std::to_string(valueCount()) + ">";
}

Value J5OSCNodeValueRef::createSnapshot() const {
    return Value::dictionary({{"a", address()}, {"i", index()}, {"c", valueCount()}});
}

// A bad field is skipped and the others still load: {"a": "/x", "i": -1} changes the address and
// keeps the index and count.
void J5OSCNodeValueRef::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (const Value& a = snap["a"]; a.isString()) setAddress(a.asString());
    if (auto i = int32Field(snap["i"]); i && *i >= 0) setIndex(*i);
    if (auto c = int32Field(snap["c"])) setValueCount(*c);
}

std::string J5OSCNodeValueRef::address() const {
    std::lock_guard lk(lock_);
    return address_;
}

void J5OSCNodeValueRef::setAddress(const std::string& address) {
    std::lock_guard lk(lock_);
    address_ = address;
}

// address() takes the non-recursive lock_ itself, so this must not run with it held. "/a_b" with
// index 2 gives "/a_b_2".
std::string J5OSCNodeValueRef::generateKeyString() const { return address() + "_" + std::to_string(index()); }
