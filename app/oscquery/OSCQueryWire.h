#pragma once
// What a remote OSCQuery server sends a client over its WebSocket, read with hard bounds:
// the JSON commands PATH_CHANGED, PATH_ADDED, PATH_REMOVED and PATH_RENAMED. Anything
// malformed is refused whole. Also the request target a client asks for an address with.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oscquerywire {
// The largest namespace reply a client reads.
inline constexpr size_t kMaxReplyBody = 8 * 1024 * 1024;
inline constexpr size_t kMaxCommandText = 64 * 1024;

struct Command {
    enum Kind { PathChanged, PathAdded, PathRemoved, PathRenamed };
    Kind kind = PathChanged;
    std::string path;  // the old path of a rename
    std::string to;    // the new path of a rename
};
// A command whose paths are valid OSC addresses without wildcards; nullopt otherwise.
std::optional<Command> parseCommand(std::string_view text);

// The request line's target for an OSC address (and an optional query): bytes outside the
// unreserved set and '/' are percent-encoded.
std::string requestTarget(std::string_view address, std::string_view query = {});
}  // namespace oscquerywire
