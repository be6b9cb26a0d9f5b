// What a remote OSCQuery server sends the client: the first byte picks the reader (an HTTP
// reply to a GET whose JSON body is mirrored, a WebSocket command, a namespace JSON mirrored
// twice, or the WebSocket's raw frames: pings, closes, fragments, huge payloads, fed in
// pieces), the rest is its input.
#include <memory>
#include <string_view>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/oscquery/KXOSCQueryRemoteServer.h"
#include "app/oscquery/OSCQueryWire.h"
#include "platform/net/HTTPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 3: {
            struct Counter : KXOSCQueryRemoteServerDelegate {
                size_t seen = 0;
                void remoteServerReceivedOSCPacket(const Ref<KXOSCQueryRemoteServer>&, const uint8_t*,
                                                   size_t size) override {
                    seen += size;
                }
                void remoteServerPathChanged(const Ref<KXOSCQueryRemoteServer>&, const std::string& p) override {
                    seen += p.size();
                }
            };
            static auto counter = std::make_shared<Counter>();
            auto server = KXOSCQueryRemoteServer::make("127.0.0.1", 9, "fuzz");
            server->addDelegate(counter);
            // Split where the second byte says, so frames arrive in pieces.
            const size_t split = size > 2 ? data[1] % (size - 1) : 0;
            const auto* bytes = data + 1;
            if (server->receivedWebSocketBytes(bytes, split))
                server->receivedWebSocketBytes(bytes + split, size - 1 - split);
            server->prepareToBeDeleted();
            break;
        }
        case 0: {
            http::Response reply;
            for (bool complete : {false, true}) {
                if (http::parseResponse(text, complete, reply, 1 << 16) != http::ParseStatus::Done) continue;
                if (auto json = oscqueryjson::valueFromString(reply.body)) {
                    auto mirror = J5OSCAddressSpace::make();
                    mirror->populateWithOSCQueryJSON(*json);
                    mirror->prepareToBeDeleted();
                }
            }
            break;
        }
        case 1:
            if (auto cmd = oscquerywire::parseCommand(text)) oscquerywire::requestTarget(cmd->path);
            break;
        default:
            if (auto json = oscqueryjson::valueFromString(text)) {
                // Mirrored twice: the second fill removes and clears what the first made.
                auto mirror = J5OSCAddressSpace::make();
                mirror->populateWithOSCQueryJSON(*json);
                mirror->populateWithOSCQueryJSON(*json);
                mirror->prepareToBeDeleted();
            }
            break;
    }
    return 0;
}
