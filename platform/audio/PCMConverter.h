#pragma once
// The conversion engine behind the audio kit's converter: linear PCM (32-bit float, 16- or
// 32-bit integer; interleaved or not) in, linear PCM out, with a channel map and sample-rate
// conversion (libsamplerate). Input is pulled through a procedure, in requests of at most
// maxInputPacketsPerRequest frames. fill() neither allocates nor locks: scratch space is made by
// setMaxOutputFrames() on the configuring thread and requests above it are clamped.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/CoreAudioTypes.h"

class PCMConverter {
public:
    // Status codes, as four-character codes.
    static constexpr int32_t kFormatNotSupported = static_cast<int32_t>(fourCC("fmt?"));
    static constexpr int32_t kInputSampleRateOutOfRange = static_cast<int32_t>(fourCC("!isr"));
    static constexpr int32_t kOutputSampleRateOutOfRange = static_cast<int32_t>(fourCC("!osr"));
    static constexpr int32_t kUnspecifiedError = static_cast<int32_t>(fourCC("what"));

    // The procedure sets *ioPackets to the frames it supplies (0: none now) and *data to them.
    using InputProc = int32_t (*)(void* user, uint32_t* ioPackets, const AudioBufferList** data);

    static std::unique_ptr<PCMConverter> create(const AudioStreamBasicDescription& in,
                                                const AudioStreamBasicDescription& out, int32_t* status);
    ~PCMConverter();

    // One entry per output channel: the input channel feeding it, or -1 for silence. Empty: the
    // default (output channel k takes input channel k when there is one).
    void setChannelMap(const std::vector<int32_t>& map);
    const std::vector<int32_t>& channelMap() const { return map_; }
    void setMaxOutputFrames(uint32_t frames);
    uint32_t maxOutputFrames() const { return maxFrames_; }
    void setMaxInputPacketsPerRequest(uint32_t packets) { maxRequest_ = packets; }

    // Fills out (laid out in the output format) with up to *ioFrames frames; on return *ioFrames
    // holds the frames produced. Input that the procedure does not supply leaves silence.
    int32_t fill(uint32_t* ioFrames, AudioBufferList* out, InputProc proc, void* user);
    void reset();

    uint32_t inputBytesForOutputBytes(uint32_t outputBytes) const;
    uint32_t outputBytesForInputBytes(uint32_t inputBytes) const;

    const AudioStreamBasicDescription& inputDescription() const { return in_; }
    const AudioStreamBasicDescription& outputDescription() const { return out_; }

    // Sample access shared with the kit: frames of a buffer list as interleaved floats.
    static bool supported(const AudioStreamBasicDescription& d);
    static void decode(const AudioBufferList& list, const AudioStreamBasicDescription& d, uint32_t firstFrame,
                       uint32_t frames, float* dst);
    static void encode(const float* src, uint32_t frames, const AudioStreamBasicDescription& d, AudioBufferList& list,
                       uint32_t firstFrame);

private:
    PCMConverter(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out);
    static long srcCallback(void* self, float** data);
    uint32_t pull(float* dst, uint32_t frames);  // frames supplied, decoded into dst

    AudioStreamBasicDescription in_;
    AudioStreamBasicDescription out_;
    std::vector<int32_t> map_;
    uint32_t maxFrames_ = 0;
    uint32_t maxRequest_ = 0;      // 0: no limit
    std::vector<float> inFloat_;   // input frames, input channels
    std::vector<float> outFloat_;  // output frames, output channels
    std::vector<float> srcChunk_;  // resampler input chunk
    void* src_ = nullptr;          // SRC_STATE
    double ratio_ = 1.0;
    InputProc proc_ = nullptr;
    void* user_ = nullptr;
    static constexpr uint32_t kChunkFrames = 256;
};
