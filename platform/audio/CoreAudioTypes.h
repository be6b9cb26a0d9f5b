#pragma once
// Stream descriptions and buffer lists shaped like the platform audio types the audio kit is
// written against. Sizes are bytes; a frame holds one sample of every channel.

#include <cstdint>
#include <vector>

constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

inline constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr uint32_t kAudioFormatMPEG4AAC = fourCC("aac ");
inline constexpr uint32_t kAudioFormatAppleLossless = fourCC("alac");
inline constexpr uint32_t kAudioFormatFlagIsFloat = 0x1;
inline constexpr uint32_t kAudioFormatFlagIsBigEndian = 0x2;
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 0x4;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 0x8;
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
    bool operator==(const AudioStreamBasicDescription&) const = default;
};

struct AudioBuffer {
    uint32_t mNumberChannels = 0;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

// The buffer count is mBuffers.size(); the data blocks belong to whoever made the list.
struct AudioBufferList {
    std::vector<AudioBuffer> mBuffers;
    uint32_t mNumberBuffers() const { return static_cast<uint32_t>(mBuffers.size()); }
};

namespace audio {
inline bool isFloat(const AudioStreamBasicDescription& d) { return (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0; }
inline bool isNonInterleaved(const AudioStreamBasicDescription& d) {
    return (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
}
inline bool isLinearPCM(const AudioStreamBasicDescription& d) { return d.mFormatID == kAudioFormatLinearPCM; }
// Interleaved (or non-interleaved) 32-bit float linear PCM.
AudioStreamBasicDescription floatDescription(double rate, uint32_t channels, bool nonInterleaved = false);
// Interleaved signed 16-bit linear PCM.
AudioStreamBasicDescription int16Description(double rate, uint32_t channels);
// Interleaved signed 32-bit linear PCM.
AudioStreamBasicDescription int32Description(double rate, uint32_t channels);
}  // namespace audio
