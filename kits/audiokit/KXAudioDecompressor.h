#pragma once
// Decodes compressed audio packets (AAC, ALAC) or linear PCM into 32-bit float, non-interleaved
// buffer lists at the input's rate and channel count. The decoder is rebuilt whenever the input
// description or the codec cookie changes; each packet is handed to it exactly once.

#include <cstdint>
#include <memory>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"

struct AudioStreamPacketDescription {
    int64_t mStartOffset = 0;
    uint32_t mVariableFramesInPacket = 0;
    uint32_t mDataByteSize = 0;
};

// A run of packets with their format: what a demuxer hands over for one stretch of a track.
struct KXAudioSampleBuffer {
    AudioStreamBasicDescription format;
    std::vector<uint8_t> cookie;  // the codec's configuration from the container, when any
    std::vector<uint8_t> data;
    std::vector<AudioStreamPacketDescription> packets;  // empty for linear PCM
};

class KXAudioDecompressor : public Object {
public:
    static Ref<KXAudioDecompressor> make();
    ~KXAudioDecompressor() override;

    void setInputStreamDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription inputStreamDescription() const { return input_; }
    AudioStreamBasicDescription outputStreamDescription() const { return output_; }
    void setMagicCookieDecode(const void* cookie, uint32_t size);
    // nullptr for no buffer, no bytes, or nothing decoded.
    Ref<KXAudioBufferList> decompressCMSampleBufferRefToAudioBufferList(const KXAudioSampleBuffer* buffer);
    bool hasConverter() const { return codec_ != nullptr; }

protected:
    KXAudioDecompressor() = default;
    friend struct ::ObjectFactory;

private:
    void updateConverter();
    void closeCodec();

    void* codec_ = nullptr;  // AVCodecContext
    bool inputSet_ = false;
    AudioStreamBasicDescription input_, output_;
    std::vector<uint8_t> cookie_;
};
