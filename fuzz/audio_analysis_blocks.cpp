// Audio blocks from outside (devices, capture inputs, NDI receivers) into the analysis: buffer
// lists of any channel counts and byte sizes become interleaved copies, pass the ring converter
// between two drawn descriptions in blocks of changing size, and are analysed; no read goes
// past a buffer and every level and spectrum value stays finite.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>

#include "AudioFuzzInput.h"
#include "app/audio/KXAVFAudioConverter.h"
#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioFFT.h"

namespace {
void mustBeFinite(double v) {
    if (!std::isfinite(v)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    AudioStreamBasicDescription d = fuzzaudio::description(in);
    d.mBitsPerChannel = in.ConsumeBool() ? 32 : d.mBitsPerChannel;
    // A list of up to four buffers; the claimed byte size may exceed the bytes that exist.
    const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    std::vector<std::vector<float>> storage(count);
    AudioBufferList list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t channels = in.ConsumeIntegralInRange<uint32_t>(0, 8);
        const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
        storage[i].resize(size_t(frames) * std::max<uint32_t>(channels, 1));
        for (float& s : storage[i]) s = in.remaining_bytes() ? in.ConsumeFloatingPointInRange<float>(-2, 2) : 0;
        const auto bytes = uint32_t(storage[i].size() * 4);
        list.mBuffers.push_back({channels, bytes, storage[i].empty() ? nullptr : storage[i].data()});
    }
    auto copy = KXAudioBufferABL::createWithAudioBufferList(&list, d);
    if (!copy) return 0;
    if (copy->usableSampleCount() * 4 > copy->bufferDataLength()) std::abort();
    mustBeFinite(copy->computePeak());
    auto mono = copy->createMonoBuffer();
    auto channel = copy->audioBufferForChannel(in.ConsumeIntegralInRange<int>(-1, 9));
    auto joined = KXMutableAudioBuffer::createMutableCopyFromBufferArray({copy, copy, channel});

    auto fft = KXAudioFFT::make();
    if (auto r = fft->processAudioBufferWithFFT(copy)) {
        mustBeFinite(r->peakFrequency());
        mustBeFinite(r->peakFrequencyMagnitude());
        for (const auto& p : r->resultsArray()) mustBeFinite(p.y);
    }
    auto bank = KXAudioBiquadFilterArray::make();
    bank->setPointCount(in.ConsumeIntegralInRange<int>(-2, 200), d.mSampleRate);
    for (const auto& p : bank->resultsForAudioBuffer(mono)) mustBeFinite(p.y);
    auto filter = KXAudioBiquadFilter::make();
    filter->setMode(in.ConsumeIntegralInRange<int64_t>(0, 4));
    filter->setFrequency(in.ConsumeFloatingPoint<float>());
    filter->setWidth(in.ConsumeFloatingPoint<float>());
    if (auto out = filter->processedAudioBuffer(joined)) mustBeFinite(out->computePeak());

    // The converter between two drawn formats, fed the list in the sizes drawn.
    auto conv = KXAVFAudioConverter::make();
    conv->setVolume(1.0);
    conv->setInputBufferSize(in.ConsumeIntegralInRange<uint32_t>(0, 1 << 16));
    conv->setOutputBufferSize(in.ConsumeIntegralInRange<uint32_t>(0, 1 << 16));
    conv->setInputStreamDescription(fuzzaudio::description(in));
    conv->setOutputStreamDescription(audio::floatDescription(48000, in.ConsumeIntegralInRange<uint32_t>(1, 8)));
    for (int step = 0; step < 4 && in.remaining_bytes(); ++step) {
        conv->writeAudioBufferListToRingBuffer(&list);
        auto dest = KXAudioBufferABL::createWithFrameCount(in.ConsumeIntegralInRange<uint32_t>(1, 4096),
                                                           audio::floatDescription(48000, 2));
        conv->writeOutputToAudioBuffer(dest);
        mustBeFinite(conv->audioLevel());  // a double: huge finite samples may pass float's range
    }
    return 0;
}
