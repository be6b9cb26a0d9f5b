/*
 * Reads a point from a property-list array, checking the size before the elements so that both
 * indexes stay in range.
 */
#include "kits/glkit/text/GLKitValueAdditions.h"

namespace glkitvalue {
std::optional<gfx::Point> pointValueFromValArray(const Value& array) {
    if (!array.isArray() || array.size() != 2) return std::nullopt;
    const Value::Array& items = array.asArray();
    if (!items[0].isNumber() || !items[1].isNumber()) return std::nullopt;
    return gfx::Point{items[0].toDouble(), items[1].toDouble()};
}
}  // namespace glkitvalue
