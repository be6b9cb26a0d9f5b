/*
 * Lists the machine's network interfaces as dictionaries and picks the usable IPv4 addresses out
 * of such a list. allInterfaces gathers the system's entries by name, then classifies each
 * interface from its flags and sysfs. networkAddresses works only on the list it is given and
 * makes no system call.
 */
#include "platform/net/NetInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <map>

namespace net {
namespace {
bool isWireless(const std::string& name) {
    struct stat st {};
    // On Linux this directory exists only for wireless interfaces, so a successful stat is the
    // answer.
    return ::stat(("/sys/class/net/" + name + "/wireless").c_str(), &st) == 0;
}

struct Entry {
    unsigned flags = 0;
    Value::Array addresses;
};
}  // namespace

std::vector<Value> allInterfaces() {
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, the same as having no interfaces.
    if (::getifaddrs(&list) != 0) return {};
    std::map<std::string, Entry> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // getifaddrs returns an entry per address, so one name can come up several times; the map
        // joins them and sorts by name.
        Entry& e = byName[a->ifa_name];
        e.flags |= a->ifa_flags;
        // An interface may have no address at all, so the pointer is tested before its family.
        // Without IPv4 it is still listed, with an empty array.
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) e.addresses.push_back(Value(std::string(text)));
        }
    }
    ::freeifaddrs(list);
    std::vector<Value> out;
    for (auto& [name, e] : byName) {
        std::string type = "Other", hardware = "Other";
        // The order decides: loopback comes first, then wireless, and a point-to-point link that
        // is neither stays "Other".
        if (e.flags & IFF_LOOPBACK) {
            type = hardware = "Loopback";
        } else if (isWireless(name)) {
            type = "IEEE80211";
            hardware = "Wi-Fi";
        } else if (!(e.flags & IFF_POINTOPOINT)) {
            type = hardware = "Ethernet";
        }
        const bool active = (e.flags & IFF_UP) && (e.flags & IFF_RUNNING);
        out.push_back(Value::dictionary({{kInterfaceType, Value(type)},
                                         {kInterfaceUserDefinedName, Value(name)},
                                         {kInterfaceHardware, Value(hardware)},
                                         {kInterfaceActive, Value(active)},
                                         {kInterfaceIPv4Addresses, Value(e.addresses)}}));
    }
    return out;
}

std::vector<std::string> networkAddresses(const std::vector<Value>& interfaces) {
    std::vector<std::string> out;
    for (const auto& i : interfaces) {
        // Skips loopback and inactive interfaces, so the result can be empty.
        if (i[kInterfaceType].toString() == "Loopback" || !i[kInterfaceActive].toBool()) continue;
        const Value& list = i[kInterfaceIPv4Addresses];
        if (!list.isArray()) continue;
        for (const auto& a : list.asArray())
            if (a.isString()) out.push_back(a.asString());
    }
    return out;
}
}  // namespace net
