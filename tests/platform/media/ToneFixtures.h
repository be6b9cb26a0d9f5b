#pragma once
// Movies carrying a known tone, made by the ffmpeg tool, and the measures the audio tests use.

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/media/MediaFixtures.h"

namespace tonefix {

inline constexpr double kToneHz = 1000;

// "tone.mov" (H.264 picture, 48 kHz stereo AAC), "tone.wav" (44.1 kHz mono PCM), "tone.mp4"
// (H.264 picture, 44.1 kHz mono AAC); each 2 s of a 1 kHz sine at ffmpeg's default level (1/8).
inline std::string movie(const std::string& name) {
    const std::string video = mediafix::videoInput();
    if (name == "tone.mov")
        return mediafix::make(name, "ffmpeg -v error -y " + video +
                                        " -f lavfi -i \"sine=frequency=1000:sample_rate=48000:d=2\" -ac 2 -c:v "
                                        "libx264 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest");
    if (name == "tone.mp4")
        return mediafix::make(name, "ffmpeg -v error -y " + video +
                                        " -f lavfi -i \"sine=frequency=1000:sample_rate=44100:d=2\" -c:v libx264 "
                                        "-pix_fmt yuv420p -c:a aac -shortest");
    // 44.1 kHz mono PCM: 1 s at 1 kHz, then 1 s at 2 kHz (each at 1/8).
    if (name == "steps.wav")
        return mediafix::make(name,
                              "ffmpeg -v error -y -f lavfi -i "
                              "\"aevalsrc='0.125*sin(2*PI*t*if(lt(t,1),1000,2000))':s=44100:d=2\" -c:a pcm_s16le");
    // H.264 picture at 10 fps and 48 kHz stereo PCM, 2.5 s: a click (24 samples at 0.8) every
    // 0.4 s, on every fourth frame.
    if (name == "clicks.mov")
        return mediafix::make(name, "ffmpeg -v error -y " +
                                        mediafix::videoInput(mediafix::kWidth, mediafix::kHeight, 25) +
                                        " -f lavfi -i \"aevalsrc='0.8*lt(mod(n,19200),24)':s=48000:d=2.5\" -ac 2 "
                                        "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -shortest");
    if (name == "tone.wav")
        return mediafix::make(
            name, "ffmpeg -v error -y -f lavfi -i \"sine=frequency=1000:sample_rate=44100:d=2\" -c:a pcm_s16le");
    return {};
}

// Power of one frequency in interleaved samples of channel `ch` (Goertzel), normalised so a
// sine of amplitude A gives about A^2 / 4.
inline double powerAt(const std::vector<float>& s, int channels, int ch, double hz, double rate) {
    const size_t n = s.size() / size_t(channels);
    if (n == 0) return 0;
    const double w = 2 * M_PI * hz / rate, k = 2 * std::cos(w);
    double a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = s[i * size_t(channels) + size_t(ch)] + k * a - b;
        b = a;
        a = x;
    }
    const double p = a * a + b * b - k * a * b;
    return p / double(n * n);
}

inline double rms(const std::vector<float>& s) {
    double e = 0;
    for (float v : s) e += double(v) * v;
    return s.empty() ? 0 : std::sqrt(e / double(s.size()));
}

}  // namespace tonefix
