// Art-Net packets from the network: ArtDmx and ArtPollReply.
#include <cstdlib>

#include "platform/net/ArtNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    artnet::opCode(data, size);
    if (auto dmx = artnet::parseDmx(data, size)) {
        if (dmx->data.size() < 2 || dmx->data.size() > 512) std::abort();
    }
    if (auto reply = artnet::parsePollReply(data, size)) {
        if (reply->ports.size() > 8) std::abort();  // up to 4 ports, each input and output
    }
    return 0;
}
