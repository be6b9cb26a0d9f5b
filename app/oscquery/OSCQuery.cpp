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
    if (port > 0 && port <= 65535) options.portBase = uint16_t(port);
    options.zeroConf = zeroconf::sharedBackend();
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
    KXOSCQueryServer::setMainServer(nullptr);
    if (server) server->prepareToBeDeleted();
}
}  // namespace oscquery
