// OSC packets from the network (datagrams, WebSocket frames, remote streams): messages and
// nested bundles. Every message the parser hands on must encode back, and its bytes must parse
// again to the same values (blobs keep their bytes).
#include <cstdlib>

#include "platform/net/OSCPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    oscpacket::ParseStats stats;
    oscpacket::parse(
        data, size,
        [](const Ref<OSCMessage>& msg) {
            if (!msg) std::abort();
            const std::vector<uint8_t> bytes = oscpacket::encodeMessage(*msg);
            if (bytes.empty()) std::abort();
            int again = 0;
            oscpacket::parse(bytes.data(), bytes.size(), [&](const Ref<OSCMessage>& back) {
                ++again;
                if (back->address() != msg->address() || back->valueCount() != msg->valueCount()) std::abort();
                for (long i = 0; i < msg->valueCount(); ++i)
                    if (!back->valueAtIndex(i)->isEqual(*msg->valueAtIndex(i))) std::abort();
            });
            if (again != 1) std::abort();
        },
        &stats);
    return 0;
}
