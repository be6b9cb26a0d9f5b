/*
 * Converts colours to and from property-list arrays, leaving the parsing to CIVector.
 */
#include "platform/coreimage/CIColor.h"

#include "platform/coreimage/CIVector.h"
#include "platform/foundation/Value.h"

bool CIColor::fromPropertyList(const Value& value, CIColor* out) {
    CIVector v;
    // On failure *out keeps its old value.
    if (!CIVector::fromPropertyList(value, &v) || v.count() < 3) return false;
    *out = CIColor(v.X(), v.Y(), v.Z(), v.count() == 4 ? v.W() : 1.0);
    return true;
}

Value CIColor::propertyList() const { return Value::array({r_, g_, b_, a_}); }
