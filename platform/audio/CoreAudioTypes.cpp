/*
 * Builds linear PCM descriptions for float and signed integer samples, with one frame per packet,
 * so packet and frame sizes are equal.
 */
#include "platform/audio/CoreAudioTypes.h"

namespace audio {
AudioStreamBasicDescription floatDescription(double rate, uint32_t channels, bool nonInterleaved) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | (nonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0);
    // Non-interleaved sizes cover one channel's buffer: stereo float gives 4 bytes per frame,
    // against 8 when interleaved.
    uint32_t bytes = nonInterleaved ? 4 : 4 * channels;
    d.mBytesPerPacket = bytes;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = bytes;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
}

namespace {
AudioStreamBasicDescription signedDescription(double rate, uint32_t channels, uint32_t bytes) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    // The bytes argument is the width of one sample: 2 with two channels gives 4 bytes per frame
    // and 16 bits per channel.
    d.mBytesPerPacket = bytes * channels;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = bytes * channels;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 8 * bytes;
    return d;
}
}  // namespace

AudioStreamBasicDescription int16Description(double rate, uint32_t channels) {
    return signedDescription(rate, channels, 2);
}
AudioStreamBasicDescription int32Description(double rate, uint32_t channels) {
    return signedDescription(rate, channels, 4);
}
}  // namespace audio
