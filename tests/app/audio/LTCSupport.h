#pragma once
// Linear timecode for the tests, built from the standard's bit layout (biphase-mark coding,
// BCD fields, the drop-frame flag and the sync word) without the project's encoder, and a
// device whose buffers the test pushes itself.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/audio/KXAudioManager.h"
#include "app/audio/LTCTimecode.h"

namespace ltctest {

// The 80 bits of one frame, bit 0 first.
inline std::vector<int> frameBits(const ltctime::Label& l, bool dropFrame) {
    std::vector<int> bits(80, 0);
    auto put = [&](int first, int count, int value) {
        for (int i = 0; i < count; ++i) bits[size_t(first + i)] = (value >> i) & 1;
    };
    put(0, 4, l.frame % 10);
    put(8, 2, l.frame / 10);
    bits[10] = dropFrame ? 1 : 0;
    put(16, 4, l.seconds % 10);
    put(24, 3, l.seconds / 10);
    put(32, 4, l.minutes % 10);
    put(40, 3, l.minutes / 10);
    put(48, 4, l.hours % 10);
    put(56, 2, l.hours / 10);
    const int sync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    for (int i = 0; i < 16; ++i) bits[size_t(64 + i)] = sync[i];
    return bits;
}

// frames consecutive frames from `first` (a frame count), biphase-mark coded at amplitude amp.
inline std::vector<float> signal(double rate, double fps, int64_t first, int frames, float amp = 0.5f) {
    const bool df = ltctime::isDropFrame(fps);
    const double samplesPerBit = rate / fps / 80.0;
    // One bit more than the frames: the edge that ends the last frame's last bit.
    std::vector<float> out(size_t(std::ceil((frames * 80 + 1) * samplesPerBit)), 0.0f);
    float level = amp;
    int64_t bitIndex = 0;
    for (int f = 0; f < frames; ++f) {
        const auto bits = frameBits(ltctime::framesToLabel(first + f, fps), df);
        for (int b = 0; b < 80; ++b, ++bitIndex) {
            const double start = double(bitIndex) * samplesPerBit;
            const double mid = start + samplesPerBit / 2, end = start + samplesPerBit;
            level = -level;  // a transition at every bit boundary
            const auto fill = [&](double from, double to) {
                for (size_t s = size_t(std::ceil(from)); s < size_t(std::ceil(to)) && s < out.size(); ++s)
                    out[s] = level;
            };
            if (bits[size_t(b)]) {
                fill(start, mid);
                level = -level;  // and one in the middle of a one
                fill(mid, end);
            } else {
                fill(start, end);
            }
        }
    }
    level = -level;
    for (size_t s = size_t(std::ceil(double(bitIndex) * samplesPerBit)); s < out.size(); ++s) out[s] = level;
    return out;
}

inline void addNoise(std::vector<float>& s, float amount, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-amount, amount);
    for (auto& v : s) v += noise(gen);
}

// A device whose rate and channel counts the test sets; start and stop do nothing.
class FakeDevice : public KXAudioDevice {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeDevice> make(const std::string& name, double rate, uint32_t in, uint32_t out) {
        auto d = makeObject<FakeDevice>();
        d->setDeviceName(name);
        d->sampleRate_.store(rate);
        d->inputChannelCount_.store(in);
        d->outputChannelCount_.store(out);
        return d;
    }
    void start() override {}
    void stop() override {}

protected:
    FakeDevice() = default;
};

}  // namespace ltctest
