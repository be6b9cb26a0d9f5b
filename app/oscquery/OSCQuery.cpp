/*
 * Creates the main OSCQuery server from the user defaults and later takes it down. startUp hands
 * back a main server that exists already, and otherwise needs an OSC manager, without which it
 * returns null. shutDown drops the remote servers first, then the local one.
 */
#include "app/oscquery/OSCQuery.h"

#include "app/devices/Devices.h"
#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetAddress.h"

namespace oscquery {
Ref<KXOSCQueryServer> startUp() {
    if (auto running = KXOSCQueryServer::mainServer()) return running;
    auto osc = J5OSCManager::mainManager();
    if (!osc) return nullptr;
    auto& d = UserDefaults::standard();
    KXOSCQueryServer::Options options;
    options.bindAddress = devices::Options::fromDefaults().oscBindAddress;
    const int64_t port = d.integerForKey("oscqWebPort");
    // The range check comes before the cast, since 65537 would wrap to 1 in a uint16_t.
    if (port > 0 && port <= 65535) options.portBase = uint16_t(port);
    options.zeroConf = zeroconf::sharedBackend();
    // Names a request's Host may give besides this machine's: a list, or one string of names
    // separated by commas or spaces.
    const Value hosts = d.objectForKey("oscqAllowedHosts");
    auto addNames = [&](const std::string& text) {
        for (size_t at = 0; at < text.size();) {
            // For "a, b" the passes give "a", then an empty piece between comma and space that is
            // skipped, then "b".
            const size_t end = std::min(text.find_first_of(", \t", at), text.size());
            if (end > at) options.allowedHosts.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    };
    if (hosts.isString()) addNames(hosts.asString());
    for (const Value& h : hosts.isArray() ? hosts.asArray() : Value::Array())
        if (h.isString()) addNames(h.asString());
    auto server = KXOSCQueryServer::make(osc, options);
    KXOSCQueryServer::setMainServer(server);
    const Value enabled = d.objectForKey("oscqEnabled");
    if (enabled.isNull() || enabled.toBool()) server->start();
    // The remote servers: listed from here on, found by zero-conf.
    J5OSCQueryManager::mainManager();
    KXOSCQueryRemoteServers::shared()->startBrowsing(zeroconf::sharedBackend());
    return server;
}

void shutDown() {
    KXOSCQueryRemoteServers::shared()->removeAllServers();
    auto server = KXOSCQueryServer::mainServer();
    // Cleared before the server is torn down, so that mainServer() no longer hands out a dying
    // object.
    KXOSCQueryServer::setMainServer(nullptr);
    if (server) server->prepareToBeDeleted();
}
}  // namespace oscquery
