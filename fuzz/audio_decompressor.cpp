// Audio packets from a container into the decoder: a format, a codec cookie, packet bytes
// and packet descriptions, all from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "AudioFuzzInput.h"
#include "kits/audiokit/KXAudioDecompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    KXAudioSampleBuffer buffer;
    buffer.format = fuzzaudio::description(in);
    buffer.cookie = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 256));
    const size_t packets = in.ConsumeIntegralInRange<size_t>(0, 16);
    for (size_t i = 0; i < packets; ++i) {
        AudioStreamPacketDescription p;
        p.mStartOffset = in.ConsumeBool() ? in.ConsumeIntegral<int64_t>() : in.ConsumeIntegralInRange<int64_t>(0, 4096);
        p.mDataByteSize =
            in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : in.ConsumeIntegralInRange<uint32_t>(0, 4096);
        p.mVariableFramesInPacket = in.ConsumeIntegral<uint32_t>();
        buffer.packets.push_back(p);
    }
    buffer.data = in.ConsumeRemainingBytes<uint8_t>();

    Ref<KXAudioDecompressor> decompressor = KXAudioDecompressor::make();
    // A second run through the same decoder, as the next stretch of a track would go.
    for (int run = 0; run < 2; ++run) {
        Ref<KXAudioBufferList> out = decompressor->decompressCMSampleBufferRefToAudioBufferList(&buffer);
        if (out && out->numberOfChannels() != buffer.format.mChannelsPerFrame) std::abort();
    }
    return 0;
}
