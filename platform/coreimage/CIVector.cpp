/*
 * Reads and writes vectors as arrays of numbers, keeping the component count: [3, 4] becomes (3,
 * 4, 0, 0) with count 2.
 */
#include "platform/coreimage/CIVector.h"

#include "platform/foundation/Value.h"

bool CIVector::fromPropertyList(const Value& value, CIVector* out) {
    if (!value.isArray() || value.size() < 1 || value.size() > 4) return false;
    std::array<double, 4> v{0, 0, 0, 0};
    for (size_t i = 0; i < value.size(); ++i) {
        const Value& item = value.at(i);
        // One non-numeric item rejects the whole array, leaving *out untouched.
        if (!item.isInteger() && !item.isReal()) return false;
        v[i] = item.toDouble();
    }
    *out = CIVector(v, value.size());
    return true;
}

Value CIVector::propertyList() const {
    Value out = Value::array();
    for (size_t i = 0; i < count_; ++i) out.push_back(v_[i]);
    return out;
}
