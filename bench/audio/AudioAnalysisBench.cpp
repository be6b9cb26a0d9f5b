// Cost of analysing one 1024-frame stereo block at 48 kHz as one pass of the audio analysis does
// it: the mono mix and its FFT, 16 band filters and the 100-band display bank on the mix. Prints microseconds per block and
// the real-time factor (block duration ÷ cost); the goal is at most 300 µs (a factor of 70).
//
//   audio_analysis_bench [--blocks=N]

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioFFT.h"
#include "bench/BenchSupport.h"

int main(int argc, char** argv) {
    int blocks = 2000;
    if (!bench::readOptions(argc, argv, {{"--blocks=", &blocks, 10}}, "audio_analysis_bench [--blocks=N]")) return 2;
    constexpr uint32_t kFrames = 1024;
    constexpr double kRate = 48000;
    std::vector<float> samples(size_t(kFrames) * 2);
    auto buffer = KXMutableAudioBuffer::make();
    auto fft = KXAudioFFT::make();
    std::vector<Ref<KXAudioBiquadFilter>> filters;
    for (int i = 0; i < 16; ++i) {
        auto f = KXAudioBiquadFilter::make();
        f->setMode(2);
        f->setFrequency(float(40 * std::pow(500.0, i / 15.0)));
        f->setWidth(0.5f);
        filters.push_back(f);
    }
    auto bank = KXAudioBiquadFilterArray::make();
    bank->setPointCount(100, kRate);
    double sink = 0;
    std::chrono::duration<double> total{0};
    for (int b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < kFrames; ++i) {
            const double t = double(b) * kFrames + i;
            samples[i * 2] = float(0.3 * std::sin(2 * M_PI * 1000 * t / kRate));
            samples[i * 2 + 1] = float(0.2 * std::sin(2 * M_PI * 220 * t / kRate));
        }
        const auto start = std::chrono::steady_clock::now();
        // As one pass of the analysis: gain, the mono mix, the FFT of a half-gain copy, the
        // filters and the display bank on the mix.
        buffer->setDataWithBufferData(samples.data(), samples.size() * 4, kFrames, 2, kRate);
        buffer->applyGain(1.0f);
        auto mono = buffer->createMonoBuffer();
        auto copy = KXMutableAudioBuffer::createMutableCopyFromBuffer(mono);
        copy->applyGain(0.5f);
        auto results = fft->processAudioBufferWithFFT(copy);
        if (results) sink += results->peakFrequency() + results->resultsArray().size();
        for (auto& f : filters) sink += f->processedAudioBuffer(mono)->computePeak();
        auto bands = bank->resultsForAudioBuffer(mono);
        bank->resetDisplayValues();
        total += std::chrono::steady_clock::now() - start;
        sink += bands.empty() ? 0 : bands.front().y;
    }
    const double us = total.count() * 1e6 / blocks;
    const double blockUs = kFrames / kRate * 1e6;
    std::printf("%.1f us per 1024-frame stereo block (FFT, 16 band filters, 100-band display bank)\n", us);
    std::printf("real-time factor %.0f at 48 kHz (goal: 300 us, a factor of 70)%s\n", blockUs / us,
                sink == 12345.678 ? " " : "");
    return 0;
}
