// A channel layout block from a file or a peer, and what is read from it.
#include <cstdlib>
#include <vector>

#include "kits/audiokit/KXAudioChannelLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    Ref<KXAudioChannelLayout> layout = KXAudioChannelLayout::createWithData(bytes);
    if (!layout) std::abort();
    layout->layoutTag();
    const uint32_t n = layout->numberChannelDescriptions();
    for (uint32_t i = 0; i < n; ++i) layout->channelDescription(i);
    layout->channelDescription(n);  // one past the end
    std::vector<uint8_t> back = layout->audioChannelLayoutAsData();
    if (!back.empty() && back != bytes) std::abort();
    return 0;
}
