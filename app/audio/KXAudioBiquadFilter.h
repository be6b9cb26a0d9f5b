#pragma once
// Second-order filters on audio buffers. KXAudioBiquadFilter is one filter (mode 2 band-pass with
// 0 dB peak gain, 3 notch, 0 low-pass, 1 high-pass); its settings may be set from any thread and
// are read by the one thread that filters. KXAudioBiquadFilterArray is a bank of up to 128
// band-pass bands spaced geometrically from 40 Hz to 20 kHz giving one level per band.
//
// Centres are used clamped to 10 Hz … 0.45 × the rate and widths to 0.01 … 4 octaves, each
// channel (and each band) is filtered from rest with its own state, and a level that is not
// finite counts as 0.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/audio/KXAudioBuffer.h"
#include "app/audio/KXAudioFFT.h"
#include "platform/dsp/Vector.h"

namespace biquad {
// The coefficients of a mode at a centre, rate and width (octaves), after the clamps above.
dsp::BiquadCoefficients coefficients(int64_t mode, double frequency, double sampleRate, double width);
double clampedFrequency(double frequency, double sampleRate);
double clampedWidth(double width);
}  // namespace biquad

class KXAudioBiquadFilter : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXAudioBiquadFilter> make();

    int64_t mode() const { return mode_.load(); }
    virtual void setMode(int64_t mode);
    float gain() const { return gain_.load(); }
    virtual void setGain(float gain);
    float frequency() const { return frequency_.load(); }
    virtual void setFrequency(float frequency);
    float width() const { return width_.load(); }
    virtual void setWidth(float width);
    float sampleRate() const { return sampleRate_.load(); }
    void setSampleRate(float rate);

    void precomputeCoefficients();
    const dsp::BiquadCoefficients& coeffs() const { return coeffs_; }
    // The filtered copy, or the buffer itself when it is too short, silent (below 0.001) or
    // has no rate. Called from one thread at a time.
    virtual Ref<KXAudioBuffer> processedAudioBuffer(const Ref<KXAudioBuffer>& buffer);

protected:
    KXAudioBiquadFilter() = default;

private:
    void store(std::atomic<float>& field, float value);

    std::atomic<int64_t> mode_{0};
    std::atomic<float> gain_{0};
    std::atomic<float> frequency_{0};
    std::atomic<float> width_{0};
    std::atomic<float> sampleRate_{0};
    std::atomic<bool> coeffsNeedRefresh_{true};
    dsp::BiquadCoefficients coeffs_;
};

class KXAudioBiquadFilterArray : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kMaxBands = 128;
    static Ref<KXAudioBiquadFilterArray> make();

    // Bands in use = min(count, 128); fewer than 2 build nothing (0 bands).
    void setPointCount(int count, double sampleRate);
    int count() const { return count_.load(); }
    double sampleRate() const { return sampleRate_; }
    float centreFrequency(int band) const;

    // (band centre, held level) per band; a silent block gives (centre, 0) and changes nothing.
    std::vector<FFTPoint> resultsForAudioBuffer(const Ref<KXAudioBuffer>& buffer);
    std::vector<float> justValueResultsForAudioBuffer(const Ref<KXAudioBuffer>& buffer);
    // Held levels := latest levels (any thread).
    void resetDisplayValues();
    float peak(int band) const;
    float displayPeak(int band) const;

protected:
    KXAudioBiquadFilterArray() = default;

private:
    // Filters every band; answers false for a silent block.
    bool process(const Ref<KXAudioBuffer>& buffer);

    std::atomic<int> count_{0};
    double sampleRate_ = 0;
    std::array<dsp::BiquadCoefficients, kMaxBands> coeffs_{};
    std::array<float, kMaxBands> centres_{};
    std::array<std::atomic<float>, kMaxBands> peaks_{};
    std::array<std::atomic<float>, kMaxBands> displayPeaks_{};
};
