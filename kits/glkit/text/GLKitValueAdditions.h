#pragma once
// Points from two-number property-list arrays.

#include <optional>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"

namespace glkitvalue {
// (first, second) for an array of exactly two numbers; nullopt otherwise.
std::optional<gfx::Point> pointValueFromValArray(const Value& array);
}  // namespace glkitvalue
