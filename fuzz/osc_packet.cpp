// OSC packets from the network (datagrams, WebSocket frames, remote streams): messages and
// nested bundles. Every message the parser hands on must encode back.
#include <cstdlib>

#include "platform/net/OSCPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    oscpacket::ParseStats stats;
    oscpacket::parse(
        data, size,
        [](const Ref<OSCMessage>& msg) {
            if (!msg) std::abort();
            oscpacket::encodeMessage(*msg);
        },
        &stats);
    return 0;
}
