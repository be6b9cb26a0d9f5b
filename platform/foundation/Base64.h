#pragma once
// Base64 (RFC 4648 alphabet) for property lists, archives and the data additions.

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace base64 {
// The encoding with '=' padding; with lineLength > 0, a '\n' after every lineLength characters.
std::string encode(const Value::Data& bytes, long lineLength = 0);
// Decodes text, skipping characters outside the alphabet and stopping at the first '='; text
// with a byte above 0x7F gives no data.
Value::Data decode(std::string_view text);
}  // namespace base64
