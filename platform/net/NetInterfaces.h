#pragma once
// The machine's network interfaces as dictionaries: "Type" ("Ethernet", "IEEE80211",
// "Loopback" or "Other"), "UserDefinedName" (the kernel's name, e.g. "eth0"), "Hardware"
// ("Ethernet", "Wi-Fi", "Loopback" or "Other"), "Active" (the link is up and running) and
// "Addresses" (its IPv4 addresses as dotted quads, possibly empty).

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace net {
inline constexpr const char* kInterfaceType = "Type";
inline constexpr const char* kInterfaceUserDefinedName = "UserDefinedName";
inline constexpr const char* kInterfaceHardware = "Hardware";
inline constexpr const char* kInterfaceActive = "Active";
inline constexpr const char* kInterfaceIPv4Addresses = "Addresses";

std::vector<Value> allInterfaces();
// The IPv4 addresses of the interfaces that are up, loopback left out.
std::vector<std::string> networkAddresses(const std::vector<Value>& interfaces);
}  // namespace net
