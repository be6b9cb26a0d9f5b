#include <gtest/gtest.h>

#include <cmath>

#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioFFT.h"
#include "tests/app/audio/AudioLayerSupport.h"

using audiolayer::buffer;

namespace {
// The index of the display band whose centre is nearest f.
int nearestBand(const KXAudioBiquadFilterArray& bank, float f) {
    int best = 0;
    for (int i = 1; i < bank.count(); ++i)
        if (std::fabs(std::log(bank.centreFrequency(i) / f)) < std::fabs(std::log(bank.centreFrequency(best) / f)))
            best = i;
    return best;
}
}  // namespace

// Sines made by ffmpeg at both rates, analysed in 1024- and 2048-frame windows: the peak lies
// within one bin of the tone, bins are rate ÷ 1024 apart whatever the window.
TEST(SpectrumTest, PeakFrequencyOfSinesMadeByFfmpeg) {
    struct Case {
        int rate;
        double freq;
        uint32_t window;
    } cases[] = {
        {48000, 1000, 2048}, {48000, 1000, 1024}, {44100, 1000, 1100}, {44100, 440, 2048}, {48000, 5000, 1536}};
    for (const auto& c : cases) {
        auto s = audiolayer::ffmpegSignal(
            "sine=frequency=" + std::to_string(int(c.freq)) + ":sample_rate=" + std::to_string(c.rate), c.rate, 2, 0.5);
        ASSERT_GT(s.size(), size_t(c.window) * 2) << "ffmpeg";
        auto fft = KXAudioFFT::make();
        auto r = fft->processAudioBufferWithFFT(buffer(s, 2, c.rate, 4800, c.window));
        ASSERT_TRUE(r);
        const float bin = float(c.rate) / 1024.0f;
        EXPECT_FLOAT_EQ(r->binWidth(), bin);
        EXPECT_NEAR(r->peakFrequency(), c.freq, bin) << c.rate << " " << c.window;
        auto points = r->resultsArray();
        EXPECT_EQ(points.size(), c.window / 4);
        ASSERT_GT(points.size(), 2u);
        EXPECT_FLOAT_EQ(points[1].x - points[0].x, bin);
    }
}

TEST(SpectrumTest, TransformEnergyAndLevelFollowTheirFormulas) {
    // Bin m of a block is twice its M-point DFT; bin 0 holds twice the sum in both parts.
    std::vector<float> s(1024);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.3 * std::cos(2 * audiolayer::kPi * 8 * double(i) / 1024) + 0.01);
    auto fft = KXAudioFFT::make();
    auto r = fft->processAudioBufferWithFFT(buffer(s, 1, 48000));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->realp()[0], 2 * 0.01 * 1024, 0.05);
    EXPECT_NEAR(r->imagp()[0], 2 * 0.01 * 1024, 0.05);
    EXPECT_NEAR(r->realp()[8], 2 * 0.3 * 512, 0.05);
    EXPECT_NEAR(r->imagp()[8], 0, 0.05);
    // Spectral level: 10 × RMS² of the magnitudes (first half ÷ 64) over n ÷ 4 bins.
    double sum = 0;
    auto mag = r->magnitudes(1.0f / 64.0f);
    for (uint32_t i = 0; i < 256; ++i) sum += double(mag[i]) * mag[i];
    EXPECT_NEAR(r->peakFrequencyMagnitude(), 10 * sum / 256, 1e-3);
    // Display point i: log10(i × w) × mag(i) ÷ ln w, first half of the magnitudes halved.
    auto points = r->resultsArray();
    const float w = 48000.0f / 1024.0f;
    EXPECT_NEAR(points[8].y, std::log10(8 * w) * (0.5f * std::hypot(r->realp()[8], r->imagp()[8])) / std::log(w), 1e-3);

    // Energy: 2.5 × peak + half the previous.
    struct Step {
        float peak, energy;
    } steps[] = {{0.4f, 1.0f}, {0.0f, 0.5f}, {0.2f, 0.75f}};
    auto energy = KXAudioFFT::make();
    for (const auto& st : steps) {
        std::vector<float> b(64, 0.0f);
        b[10] = -st.peak;
        auto res = energy->processAudioBufferWithFFT(buffer(b, 1, 48000));
        ASSERT_TRUE(res);
        EXPECT_NEAR(res->overallEnergy(), st.energy, 1e-6);
    }
    EXPECT_FALSE(energy->processAudioBufferWithFFT(nullptr));
    EXPECT_FALSE(energy->processAudioBufferWithFFT(KXMutableAudioBuffer::make()));

    // Silence: a peak of 0 and a finite spectrum.
    auto silent = fft->processAudioBufferWithFFT(buffer(std::vector<float>(1024, 0.0f), 1, 48000));
    EXPECT_EQ(silent->peakFrequency(), 0.0f);
    for (auto& p : silent->resultsArray()) EXPECT_TRUE(std::isfinite(p.y));
}

TEST(SpectrumTest, CompareVectorsAndTheirCache) {
    auto fft = KXAudioFFT::make();
    auto a = KXFFTCompareVector::createFromResults(
        fft->processAudioBufferWithFFT(buffer(audiolayer::sine(1000, 48000, 1024, 1, 0.5), 1, 48000)));
    auto b = KXFFTCompareVector::createFromResults(
        fft->processAudioBufferWithFFT(buffer(audiolayer::sine(5000, 48000, 1024, 1, 0.5), 1, 48000)));
    EXPECT_FLOAT_EQ(a->similiarityToResults(a), 1.0f);
    EXPECT_FLOAT_EQ(a->similiarityToResults(nullptr), 1.0f);
    const float ab = a->similiarityToResults(b);
    EXPECT_LT(ab, 1.0f);
    double sum = 0;
    for (int j = 0; j < 32; ++j) sum += std::pow(a->compareVector()[j] - b->compareVector()[j], 2);
    EXPECT_NEAR(ab, 1 - std::sqrt(sum / 32), 1e-5);
    EXPECT_EQ(a->similiarityToResults(b), ab);
    auto empty = KXFFTCompareVector::createFromResults(nullptr);
    EXPECT_EQ(empty->compareVector()[5], -1.0f);
}

TEST(SpectrumTest, BandFilterLevelsAndClamps) {
    // 16 bands: a sine of amplitude 0.1 at a band's centre gives about 1, 0.05 about 0.25.
    auto bank = KXAudioBiquadFilterArray::make();
    bank->setPointCount(16, 48000);
    ASSERT_EQ(bank->count(), 16);
    const int band = 9;
    const float f = bank->centreFrequency(band);
    struct Case {
        double amp;
        float level;
    } cases[] = {{0.1, 1.0f}, {0.05, 0.25f}};
    for (const auto& c : cases) {
        bank->resetDisplayValues();
        auto values =
            bank->justValueResultsForAudioBuffer(buffer(audiolayer::sine(f, 48000, 4096, 2, c.amp), 2, 48000));
        ASSERT_EQ(values.size(), 16u);
        EXPECT_NEAR(bank->peak(band), c.level, 0.05 * c.level) << c.amp;
        EXPECT_LT(bank->peak(band - 3), 0.1f * c.level);
    }
    // Silence: zeros as points at the band centres, held levels unchanged.
    const float held = bank->displayPeak(band);
    auto silent = bank->resultsForAudioBuffer(buffer(std::vector<float>(2048, 0.0f), 2, 48000));
    ASSERT_EQ(silent.size(), 16u);
    EXPECT_EQ(silent[band], (FFTPoint{f, 0.0f}));
    EXPECT_EQ(bank->displayPeak(band), held);

    struct Count {
        int asked, kept;
    } counts[] = {{200, 128}, {1, 0}, {0, 0}, {2, 2}, {-3, 0}};
    for (const auto& c : counts) {
        bank->setPointCount(c.asked, 48000);
        EXPECT_EQ(bank->count(), c.kept) << c.asked;
    }

    // Centres at and above Nyquist, negative widths: finite coefficients, finite levels.
    struct Bad {
        float freq, width;
    } bad[] = {{24000, 0.5f}, {30000, 0.5f}, {1000, -1}, {1000, 0}, {NAN, 0.5f}, {-5, 1}};
    auto s = buffer(audiolayer::sine(1000, 48000, 2048, 1, 0.5), 1, 48000);
    for (const auto& b : bad) {
        auto filter = KXAudioBiquadFilter::make();
        filter->setMode(2);
        filter->setFrequency(b.freq);
        filter->setWidth(b.width);
        auto out = filter->processedAudioBuffer(s);
        ASSERT_TRUE(out);
        EXPECT_TRUE(std::isfinite(out->computePeak())) << b.freq << " " << b.width;
        const auto& k = filter->coeffs();
        for (double v : {k.b0, k.b1, k.b2, k.a1, k.a2}) EXPECT_TRUE(std::isfinite(v));
    }
    // Blocks below 0.001 come back unchanged.
    auto quiet = buffer(std::vector<float>(64, 0.0005f), 1, 48000);
    auto filter = KXAudioBiquadFilter::make();
    filter->setMode(2);
    filter->setFrequency(1000);
    filter->setWidth(0.5f);
    EXPECT_EQ(filter->processedAudioBuffer(quiet), quiet);
}

// Each channel is filtered from rest: the same signal on two channels filters the same.
TEST(SpectrumTest, ChannelsDoNotShareFilterState) {
    auto s = buffer(audiolayer::sine(1000, 48000, 1024, 2, 0.5), 2, 48000);
    auto filter = KXAudioBiquadFilter::make();
    filter->setMode(2);
    filter->setFrequency(1000);
    filter->setWidth(0.5f);
    auto out = filter->processedAudioBuffer(s);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(out->bufferData()[i * 2], out->bufferData()[i * 2 + 1]) << i;
}

// Noise and a kick pattern made by ffmpeg: the kick's energy sits in the low bands, noise spreads.
TEST(SpectrumTest, NoiseAndKickPatternFromFfmpeg) {
    for (int rate : {44100, 48000}) {
        auto kick = audiolayer::ffmpegSignal(
            "aevalsrc=0.8*sin(2*PI*(60+200*exp(-mod(t\\,0.5)*30))*mod(t\\,0.5))*exp(-mod(t\\,0.5)*8):s=" +
                std::to_string(rate),
            rate, 1, 1.0);
        auto noise = audiolayer::ffmpegSignal("anoisesrc=a=0.3:c=white:r=" + std::to_string(rate), rate, 1, 1.0);
        ASSERT_GT(kick.size(), 4096u);
        ASSERT_GT(noise.size(), 4096u);
        auto bank = KXAudioBiquadFilterArray::make();
        bank->setPointCount(100, rate);
        bank->justValueResultsForAudioBuffer(buffer(kick, 1, rate, 0, 4096));
        const int low = nearestBand(*bank, 80), high = nearestBand(*bank, 8000);
        EXPECT_GT(bank->peak(low), 10 * bank->peak(high)) << rate;
        bank->resetDisplayValues();
        bank->justValueResultsForAudioBuffer(buffer(noise, 1, rate, 0, 4096));
        EXPECT_GT(bank->peak(high), 0.01f) << rate;
        for (int i = 0; i < bank->count(); ++i) EXPECT_TRUE(std::isfinite(bank->peak(i)));
    }
}
