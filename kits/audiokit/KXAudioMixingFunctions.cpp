#include "kits/audiokit/KXAudioMixingFunctions.h"

#include <algorithm>
#include <initializer_list>

namespace {
// One channel of a buffer list: first sample and stride, or a null pointer when absent.
struct Channel {
    float* p = nullptr;
    uint32_t stride = 1;
    uint32_t frames = 0;  // samples the buffer holds for this channel
};

Channel channel(AudioBufferList* abl, uint32_t c, const AudioStreamBasicDescription& d) {
    Channel ch;
    if (!abl) return ch;
    if (audio::isNonInterleaved(d)) {
        if (c >= abl->mNumberBuffers()) return ch;
        AudioBuffer& b = abl->mBuffers[c];
        ch.p = static_cast<float*>(b.mData);
        ch.frames = b.mDataByteSize / 4;
    } else {
        if (abl->mBuffers.empty() || c >= d.mChannelsPerFrame) return ch;
        AudioBuffer& b = abl->mBuffers[0];
        if (!b.mData) return ch;
        ch.p = static_cast<float*>(b.mData) + c;
        ch.stride = d.mChannelsPerFrame;
        uint32_t total = b.mDataByteSize / 4;
        ch.frames = total > c ? (total - c + ch.stride - 1) / ch.stride : 0;
    }
    if (!ch.p) ch.frames = 0;
    return ch;
}

uint32_t span(const Channel& a, uint32_t frames) { return std::min(a.frames, frames); }
bool usable(const AudioStreamBasicDescription& d) { return audio::isFloat(d) && d.mBitsPerChannel == 32; }

// Moves channel `from` into channel `to` and silences `from`.
void moveChannel(AudioBufferList* abl, uint32_t to, uint32_t from, uint32_t frames,
                 const AudioStreamBasicDescription& d) {
    KXAudioConverterUpmixChannels(abl, to, from, frames, true, d);
    Channel s = channel(abl, from, d);
    for (uint32_t i = 0; i < span(s, frames); ++i) s.p[size_t(i) * s.stride] = 0.0f;
}
}  // namespace

namespace {
// Scales the source channel by the gain, adds it into each destination and silences it.
void downmixInto(AudioBufferList* abl, std::initializer_list<uint32_t> dests, uint32_t src, uint32_t frames, float gain,
                 const AudioStreamBasicDescription& desc) {
    if (!usable(desc)) return;
    Channel s = channel(abl, src, desc);
    if (!s.p) return;
    uint32_t n = span(s, frames);
    Channel d[2];
    size_t count = 0;
    for (uint32_t dc : dests) {
        d[count] = channel(abl, dc, desc);
        if (!d[count].p) return;
        n = std::min(n, span(d[count], frames));
        ++count;
    }
    for (uint32_t i = 0; i < n; ++i) {
        float v = s.p[size_t(i) * s.stride];
        if (gain != 1.0f) v *= gain;
        for (size_t k = 0; k < count; ++k) d[k].p[size_t(i) * d[k].stride] += v;
        s.p[size_t(i) * s.stride] = 0.0f;
    }
}
}  // namespace

int KXAudioConverterDownmixChannels(AudioBufferList* abl, uint32_t destChannel, uint32_t srcChannel, uint32_t frames,
                                    float gain, AudioStreamBasicDescription desc) {
    downmixInto(abl, {destChannel}, srcChannel, frames, gain, desc);
    return 0;
}

int KXAudioConverterDownmixSplitChannels(AudioBufferList* abl, uint32_t destChannel1, uint32_t destChannel2,
                                         uint32_t srcChannel, uint32_t frames, float gain,
                                         AudioStreamBasicDescription desc) {
    downmixInto(abl, {destChannel1, destChannel2}, srcChannel, frames, gain, desc);
    return 0;
}

int KXAudioConverterUpmixChannels(AudioBufferList* abl, uint32_t destChannel, uint32_t srcChannel, uint32_t frames,
                                  bool clearDestination, AudioStreamBasicDescription desc) {
    if (!usable(desc)) return 0;
    Channel s = channel(abl, srcChannel, desc), d = channel(abl, destChannel, desc);
    if (!s.p || !d.p) return 0;
    uint32_t n = std::min(span(s, frames), span(d, frames));
    for (uint32_t i = 0; i < n; ++i) {
        float v = s.p[size_t(i) * s.stride];
        float& out = d.p[size_t(i) * d.stride];
        out = clearDestination ? v : out + v;
    }
    return 0;
}

int KXAudioConverterApplyDownmixToAbl(AudioBufferList* abl, int64_t mode, uint64_t gainSelector, uint32_t frames,
                                      AudioStreamBasicDescription in, AudioStreamBasicDescription out) {
    if (mode == 0 || !usable(in)) return 0;
    const float g = gainSelector < 3 ? 0.5f : 0.7071f;
    const uint32_t n = in.mChannelsPerFrame, m = out.mChannelsPerFrame;
    if (m == 1 || mode == 2) {
        for (uint32_t u = 1; u < n; ++u) KXAudioConverterDownmixChannels(abl, 0, u, frames, u == 1 ? 1.0f : g, in);
    } else if (m == 2 || mode == 3) {
        if (n == 8 || n == 6) {
            KXAudioConverterDownmixSplitChannels(abl, 1, 2, 0, frames, g, in);
            KXAudioConverterDownmixChannels(abl, 1, 3, frames, g, in);
            KXAudioConverterDownmixChannels(abl, 2, 4, frames, g, in);
            if (n == 8) {
                KXAudioConverterDownmixChannels(abl, 1, 5, frames, g, in);
                KXAudioConverterDownmixChannels(abl, 2, 7, frames, g, in);
            }
            // The mix was gathered in channels 1 and 2: hand it to the channels a stereo output takes.
            moveChannel(abl, 0, 1, frames, in);
            moveChannel(abl, 1, 2, frames, in);
        } else if (n == 3) {
            KXAudioConverterDownmixSplitChannels(abl, 0, 1, 2, frames, g, in);
        } else if (n > 3) {
            for (uint32_t k = 1; k < n / 2; ++k) {
                KXAudioConverterDownmixChannels(abl, 0, 2 * k, frames, g, in);
                KXAudioConverterDownmixChannels(abl, 1, 2 * k + 1, frames, g, in);
            }
            if (n % 2) KXAudioConverterDownmixSplitChannels(abl, 0, 1, n - 1, frames, g, in);
        }
    }
    return 0;
}

int KXAudioConverterApplyUpmixToAbl(AudioBufferList* abl, int64_t downmixMode, int64_t upmixMode, uint64_t,
                                    uint32_t frames, AudioStreamBasicDescription in, AudioStreamBasicDescription out) {
    if (upmixMode == 0 || !usable(out)) return 0;
    const uint32_t s = downmixMode == 2 ? 1 : downmixMode == 3 ? 2 : in.mChannelsPerFrame;
    const uint32_t o = out.mChannelsPerFrame;
    const uint32_t q = std::min(s, o);
    if (q == 0) return 0;
    if (upmixMode == 1 && o > s) {
        for (uint32_t k = 0; k < o; ++k)
            if (k != k % q) KXAudioConverterUpmixChannels(abl, k, k % q, frames, true, out);
    } else if (upmixMode == 2 && o >= 2 && q == 1) {
        KXAudioConverterUpmixChannels(abl, 1, 0, frames, true, out);
    }
    return 0;
}

int KXAudioConverterApplyVolumeToAbl(AudioBufferList* abl, uint32_t frames, double startGain, double endGain,
                                     AudioStreamBasicDescription desc) {
    if (!abl || !usable(desc) || frames <= 1) return 0;
    const float a = static_cast<float>(startGain);
    const float step = static_cast<float>((endGain - startGain) / frames);
    for (AudioBuffer& b : abl->mBuffers) {
        if (!b.mData) continue;
        float* p = static_cast<float*>(b.mData);
        const uint32_t ch = std::max<uint32_t>(b.mNumberChannels, 1);
        const uint32_t n = std::min(frames, b.mDataByteSize / (4 * ch));
        for (uint32_t k = 0; k < n; ++k) {
            float gain = startGain == endGain ? a : a + static_cast<float>(k) * step;
            for (uint32_t c = 0; c < ch; ++c) p[size_t(k) * ch + c] *= gain;
        }
    }
    return 0;
}
