// Audio bytes from outside into buffer lists: a description and frame count, then the bytes,
// both to make a list and to overwrite one made with another description.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "AudioFuzzInput.h"
#include "kits/audiokit/KXAudioBufferList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const AudioStreamBasicDescription made = fuzzaudio::description(in);
    const uint32_t madeFrames = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
    const AudioStreamBasicDescription other = fuzzaudio::description(in);
    const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
    const bool withLayout = in.ConsumeBool();
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    Ref<KXAudioChannelLayout> layout =
        withLayout ? KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(int32_t(made.mChannelsPerFrame))
                   : nullptr;

    Ref<KXAudioBufferList> list = KXAudioBufferList::createWithData(&bytes, madeFrames, made, layout);
    if (!list) std::abort();
    const std::vector<uint8_t> copied = list->bufferListAsData();
    list->computePeak();
    list->totalNumberOfSamples();

    Ref<KXAudioBufferList> target = KXAudioBufferList::createWithFrameCapacity(frames, other);
    target->overWriteDataFromData(&bytes);
    target->overWriteDataFromData(&copied);
    target->computePeak();
    return 0;
}
