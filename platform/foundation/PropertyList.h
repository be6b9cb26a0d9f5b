#pragma once
// Property-list files: read XML and binary, write XML or binary. A corrupt or truncated
// input gives std::nullopt and an error text, never a half-read value.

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
