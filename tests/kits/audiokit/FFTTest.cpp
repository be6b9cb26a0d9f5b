/*
 * Checks the spectrum analysis with tones whose right answer can be worked out by hand. A block
 * goes in, one result per channel comes out, and the tests look at its sizes, its peak bin, its
 * scaling and its energy. One analysis object serves a whole test, and energy carries over from
 * one channel to the next inside it. The last test sends a block through the forward and inverse
 * transforms with a shift of 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kits/audiokit/KXAudioFFTAnalysis.h"
#include "tests/kits/audiokit/AudioTestSupport.h"

TEST(FFTTest, SinePeaksInItsBinForEverySize) {
    auto fft = KXAudioFFTAnalysis::make();
    const double rate = 48000;
    // Frames just below each power of two: N = 4 … 16384, and one block beyond the clamp.
    for (uint32_t log2n = 3; log2n <= 15; ++log2n) {
        const uint32_t frames = (1u << log2n) - 1;
        const uint32_t n = 1u << std::min(log2n, 14u);
        const uint32_t m = n / 2;                           // samples transformed
        // With log2n = 9 there are 511 frames, n is 512, m is 256, the bin is 32 and the tone is
        // 32 * 48000 / 256 = 6000 Hz. For m = 4 the division gives 0, so bin 1 is used.
        const uint32_t bin = std::max<uint32_t>(1, m / 8);  // a bin-centred tone
        const double freq = bin * rate / m;
        auto block = audiotest::floatList(audiotest::sine(freq, rate, frames, 2, 0.5), 2, rate);
        auto results = fft->processAudioBufferWithFFT(block);
        ASSERT_EQ(results.size(), 2u);
        const auto& r = results[0];
        EXPECT_EQ(r->resultsCount(), m);
        EXPECT_EQ(r->magnitudesCount(), m / 2);
        EXPECT_EQ(r->numberOfResults(), int64_t(m / 2));
        EXPECT_DOUBLE_EQ(r->binWidth(), rate / m);
        const auto& mags = r->magnitudes();
        // The search skips index 0, the constant part, but the distance is taken from begin(), so
        // peak is a true bin number.
        size_t peak = size_t(std::max_element(mags.begin() + 1, mags.end()) - mags.begin());
        EXPECT_EQ(peak, bin) << "N " << n;
        // The modulus at the peak is amplitude × M / 2 (the platform's × 2 scaling, halved).
        const float modulus = std::hypot(r->results().realp[bin], r->results().imagp[bin]) * 0.5f;
        // An amplitude of 0.5 gives a modulus of 0.5 * m / 2, which is 0.25 once divided by m,
        // whatever the size.
        EXPECT_NEAR(modulus / m, 0.25, 0.01) << "N " << n;
    }
    // The power of two must lie above the frame count: 512 frames need 1024, or 2^10. 20000 would
    // need 2^15 and is clamped to 14.
    EXPECT_EQ(KXAudioFFTAnalysis::log2nForFrames(512), 10u);
    EXPECT_EQ(KXAudioFFTAnalysis::log2nForFrames(20000), 14u);
}

TEST(FFTTest, EnergyMovesOncePerChannelAndMagnitudeCopiesClamp) {
    auto fft = KXAudioFFTAnalysis::make();
    auto block = audiotest::floatList(audiotest::sine(1000, 48000, 512, 2, 0.5), 2, 48000);
    const float peak = block->computePeak();
    auto results = fft->processAudioBufferWithFFT(block);
    EXPECT_FLOAT_EQ(results[0]->overallEnergy(), 2.5f * peak);
    // Half of the first channel's energy is added to the second's own share: a peak of 0.5 gives
    // 1.25, then 1.875.
    EXPECT_FLOAT_EQ(results[1]->overallEnergy(), 2.5f * peak + 0.5f * 2.5f * peak);
    std::vector<float> dst(40, -1.0f);
    // A stride of 2 puts magnitude 9 at index 18 and leaves the odd slots alone. The 40 floats had
    // room for 20 magnitudes, so the stop after 10 is a limit of the copy itself.
    results[0]->copyMagnitudesTo(dst.data(), 40, 2);
    EXPECT_EQ(dst[18], results[0]->magnitudes()[9]);
    EXPECT_EQ(dst[19], -1.0f);
    EXPECT_EQ(dst[20], -1.0f);  // 10 magnitudes at most
    EXPECT_TRUE(
        fft->processAudioBufferWithFFT(KXAudioBufferList::createWithFrameCapacity(0, audio::floatDescription(48000, 2)))
            .empty());
}

TEST(FFTTest, PitchShiftByOneKeepsTheSignal) {
    auto fft = KXAudioFFTAnalysis::make();
    const uint32_t frames = 1000;  // N = 1024: the first 512 frames come from the inverse transform
    auto tone = audiotest::sine(64 * 48000.0 / 512, 48000, frames, 1, 0.5);
    auto shifted = fft->pitchShiftAudioBuffer(audiotest::floatList(tone, 1, 48000), 1.0);
    auto* p = static_cast<float*>(shifted->bufferData());
    // Frames past the transformed part must come back bit for bit.
    for (uint32_t i = 600; i < frames; ++i) EXPECT_EQ(p[i], tone[i]);
    double level = audiotest::toneLevel(p, 512, 1, 64 * 48000.0 / 512, 48000);
    EXPECT_NEAR(level, 0.5, 0.02);
}
