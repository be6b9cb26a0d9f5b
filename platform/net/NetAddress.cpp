/*
 * Converts IPv4 addresses between text and host-order integers, looks up host names, and answers
 * whether the loopback policy admits an address. Text goes to the resolver only when it is no
 * dotted quad but has the form of a host name. The policy is one process-wide atomic, set by
 * setLoopbackOnly or decided from the environment when first asked for.
 */
#include "platform/net/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace net {
namespace {
std::atomic<int> gLoopbackOnly{-1};  // -1: not decided yet (read the environment)
}

std::optional<uint32_t> parseIPv4(std::string_view text) {
    uint32_t result = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        uint32_t part = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            // Checking at each digit keeps part small, so it can't overflow however long the run
            // of digits is.
            if (++digits > 3 || part > 255) return std::nullopt;
            ++i;
        }
        result = (result << 8) | part;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return result;
}

std::string formatIPv4(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

namespace {
// Letters, digits and inner hyphens in labels of 1 to 63 characters; the last label is not all
// digits (that is a mistyped quad, never a name).
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    std::string_view last;
    // The <= lets a trailing dot come round once more as an empty label, which is refused.
    for (size_t i = 0; i <= text.size();) {
        size_t dot = text.find('.', i);
        if (dot == std::string_view::npos) dot = text.size();
        const std::string_view label = text.substr(i, dot - i);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        last = label;
        i = dot + 1;
        if (dot == text.size()) break;
    }
    return !std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// A name look-up blocks the calling thread until the resolver answers.
std::optional<uint32_t> resolveIPv4(std::string_view text) {
    if (auto quad = parseIPv4(text)) return quad;
    if (!isHostName(text)) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing an address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(text).c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::optional<uint32_t> address;
    for (addrinfo* a = found; a && !address; a = a->ai_next)
        if (a->ai_family == AF_INET) address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

void setLoopbackOnly(bool flag) { gLoopbackOnly.store(flag ? 1 : 0); }

bool loopbackOnly() {
    int v = gLoopbackOnly.load();
    if (v < 0) {
        auto set = [](const char* name) {
            const char* env = std::getenv(name);
            // An empty value or "0" counts as not set.
            return env && *env && std::strcmp(env, "0") != 0;
        };
        v = set("JEXO_NET_LOOPBACK_ONLY") || set("JEXO_UNDER_TEST") ? 1 : 0;
        int expected = -1;
        // Stores only if the value is still -1, so a setLoopbackOnly call made meanwhile wins; the
        // load below picks up its choice.
        gLoopbackOnly.compare_exchange_strong(expected, v);
        v = gLoopbackOnly.load();
    }
    return v == 1;
}

bool addressAllowed(uint32_t address) { return !loopbackOnly() || isLoopback(address); }
}  // namespace net
