/*
 * Reads the JSON commands a server pushes and writes the targets a client requests. parseCommand
 * checks size, shape and paths in turn and returns a command only when all of them hold;
 * requestTarget escapes an address byte by byte. Neither keeps any state.
 */
#include "app/oscquery/OSCQueryWire.h"

#include <cctype>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "platform/osc/OSCPath.h"

namespace oscquerywire {
namespace {
bool usablePath(const std::string& path) { return osc::isValidAddress(path) && !osc::hasWildcards(path); }
}  // namespace

std::optional<Command> parseCommand(std::string_view text) {
    // Tested first, so an oversized text is never parsed.
    if (text.size() > kMaxCommandText) return std::nullopt;
    auto json = oscqueryjson::valueFromString(text);
    if (!json || !json->isDictionary()) return std::nullopt;
    const Value& name = (*json)["COMMAND"];
    const Value& data = (*json)["DATA"];
    if (!name.isString()) return std::nullopt;
    Command c;
    const std::string& n = name.asString();
    if (n == "PATH_RENAMED") {
        if (!data.isDictionary() || !data["OLD"].isString() || !data["NEW"].isString()) return std::nullopt;
        c.kind = Command::PathRenamed;
        c.path = data["OLD"].asString();
        c.to = data["NEW"].asString();
        // The root can be neither end of a rename; the other commands accept it below.
        if (!usablePath(c.path) || !usablePath(c.to) || c.path == "/" || c.to == "/") return std::nullopt;
        return c;
    }
    if (n == "PATH_CHANGED")
        c.kind = Command::PathChanged;
    else if (n == "PATH_ADDED")
        c.kind = Command::PathAdded;
    else if (n == "PATH_REMOVED")
        c.kind = Command::PathRemoved;
    else
        return std::nullopt;
    if (!data.isString() || (data.asString() != "/" && !usablePath(data.asString()))) return std::nullopt;
    c.path = data.asString();
    return c;
}

std::string requestTarget(std::string_view address, std::string_view query) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size() * 3 + query.size() + 2);
    for (const char ch : address) {
        // Made unsigned because isalnum is undefined for most negative values and the shift below
        // must index 0 to 15.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            // A space, byte 0x20, becomes %20.
            const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.append(escaped, 3);
        }
    }
    if (out.empty()) out.push_back('/');
    // The query goes in as given, so the caller must pass it already encoded.
    if (!query.empty()) {
        out.push_back('?');
        out.append(query.data(), query.size());
    }
    return out;
}
}  // namespace oscquerywire
