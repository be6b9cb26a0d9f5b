#pragma once
// Operations on byte data: gzip and zlib coding, Base64, JSON decoding. Stateless; safe on
// any thread. nullopt stands for "no data".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace data {

// Largest output createDataGzipInflate produces unless told otherwise.
inline constexpr size_t kDefaultInflateLimit = size_t(512) << 20;

// gzip-compressed copy (default level, 32 KB window, gzip header and trailer). Empty input
// comes back as it is; nullopt when the compressor cannot start.
std::optional<Value::Data> createDataGzipDeflate(const Value::Data& bytes);
// Decompressed copy of gzip or zlib data (the header is detected). Empty input comes back as
// it is; nullopt when the decompressor cannot start, the stream is damaged or cut short, or
// the output would pass maxBytes.
std::optional<Value::Data> createDataGzipInflate(const Value::Data& bytes, size_t maxBytes = kDefaultInflateLimit);
// The bytes of a regular file of at most kDefaultInflateLimit, decompressed when the extension is
// exactly "gz"; nullopt when the file cannot be read or does not decompress.
std::optional<Value::Data> dataWithUncompressedContentsOfFile(const std::string& path);

// Standard alphabet with "=" padding, on one line.
std::string base64Encoding(const Value::Data& bytes);
// With lineLength > 0, "\n" follows each group of four characters at which the characters
// written since the last line feed reach lineLength.
std::string base64EncodingWithLineLength(const Value::Data& bytes, long lineLength);
// Decodes Base64 text, skipping characters outside the alphabet and stopping at the first
// "="; text that is not ASCII gives empty data.
Value::Data dataWithBase64EncodedString(std::string_view text);

// The JSON value of the bytes (top-level fragments allowed); nullopt and a logged line on a
// parse error.
std::optional<Value> objectFromJSONData(const Value::Data& bytes);

}  // namespace data
