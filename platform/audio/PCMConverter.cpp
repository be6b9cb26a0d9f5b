/*
 * Converts linear PCM between sample formats, channel layouts and rates, using interleaved float
 * as the working form. create() validates both formats and opens a libsamplerate callback
 * resampler only when the rates differ. fill() obtains input through pull(), directly or by way of
 * srcCallback(), then applies the channel map and encodes the result. The scratch buffers, the
 * current input procedure and the resampler's history are members, so a converter serves one
 * stream and one fill() at a time.
 */
#include "platform/audio/PCMConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
uint32_t bytesPerSample(const AudioStreamBasicDescription& d) { return d.mBitsPerChannel / 8; }

// Where channel c of a list lies: its buffer, the stride between its samples and its offset.
template <class List, class Buffer>
Buffer* locate(List& list, const AudioStreamBasicDescription& d, uint32_t c, uint32_t& stride, uint32_t& offset) {
    // Each channel has its own buffer here, normally with stride 1. A null result means the list
    // has no buffer for the channel.
    if (audio::isNonInterleaved(d)) {
        if (c >= list.mNumberBuffers()) return nullptr;
        stride = std::max<uint32_t>(list.mBuffers[c].mNumberChannels, 1);
        offset = 0;
        return &list.mBuffers[c];
    }
    if (list.mBuffers.empty()) return nullptr;
    // In interleaved stereo, channel 1 gets stride 2 and offset 1, so its samples lie at indices
    // 1, 3, 5.
    stride = d.mChannelsPerFrame;
    offset = c;
    return &list.mBuffers[0];
}
}  // namespace

// decode() and encode() treat any integer that is not 2 bytes wide as 4 bytes, so a width admitted
// here needs a branch in both. Rejecting zero channels and other widths also keeps their divisors
// above zero.
bool PCMConverter::supported(const AudioStreamBasicDescription& d) {
    if (!audio::isLinearPCM(d) || d.mChannelsPerFrame == 0) return false;
    if (d.mFormatFlags & kAudioFormatFlagIsBigEndian) return false;
    if (audio::isFloat(d)) return d.mBitsPerChannel == 32;
    return d.mBitsPerChannel == 16 || d.mBitsPerChannel == 32;
}

std::unique_ptr<PCMConverter> PCMConverter::create(const AudioStreamBasicDescription& in,
                                                   const AudioStreamBasicDescription& out, int32_t* status) {
    auto fail = [&](int32_t s) {
        if (status) *status = s;
        return std::unique_ptr<PCMConverter>();
    };
    if (!supported(in) || !supported(out)) return fail(kFormatNotSupported);
    // The negated comparison also rejects NaN, for which every ordered comparison is false.
    if (!(in.mSampleRate >= 1.0) || in.mSampleRate > 768000) return fail(kInputSampleRateOutOfRange);
    if (!(out.mSampleRate >= 1.0) || out.mSampleRate > 768000) return fail(kOutputSampleRateOutOfRange);
    std::unique_ptr<PCMConverter> c(new PCMConverter(in, out));
    if (in.mSampleRate != out.mSampleRate) {
        int error = 0;
        c->ratio_ = out.mSampleRate / in.mSampleRate;
        // The resampler runs on input channels, before the channel map. It keeps the converter's
        // address for srcCallback(), which stays valid when the unique_ptr moves.
        c->src_ = src_callback_new(&PCMConverter::srcCallback, SRC_SINC_MEDIUM_QUALITY,
                                   static_cast<int>(in.mChannelsPerFrame), &error, c.get());
        if (!c->src_) return fail(kUnspecifiedError);
    }
    // Has to follow the assignment of ratio_, which determines the buffer sizes.
    c->setMaxOutputFrames(1024);
    if (status) *status = 0;
    return c;
}

PCMConverter::PCMConverter(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out)
    : in_(in), out_(out) {}

PCMConverter::~PCMConverter() {
    if (src_) src_delete(static_cast<SRC_STATE*>(src_));
}

void PCMConverter::setChannelMap(const std::vector<int32_t>& map) { map_ = map; }

// Reallocates the scratch buffers, so it must not run during fill().
void PCMConverter::setMaxOutputFrames(uint32_t frames) {
    maxFrames_ = std::max<uint32_t>(frames, 1);
    uint32_t inFrames = static_cast<uint32_t>(std::ceil(maxFrames_ / ratio_)) + kChunkFrames;
    // inFloat_ receives either pulled input or resampled output, hence the larger of the two
    // counts. At ratio 2 with 1024 frames, inFrames is 512 + 256 = 768, too few for the 1024
    // frames the resampler may write.
    inFloat_.assign(static_cast<size_t>(std::max(inFrames, maxFrames_)) * in_.mChannelsPerFrame, 0.0f);
    outFloat_.assign(static_cast<size_t>(maxFrames_) * std::max(in_.mChannelsPerFrame, out_.mChannelsPerFrame), 0.0f);
    srcChunk_.assign(static_cast<size_t>(kChunkFrames) * in_.mChannelsPerFrame, 0.0f);
}

void PCMConverter::reset() {
    // Drops the filter history so that earlier audio does not run into an unrelated stream; the
    // map and limits stay.
    if (src_) src_reset(static_cast<SRC_STATE*>(src_));
}

void PCMConverter::decode(const AudioBufferList& list, const AudioStreamBasicDescription& d, uint32_t firstFrame,
                          uint32_t frames, float* dst) {
    const uint32_t channels = d.mChannelsPerFrame;
    const uint32_t bps = bytesPerSample(d);
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t stride = channels, offset = c;
        const AudioBuffer* buf = locate<const AudioBufferList, const AudioBuffer>(list, d, c, stride, offset);
        if (!buf) break;
        // Frames past the end of the data, or all of them when mData is null, decode as silence.
        // 4096 bytes of interleaved stereo float hold 4096 / (4 * 2) = 512 frames.
        const uint32_t available = buf->mData ? buf->mDataByteSize / (bps * stride) : 0;
        for (uint32_t f = 0; f < frames; ++f) {
            uint32_t frame = firstFrame + f;
            float v = 0.0f;
            if (frame < available) {
                const uint8_t* p = static_cast<const uint8_t*>(buf->mData) + (size_t(frame) * stride + offset) * bps;
                if (audio::isFloat(d)) {
                    // memcpy makes no assumption about the alignment of mData.
                    std::memcpy(&v, p, 4);
                } else if (bps == 2) {
                    int16_t s;
                    std::memcpy(&s, p, 2);
                    v = s / 32768.0f;
                } else {
                    int32_t s;
                    std::memcpy(&s, p, 4);
                    v = static_cast<float>(s / 2147483648.0);
                }
            }
            dst[size_t(f) * channels + c] = v;
        }
    }
}

void PCMConverter::encode(const float* src, uint32_t frames, const AudioStreamBasicDescription& d,
                          AudioBufferList& list, uint32_t firstFrame) {
    const uint32_t channels = d.mChannelsPerFrame;
    const uint32_t bps = bytesPerSample(d);
    for (uint32_t c = 0; c < channels; ++c) {
        uint32_t stride = channels, offset = c;
        AudioBuffer* buf = locate<AudioBufferList, AudioBuffer>(list, d, c, stride, offset);
        if (!buf) break;
        if (!buf->mData) continue;
        // Frames beyond the buffer's capacity are dropped. mDataByteSize is not updated, so
        // callers go by the frame count.
        const uint32_t capacity = buf->mDataByteSize / (bps * stride);
        for (uint32_t f = 0; f < frames && firstFrame + f < capacity; ++f) {
            uint8_t* p = static_cast<uint8_t*>(buf->mData) + (size_t(firstFrame + f) * stride + offset) * bps;
            float v = src[size_t(f) * channels + c];
            if (audio::isFloat(d)) {
                std::memcpy(p, &v, 4);
            } else if (bps == 2) {
                // Full scale is 32768, which int16_t cannot hold, so the upper limit is one step
                // lower: 1.0 becomes 32767, -1.0 becomes -32768 and 0.5 becomes 16384.
                int16_t s = static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
                std::memcpy(p, &s, 2);
            } else {
                // The clamp needs double: as a float, the upper limit would round to 1.0 and the
                // scaled value would overflow int32_t.
                double x = std::clamp(static_cast<double>(v), -1.0, 2147483647.0 / 2147483648.0);
                int32_t s = static_cast<int32_t>(std::llrint(x * 2147483648.0));
                std::memcpy(p, &s, 4);
            }
        }
    }
}

uint32_t PCMConverter::pull(float* dst, uint32_t frames) {
    uint32_t got = 0;
    // Asks until the request is met or the procedure fails or has nothing. For 1024 frames with a
    // limit of 512, replies of 512 and 100 lead to a third request for 412. An error code is not
    // passed on; it only ends the loop.
    while (got < frames) {
        uint32_t want = frames - got;
        if (maxRequest_ && want > maxRequest_) want = maxRequest_;
        uint32_t n = want;
        const AudioBufferList* data = nullptr;
        if (proc_(user_, &n, &data) != 0 || n == 0 || !data) break;
        // Caps a procedure that reports more than was asked for, which would otherwise overrun
        // dst.
        n = std::min(n, want);
        decode(*data, in_, 0, n, dst + size_t(got) * in_.mChannelsPerFrame);
        got += n;
    }
    return got;
}

long PCMConverter::srcCallback(void* self, float** data) {
    auto* c = static_cast<PCMConverter*>(self);
    uint32_t got = c->pull(c->srcChunk_.data(), kChunkFrames);
    // A short supply is padded with silence: ending the input would flush the filter.
    std::fill(c->srcChunk_.begin() + long(size_t(got) * c->in_.mChannelsPerFrame), c->srcChunk_.end(), 0.0f);
    *data = c->srcChunk_.data();
    // Returning 0 would tell libsamplerate that the input has ended, so the count is always the
    // full chunk: 100 supplied frames go out with 156 silent ones.
    return kChunkFrames;
}

int32_t PCMConverter::fill(uint32_t* ioFrames, AudioBufferList* out, InputProc proc, void* user) {
    if (!ioFrames || !out || !proc) return kUnspecifiedError;
    // A larger request is cut to the scratch size; the caller reads the real count from *ioFrames
    // and calls again for the rest.
    const uint32_t frames = std::min(*ioFrames, maxFrames_);
    // Stored before any input is pulled, because srcCallback() receives only the converter
    // pointer.
    proc_ = proc;
    user_ = user;
    const uint32_t inCh = in_.mChannelsPerFrame;
    uint32_t produced = 0;
    if (!src_) {
        produced = pull(inFloat_.data(), frames);
    } else {
        // A source that runs dry gives silence here, through the padding in srcCallback(), while
        // at equal rates it gives a lower frame count.
        long n = src_callback_read(static_cast<SRC_STATE*>(src_), ratio_, frames, inFloat_.data());
        produced = n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    const uint32_t outCh = out_.mChannelsPerFrame;
    for (uint32_t f = 0; f < produced; ++f) {
        for (uint32_t k = 0; k < outCh; ++k) {
            // Map {1, 0} swaps a stereo pair. With an empty map, mono to stereo fills channel 0
            // and leaves channel 1 silent. Entries out of range and outputs beyond the map's end
            // are silent too.
            int32_t src = map_.empty() ? (k < inCh ? int32_t(k) : -1) : (k < map_.size() ? map_[k] : -1);
            outFloat_[size_t(f) * outCh + k] =
                (src >= 0 && uint32_t(src) < inCh) ? inFloat_[size_t(f) * inCh + uint32_t(src)] : 0.0f;
        }
    }
    encode(outFloat_.data(), produced, out_, *out, 0);
    *ioFrames = produced;
    return 0;
}

uint32_t PCMConverter::inputBytesForOutputBytes(uint32_t outputBytes) const {
    if (out_.mBytesPerFrame == 0) return 0;
    uint64_t frames = outputBytes / out_.mBytesPerFrame;
    // Rounds up so the input suffices: 4096 bytes of stereo float at 48000 Hz are 512 frames,
    // needing 470.4 at 44100 Hz, so 471 frames or 3768 bytes. The resampler's chunked reading is
    // not included.
    uint64_t inFrames =
        static_cast<uint64_t>(std::ceil(static_cast<double>(frames) * in_.mSampleRate / out_.mSampleRate));
    return static_cast<uint32_t>(std::min<uint64_t>(inFrames * in_.mBytesPerFrame, UINT32_MAX));
}

uint32_t PCMConverter::outputBytesForInputBytes(uint32_t inputBytes) const {
    if (in_.mBytesPerFrame == 0) return 0;
    uint64_t frames = inputBytes / in_.mBytesPerFrame;
    // Rounds down to whole frames: those 3768 bytes give 512.65 frames, so 512 or 4096 bytes.
    uint64_t outFrames =
        static_cast<uint64_t>(std::floor(static_cast<double>(frames) * out_.mSampleRate / in_.mSampleRate));
    return static_cast<uint32_t>(std::min<uint64_t>(outFrames * out_.mBytesPerFrame, UINT32_MAX));
}
