#pragma once
// Stream descriptions drawn from fuzz input for the audio kit targets.
#include <fuzzer/FuzzedDataProvider.h>

#include "platform/audio/CoreAudioTypes.h"

namespace fuzzaudio {
// Mostly the formats a container names, sometimes anything at all. Channels and frame sizes
// stay small so that sizes the caller picks never ask for gigabytes.
inline AudioStreamBasicDescription description(FuzzedDataProvider& in) {
    static constexpr uint32_t kFormats[] = {kAudioFormatLinearPCM, kAudioFormatMPEG4AAC, kAudioFormatAppleLossless, 0};
    AudioStreamBasicDescription d;
    const uint32_t pick = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    d.mFormatID = pick < 4 ? kFormats[pick] : in.ConsumeIntegral<uint32_t>();
    d.mFormatFlags = in.ConsumeIntegral<uint8_t>();
    d.mSampleRate = in.ConsumeBool() ? 48000 : in.ConsumeFloatingPoint<double>();
    d.mChannelsPerFrame = in.ConsumeIntegralInRange<uint32_t>(0, 16);
    d.mBitsPerChannel = in.ConsumeIntegralInRange<uint32_t>(0, 64);
    d.mBytesPerFrame = in.ConsumeIntegralInRange<uint32_t>(0, 512);
    d.mFramesPerPacket = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
    d.mBytesPerPacket = in.ConsumeIntegralInRange<uint32_t>(0, 1 << 20);
    return d;
}
}  // namespace fuzzaudio
