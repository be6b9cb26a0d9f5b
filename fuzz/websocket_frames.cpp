// WebSocket frames from a peer, fed in pieces. The first byte picks whether masking is
// required and the message limit; each later byte pair gives the length of the next piece.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "platform/net/WebSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool requireMask = in.ConsumeBool();
    const size_t limit = in.ConsumeBool() ? websocket::kMaxMessageSize : in.ConsumeIntegralInRange<size_t>(0, 256);
    websocket::FrameReader reader(requireMask, limit);
    websocket::Message message;
    while (in.remaining_bytes() > 0) {
        auto piece = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 4096));
        reader.feed(piece.data(), piece.size());
        while (reader.next(message)) {
            const bool control = message.opcode & 0x08;  // up to 125 bytes whatever the limit
            if (message.payload.size() > (control ? 125 : limit)) std::abort();
        }
        if (reader.failed() && reader.closeCode() != 1002 && reader.closeCode() != 1009) std::abort();
    }
    return 0;
}
