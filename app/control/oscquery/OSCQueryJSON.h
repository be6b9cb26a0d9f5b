#pragma once
// JSON text for OSCQuery: property-list Values out and in. Numbers that are not finite are
// written as null; text that is not UTF-8 is repaired. Reading refuses malformed text and
// documents nested deeper than kMaxJSONDepth, with an error text, instead of failing later.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace oscqueryjson {
inline constexpr int kMaxJSONDepth = 128;

// Data is written as null and dates as ISO text; containers deeper than kMaxJSONDepth as null.
std::string stringFromValue(const Value& value);
std::optional<Value> valueFromString(std::string_view text, std::string* error = nullptr);
}  // namespace oscqueryjson
