// Art-Net packets from the network through the DMX manager's handling: ArtDmx into the
// channel nodes of dedicated inputs (8, 16 and 24 bit), merged when two of the three senders
// (127.0.0.1 to .3, chosen by the sequence byte) send one universe; ArtPollReply into the
// detected nodes, ArtPoll answered (the manager is not started, so nothing is sent).
#include <cstdlib>

#include "app/devices/J5DMXManager.h"
#include "platform/net/NetAddress.h"

namespace {
J5DMXManager& manager() {
    static const Ref<J5DMXManager> made = [] {
        net::setLoopbackOnly(true);
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.targetAddress = net::kLoopback;
        o.startThreads = false;
        o.interfaces = [] { return std::vector<Value>(); };
        auto m = J5DMXManager::make(OSCAddressSpace::make(), o);
        for (int i = 0; i < 3; ++i) m->createNewDedicatedInput();
        return m;
    }();
    return *made;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    J5DMXManager& m = manager();
    m.handlePacket(data, size, net::kLoopback + (size > 12 ? data[12] % 3 : 0));
    if (m.detectedNodes().size() > J5DMXManager::kMaxDetectedNodes) std::abort();
    return 0;
}
