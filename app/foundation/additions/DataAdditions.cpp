/*
 * Packs and unpacks gzip data, reads files that may be gzipped, and turns Base64 and JSON into
 * values and bytes. A file's bytes go through createDataGzipInflate only when its name ends in
 * .gz. JSON passes a nesting check, then the parser, then fromJSON, which copies the parsed tree
 * into Value objects. Failures in compression, file reading and JSON come back as nullopt, so
 * callers must test the result before using it.
 */
#include "app/foundation/additions/DataAdditions.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"

namespace data {
namespace {

Value fromJSON(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return Value(j.get<int64_t>());
        // The parser stores non-negative whole numbers as unsigned. Those above the int64_t
        // maximum, such as 9223372036854775808, become doubles and may lose their last digits.
        case nlohmann::json::value_t::number_unsigned: {
            uint64_t u = j.get<uint64_t>();
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) return Value(double(u));
            return Value(int64_t(u));
        }
        case nlohmann::json::value_t::number_float: return Value(j.get<double>());
        case nlohmann::json::value_t::string: return Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value::Array out;
            out.reserve(j.size());
            for (const auto& item : j) out.push_back(fromJSON(item));
            return Value(std::move(out));
        }
        case nlohmann::json::value_t::object: {
            Value::Dictionary out;
            for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = fromJSON(it.value());
            return Value(std::move(out));
        }
        // JSON null lands here and becomes a default Value.
        default: return Value();
    }
}

}  // namespace

std::optional<Value::Data> createDataGzipDeflate(const Value::Data& bytes) {
    // Empty input gives empty output, not a gzip stream; createDataGzipInflate does the same, so
    // the round trip holds.
    if (bytes.empty()) return bytes;
    // zlib counts input in a uInt, and a larger size would be cut short by the cast below.
    if (bytes.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream stream{};
    // 31 is a 15-bit window plus 16, which asks zlib for a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    Value::Data out(deflateBound(&stream, uLong(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.total_out == out.size()) out.resize(out.size() + 16384);
        // Set anew each round, because resize may have moved the buffer.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = uInt(out.size() - stream.total_out);
        // With Z_FINISH, Z_OK means the output ran full, so the loop adds room and goes on; other
        // results end it.
        result = deflate(&stream, Z_FINISH);
    }
    size_t produced = stream.total_out;
    // Called on failure too, since it frees zlib's internal state.
    bool ended = deflateEnd(&stream) == Z_OK;
    if (result != Z_STREAM_END || !ended) return std::nullopt;
    out.resize(produced);
    return out;
}

// Output larger than maxBytes is refused, not cut off. With a limit of 100 the buffer may reach
// 101 bytes: 100 bytes of output pass, while 101 fail the final check. The largest size_t gets no
// extra byte, as adding one would wrap to 0.
std::optional<Value::Data> createDataGzipInflate(const Value::Data& bytes, size_t maxBytes) {
    if (bytes.empty()) return bytes;
    if (bytes.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream stream{};
    // 47 is a 15-bit window plus 32, which lets zlib detect a gzip or a zlib header.
    if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
    // One byte of room past the limit lets a stream that ends exactly at it finish.
    const size_t cap = maxBytes == std::numeric_limits<size_t>::max() ? maxBytes : maxBytes + 1;
    Value::Data out(std::min(cap, std::max<size_t>(bytes.size() + bytes.size() / 2, 64)));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.total_out == out.size()) {
            // Leaves result at Z_OK, which the check after the loop treats as failure.
            if (out.size() >= cap) break;
            // Doubling keeps the copying linear; the cap bounds the memory.
            out.resize(std::min(cap, out.size() * 2));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = uInt(std::min<size_t>(out.size() - stream.total_out, std::numeric_limits<uInt>::max()));
        // Input that stops early ends in Z_BUF_ERROR once no progress is possible, so a truncated
        // stream is refused and does not loop forever.
        result = inflate(&stream, Z_SYNC_FLUSH);
    }
    size_t produced = stream.total_out;
    bool ended = inflateEnd(&stream) == Z_OK;
    if (result != Z_STREAM_END || !ended || produced > maxBytes) return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<Value::Data> dataWithUncompressedContentsOfFile(const std::string& path) {
    const std::optional<std::string> read = regularfile::read(path, kDefaultInflateLimit);
    if (!read) return std::nullopt;
    Value::Data bytes(read->begin(), read->end());
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // The dot must come after the last slash, so /a.gz/data is returned as read. Case counts: a
    // name ending in .GZ is not unpacked.
    bool gz = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
              path.compare(dot, std::string::npos, ".gz") == 0;
    if (!gz) return bytes;
    return createDataGzipInflate(bytes);
}

std::string base64Encoding(const Value::Data& bytes) { return base64EncodingWithLineLength(bytes, 0); }

std::string base64EncodingWithLineLength(const Value::Data& bytes, long lineLength) {
    return base64::encode(bytes, lineLength);
}

Value::Data dataWithBase64EncodedString(std::string_view text) { return base64::decode(text); }

namespace {
// Deepest array/object nesting read from JSON; the conversion recurses once per level.
constexpr int kMaxJSONDepth = 512;

// The deepest bracket nesting outside strings (a string's escapes are skipped).
int jsonNestingDepth(const Value::Data& bytes) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t c = bytes[i];
        if (inString) {
            // Skipping the escaped byte keeps an escaped quote from ending the string. Brackets
            // within strings do not count, so [{"a":"]["}] has depth 2.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // May fall below zero on unbalanced input; rejecting that is left to the parser.
            --depth;
        }
    }
    return deepest;
}
}  // namespace

std::optional<Value> objectFromJSONData(const Value::Data& bytes) {
    // Must run before fromJSON, whose recursion would otherwise go as deep as the input asks.
    // Depth 512 passes, 513 does not.
    if (jsonNestingDepth(bytes) > kMaxJSONDepth) {
        KXLog("\t\terr: %s, nesting deeper than %d levels", "-[NSData(NSDataAdditions) objectFromJSONData]",
              kMaxJSONDepth);
        return std::nullopt;
    }
    try {
        // Empty input makes the parser throw and so gives nullopt, while JSON null succeeds and
        // returns a default Value.
        return fromJSON(nlohmann::json::parse(bytes.begin(), bytes.end()));
    } catch (const nlohmann::json::exception& e) {
        KXLog("\t\terr: %s, %s. %s", "-[NSData(NSDataAdditions) objectFromJSONData]", e.what(),
              Value(bytes).debugString().c_str());
        return std::nullopt;
    }
}

}  // namespace data
