#include "platform/audio/CoreAudioTypes.h"

namespace audio {
AudioStreamBasicDescription floatDescription(double rate, uint32_t channels, bool nonInterleaved) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | (nonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0);
    uint32_t bytes = nonInterleaved ? 4 : 4 * channels;
    d.mBytesPerPacket = bytes;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = bytes;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
}

AudioStreamBasicDescription int16Description(double rate, uint32_t channels) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    d.mBytesPerPacket = 2 * channels;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = 2 * channels;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 16;
    return d;
}
}  // namespace audio
