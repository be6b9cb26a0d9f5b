/*
 * Makes test tones, measures the level of a frequency and wraps float samples in buffer lists,
 * with small helpers for files and commands. Nothing is kept between calls.
 */
#include "tests/kits/audiokit/AudioTestSupport.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace audiotest {
// The start frame lets consecutive blocks join without a jump in phase.
std::vector<float> sine(double freq, double rate, uint32_t frames, uint32_t channels, double amp, uint64_t start) {
    std::vector<float> out(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        float v = static_cast<float>(amp * std::sin(2 * kPi * freq * double(start + f) / rate));
        for (uint32_t c = 0; c < channels; ++c) out[size_t(f) * channels + c] = v;
    }
    return out;
}

// A real sine of amplitude A shows up as A/2 at its positive frequency, hence the factor 2. No
// frames give 0.
double toneLevel(const float* samples, size_t frames, size_t stride, double freq, double rate) {
    std::complex<double> acc = 0;
    for (size_t i = 0; i < frames; ++i)
        acc += double(samples[i * stride]) * std::polar(1.0, -2 * kPi * freq * double(i) / rate);
    return frames ? 2.0 * std::abs(acc) / double(frames) : 0.0;
}

Ref<KXAudioBufferList> floatList(const std::vector<float>& interleaved, uint32_t channels, double rate) {
    auto l = KXAudioBufferList::createWithFrameCapacity(static_cast<uint32_t>(interleaved.size() / channels),
                                                        audio::floatDescription(rate, channels));
    // The samples must make up whole frames, since the capacity is rounded down.
    std::memcpy(l->bufferData(), interleaved.data(), interleaved.size() * 4);
    return l;
}

int run(const std::string& command) { return std::system(command.c_str()); }

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace audiotest
