#pragma once
// IPv4 addresses for the network inputs and outputs, and the policy on which ones may be
// used. With loopback-only on (under test, JEXO_UNDER_TEST, or JEXO_NET_LOOPBACK_ONLY=1) every
// address outside 127.0.0.0/8 is refused for binding and for sending.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {
// Host byte order; nullopt for anything but a dotted quad.
std::optional<uint32_t> parseIPv4(std::string_view text);
std::string formatIPv4(uint32_t address);
// A dotted quad, or a host name looked up (the system's resolver, IPv4 only, the first
// address). nullopt for what names no address; text that is neither a quad nor a host name
// (a number with a part missing or past 255, a port, spaces) is refused without a look-up.
std::optional<uint32_t> resolveIPv4(std::string_view text);
inline constexpr uint32_t kLoopback = 0x7F000001u;
inline bool isLoopback(uint32_t address) { return (address >> 24) == 127; }

void setLoopbackOnly(bool flag);
bool loopbackOnly();
// Whether the address may be bound or sent to under the current policy (0 = any interface
// is allowed only when loopback-only is off).
bool addressAllowed(uint32_t address);
}  // namespace net
