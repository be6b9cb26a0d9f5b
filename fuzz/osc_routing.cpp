// OSC datagrams from the network through the OSC manager's routing: node creation under the
// senders' budgets, dedicated addresses, the OSCQuery space and wildcard matching. The first
// byte picks the sender and whether wildcards are on.
#include <cstdlib>

#include "app/devices/J5OSCManager.h"
#include "platform/net/NetAddress.h"

namespace {
J5OSCManager& manager() {
    static const Ref<J5OSCManager> made = [] {
        net::setLoopbackOnly(true);
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortAttempts = 0;  // no socket: messages come from the fuzzer
        auto m = J5OSCManager::make(OSCAddressSpace::make(), o);
        m->oscQueryAddressSpace()->findNodeForAddress("/OSCQUERY/surface/slider", true);
        m->addressSpace()->findNodeForAddress("/JEXO/layer/1/opacity", true);
        m->addressSpace()->findNodeForAddress("/Dedicated OSC/fader", true);
        m->setDedicatedSourcesDict({{"/ded/fader", Value("fader")}});
        return m;
    }();
    return *made;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    J5OSCManager& m = manager();
    m.setOSCRegexEnabled(data[0] & 1);
    const uint32_t sender = net::kLoopback + ((data[0] >> 1) & 3);
    oscpacket::parse(data + 1, size - 1, [&](const Ref<OSCMessage>& msg) {
        msg->setTxAddress(sender, 9000);
        m.receivedOSCMessage(msg);
    });
    if (m.networkCreatedNodes() > J5OSCManager::kMaxNetworkNodesInAll) std::abort();
    return 0;
}
