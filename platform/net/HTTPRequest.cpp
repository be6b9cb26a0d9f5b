/*
 * Parses HTTP request heads and whole responses from text the caller has gathered, and writes
 * responses that close the connection. Both parsers start from the first byte on each call and
 * keep nothing between calls, so while they answer Incomplete the caller adds bytes and calls
 * again with the longer buffer. parseRequest finds the end of the head first and only then reads
 * the request line and headers. parseResponse goes on to the body, which ends by its declared
 * length or with the stream.
 */
#include "platform/net/HTTPRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace http {
namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters because tolower is undefined for a negative char, which bytes above 0x7F
    // can be.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Only %XX is decoded; a '+' stays a plus sign.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2
            // refuses it.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The loop's own step then passes the last
            // digit.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so a raw NUL and %00 are both refused.
        if (c == 0) return std::nullopt;
        out.push_back(c);
    }
    return out;
}

namespace {
// Where the head ends: its length without the empty line, and with it. Lines end with CRLF
// or a bare LF. Both npos while no empty line has arrived.
std::pair<size_t, size_t> findHeadEnd(std::string_view buffer) {
    size_t lineStart = 0;
    for (size_t lf = buffer.find('\n'); lf != std::string_view::npos; lf = buffer.find('\n', lf + 1)) {
        // A CR belongs to the line end only if it lies within this line; the first test also keeps
        // lf - 1 from going below zero.
        const size_t lineEnd = lf > lineStart && buffer[lf - 1] == '\r' ? lf - 1 : lf;
        // For "GET / HTTP/1.1\r\n\r\n" the second line starts at 16 and is empty, which gives {16,
        // 18}.
        if (lineEnd == lineStart) return {lineStart, lf + 1};
        lineStart = lf + 1;
    }
    return {std::string_view::npos, std::string_view::npos};
}

// The line from pos to the next LF, without its line end; pos moves past it.
std::string_view nextLine(std::string_view head, size_t& pos) {
    size_t e = head.find('\n', pos);
    if (e == std::string_view::npos) e = head.size();
    std::string_view line = head.substr(pos, e - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Without a final LF, pos ends one past the size, so callers must compare it with < before the
    // next call.
    pos = e + 1;
    return line;
}
}  // namespace

ParseResult parseRequest(std::string_view buffer, Request& out) {
    ParseResult result;
    const auto [end, total] = findHeadEnd(buffer);
    if (end == std::string_view::npos) {
        // No empty line yet: more bytes may complete the head, unless the limit is already passed.
        if (buffer.size() > kMaxHeadSize) {
            result.status = ParseStatus::Error;
            result.errorCode = 431;
        }
        return result;
    }
    // A head that arrives whole in one buffer skips the check above, so its length is tested here.
    if (total > kMaxHeadSize) {
        result.status = ParseStatus::Error;
        result.errorCode = 431;
        return result;
    }
    // Error 400 is preset, so the bare returns below all mean a malformed head. By then out may be
    // partly filled; use it only with Done.
    result.status = ParseStatus::Error;
    result.errorCode = 400;
    std::string_view head = buffer.substr(0, end);
    size_t pos = 0;
    std::string_view requestLine = nextLine(head, pos);
    const size_t sp1 = requestLine.find(' ');
    // Searching from npos + 1 would wrap to 0 and start over, hence the test on sp1.
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0) return result;
    out.method = std::string(requestLine.substr(0, sp1));
    out.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    // The version is everything after the second space, so a further space or word makes the
    // comparison below fail.
    std::string_view version = requestLine.substr(sp2 + 1);
    if (!std::all_of(out.method.begin(), out.method.end(), isTokenChar)) return result;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return result;
    if (out.target.empty() || out.target[0] != '/') return result;  // origin form only
    for (char c : out.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return result;

    const size_t q = out.target.find('?');
    // The target is split before it is decoded, so an escaped question mark stays in the path:
    // "/a%3Fb?c" gives path "/a?b" and query "c".
    auto decoded = percentDecode(std::string_view(out.target).substr(0, q));
    if (!decoded) return result;
    out.path = std::move(*decoded);
    out.query = q == std::string::npos ? std::string() : out.target.substr(q + 1);

    // The caller may reuse one Request, so headers of an earlier parse must go.
    out.headers.clear();
    while (pos < head.size()) {
        std::string_view line = nextLine(head, pos);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return result;
        std::string_view name = line.substr(0, colon);
        // A space is no token character, so "Host : x" is refused, as is a line that begins with a
        // space.
        if (!std::all_of(name.begin(), name.end(), isTokenChar)) return result;
        if (out.headers.size() >= kMaxHeaders) {
            result.errorCode = 431;
            return result;
        }
        // Request::header expects lower-case names. A repeated name keeps its last value.
        out.headers[lower(name)] = std::string(trim(line.substr(colon + 1)));
    }
    result.status = ParseStatus::Done;
    result.errorCode = 0;
    // Includes the empty line, so whatever follows the head starts at this offset.
    result.consumed = total;
    return result;
}

std::string statusText(int code) {
    switch (code) {
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::string response(int code, std::string_view contentType, std::string_view body, bool headOnly) {
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + statusText(code) + "\r\n";
    // 1xx, 204 and 304 replies end with their head: no body and no length.
    const bool bodiless = code < 200 || code == 204 || code == 304;
    if (!contentType.empty() && !bodiless) out += "Content-Type: " + std::string(contentType) + "\r\n";
    // The size is that of the body given, even when headOnly leaves the body out.
    if (!bodiless) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!bodiless && !headOnly) out += body;
    return out;
}
// Writes out only when it returns Done; on Incomplete or Error the caller's Response is unchanged.
ParseStatus parseResponse(std::string_view bytes, bool complete, Response& out, size_t maxBody) {
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        // Once the stream has ended, a missing head end can no longer be cured by waiting.
        if (bytes.size() > kMaxHeadSize || complete) return ParseStatus::Error;
        return ParseStatus::Incomplete;
    }
    if (headEnd > kMaxHeadSize) return ParseStatus::Error;
    std::string_view head = bytes.substr(0, headEnd);
    const size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ')
        return ParseStatus::Error;
    int status = 0;
    const auto code = statusLine.substr(9, 3);
    // from_chars stops at the first character that is no digit, so "20x" ends early and is
    // refused.
    if (std::from_chars(code.data(), code.data() + 3, status).ptr != code.data() + 3 || status < 100 || status > 599)
        return ParseStatus::Error;
    std::optional<size_t> length;
    bool chunked = false;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const size_t e = rest.find("\r\n");
        std::string_view line = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return ParseStatus::Error;
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "content-length") {
            size_t n = 0;
            if (value.empty() ||
                std::from_chars(value.data(), value.data() + value.size(), n).ptr != value.data() + value.size())
                return ParseStatus::Error;
            // A repeated Content-Length is accepted as long as the values agree.
            if (length && *length != n) return ParseStatus::Error;
            length = n;
        } else if (name == "transfer-encoding" && lower(value) != "identity") {
            chunked = true;
        }
    }
    if (chunked) return ParseStatus::Error;  // servers answer GETs with a length or until close
    const std::string_view body = bytes.substr(headEnd + 4);
    if (length) {
        // The declared length is enough to refuse a large body before it has arrived.
        if (*length > maxBody) return ParseStatus::Error;
        if (body.size() < *length) return complete ? ParseStatus::Error : ParseStatus::Incomplete;
        out.status = status;
        // Bytes past the declared length are left out of the body.
        out.body.assign(body.substr(0, *length));
        return ParseStatus::Done;
    }
    // With no declared length, the limit is applied to what has come so far, so an endless body is
    // refused while it grows.
    if (body.size() > maxBody) return ParseStatus::Error;
    const bool bodiless = status == 204 || status == 304 || status < 200;
    // Only the end of the stream marks the end of such a body; a reply that has none is done with
    // its head.
    if (!complete && !bodiless) return ParseStatus::Incomplete;
    out.status = status;
    out.body.assign(bodiless ? std::string_view() : body);
    return ParseStatus::Done;
}

}  // namespace http
