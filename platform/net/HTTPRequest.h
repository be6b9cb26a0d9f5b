#pragma once
// Parsing an HTTP/1.1 request head (request line and headers) with hard size limits, and
// splitting its target into a path and a query. The parser does not decode the path into
// anything but text: callers look it up, never open it.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace http {
inline constexpr size_t kMaxHeadSize = 16 * 1024;
inline constexpr size_t kMaxHeaders = 64;

struct Request {
    std::string method;
    std::string target;                          // as sent
    std::string path;                            // percent-decoded, before '?'
    std::string query;                           // after '?', undecoded ("" when none)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

enum class ParseStatus { Incomplete, Done, Error };

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    size_t consumed = 0;  // bytes of the head, with Done
    int errorCode = 0;    // 400 malformed, 431 head too large, 414 target too long
};

// Parses the head at the start of buffer; its lines may end with CRLF or a bare LF.
ParseResult parseRequest(std::string_view buffer, Request& out);

// A response to a GET: its status and body.
struct Response {
    int status = 0;
    std::string body;
};
// Reads the response at the start of buffer (a head of at most kMaxHeadSize, a body of at
// most maxBody bytes by Content-Length, or up to the end of the stream when there is none).
// complete says the stream has ended. Chunked bodies and conflicting lengths are refused.
ParseStatus parseResponse(std::string_view buffer, bool complete, Response& out, size_t maxBody);

// %XX decoding; nullopt for a bad escape or a decoded NUL.
std::optional<std::string> percentDecode(std::string_view text);

std::string statusText(int code);
// A whole response with Content-Length and Connection: close. headOnly (the answer to HEAD)
// gives the body's length without the body; 1xx, 204 and 304 replies carry neither.
std::string response(int code, std::string_view contentType, std::string_view body, bool headOnly = false);
}  // namespace http
