/*
 * Gives the audio tests their input as vectors of interleaved floats, from ffmpeg or from a
 * formula, and wraps such vectors into buffers. Each ffmpeg signal gets its own temporary folder.
 */
#pragma once
// Signals for the audio layer's tests: made by ffmpeg into raw 32-bit float files, or computed.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/audio/KXAudioBuffer.h"
#include "tests/support/TestEnvironment.h"

namespace audiolayer {
constexpr double kPi = 3.14159265358979323846;

// Runs ffmpeg with a lavfi source and answers the interleaved float samples it wrote.
inline std::vector<float> ffmpegSignal(const std::string& lavfi, int rate, int channels, double seconds) {
    const std::string folder = testenv::makeTempFolder("sig");
    const std::string out = folder + "/s.f32";
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + lavfi + "\" -t " +
                            std::to_string(seconds) + " -ar " + std::to_string(rate) + " -ac " +
                            std::to_string(channels) + " -f f32le -acodec pcm_f32le \"" + out + "\"";
    // A failed run gives an empty vector, so callers should check for that before using the
    // signal.
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete last sample. The bytes are copied as they are, which needs
    // a little-endian host to match f32le.
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// Each channel carries the same wave, starting at phase 0.
inline std::vector<float> sine(double freq, double rate, uint32_t frames, uint32_t channels, double amp) {
    std::vector<float> s(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            s[size_t(f) * channels + c] = float(amp * std::sin(2 * kPi * freq * f / rate));
    return s;
}

inline Ref<KXMutableAudioBuffer> buffer(const std::vector<float>& s, uint32_t channels, double rate,
                                        size_t firstFrame = 0, size_t frames = SIZE_MAX) {
    // Cuts the range to the frames that exist: 16384 stereo floats from frame 2048 leave 6144.
    // firstFrame must not exceed the total, since the subtraction is unsigned.
    frames = std::min(frames, s.size() / channels - firstFrame);
    auto b = KXMutableAudioBuffer::make();
    b->setDataWithBufferData(s.data() + firstFrame * channels, frames * channels * 4, uint32_t(frames), channels, rate);
    return b;
}
}  // namespace audiolayer
