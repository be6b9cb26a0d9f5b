#pragma once
// Signals and measurements shared by the audio kit's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"

namespace audiotest {
constexpr double kPi = 3.14159265358979323846;

// Interleaved sine of that many channels (the same signal in each), amplitude amp.
std::vector<float> sine(double freq, double rate, uint32_t frames, uint32_t channels, double amp = 0.5,
                        uint64_t startFrame = 0);
// Amplitude of the frequency in the signal (single-bin DFT over the samples of one channel).
double toneLevel(const float* samples, size_t frames, size_t stride, double freq, double rate);
Ref<KXAudioBufferList> floatList(const std::vector<float>& interleaved, uint32_t channels, double rate);
// Runs a command; answers its exit status.
int run(const std::string& command);
std::vector<uint8_t> readFile(const std::string& path);
}  // namespace audiotest
