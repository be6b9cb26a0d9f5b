#pragma once
// Property-list files: read XML and binary, write XML or binary. A corrupt or truncated
// input gives std::nullopt and an error text, never a half-read value.
//
// - Integers: Value holds int64; an unsigned file integer above INT64_MAX is read as a
//   real (the nearest double), one beyond 64 bits is refused.
// - Dates: XML keeps whole seconds, binary microseconds. Dates more than about 68 years
//   from 2001 keep whole seconds in both; years outside 1 to 9999 can't be written.
// - Nesting is limited to 512 containers; shared binary objects may expand to at most
//   8 million values.
// - Binary UIDs read as the dictionary {"CF$UID": n}, and such a dictionary is written
//   as a UID.
// - Not storable (serialize fails with a text): null, strings or keys with a NUL
//   character or invalid UTF-8.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace plist {
enum class Format { XML, Binary };

std::optional<Value> parse(const Value::Data& bytes, std::string* error = nullptr);
std::optional<Value> parse(const std::string& text, std::string* error = nullptr);
std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);

std::optional<Value::Data> serialize(const Value& value, Format format = Format::XML, std::string* error = nullptr);
// Atomic: temporary file in the same folder, fsync, rename.
bool writeFile(const std::string& path, const Value& value, Format format = Format::XML, std::string* error = nullptr);
}  // namespace plist
