#include "platform/net/NetAddress.h"

#include <atomic>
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

void setLoopbackOnly(bool flag) { gLoopbackOnly.store(flag ? 1 : 0); }

bool loopbackOnly() {
    int v = gLoopbackOnly.load();
    if (v < 0) {
        auto set = [](const char* name) {
            const char* env = std::getenv(name);
            return env && *env && std::strcmp(env, "0") != 0;
        };
        v = set("JEXO_NET_LOOPBACK_ONLY") || set("JEXO_UNDER_TEST") ? 1 : 0;
        int expected = -1;
        gLoopbackOnly.compare_exchange_strong(expected, v);
        v = gLoopbackOnly.load();
    }
    return v == 1;
}

bool addressAllowed(uint32_t address) { return !loopbackOnly() || isLoopback(address); }
}  // namespace net
