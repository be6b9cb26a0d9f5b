#pragma once
// Spectra of audio blocks. KXAudioFFT mixes a block to mono and runs a forward real transform of
// length N = 2^log2n (2048) over its first N / 2 samples (zero-padded), so bins lie
// sampleRate ÷ (N / 2) apart whatever the block's length; it also keeps an energy estimate
// (2.5 × the block's peak + half the previous estimate). KXFFTResults derives display points,
// the peak frequency and a spectral level from one transform; KXFFTCompareVector reduces a
// spectrum to 32 bands and measures how similar two spectra are.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/audio/KXAudioBuffer.h"
#include "platform/dsp/RealFFT.h"

struct FFTPoint {
    float x = 0;  // frequency in Hz
    float y = 0;  // level
    bool operator==(const FFTPoint&) const = default;
};

class KXFFTResults : public Object {
    friend struct ::ObjectFactory;

public:
    // count entries of each array (the transform's bins, zero above N / 2); binWidth in Hz.
    static Ref<KXFFTResults> createWithResults(std::vector<float> realp, std::vector<float> imagp, uint32_t count,
                                               float sampleRate, float overallEnergy, float binWidth);

    // (frequency, level) for bins 0 … count ÷ 4 − 1; empty for fewer than 4 results.
    std::vector<FFTPoint> resultsArray() const;
    float peakFrequency() const;           // Hz; 0 for a silent spectrum
    float peakFrequencyMagnitude() const;  // 10 × RMS² of the scaled magnitudes
    float overallEnergy() const { return overallEnergy_; }
    uint32_t resultsCount() const { return count_; }
    float sampleRate() const { return sampleRate_; }
    float binWidth() const { return binWidth_; }
    const std::vector<float>& realp() const { return re_; }
    const std::vector<float>& imagp() const { return im_; }
    // Magnitudes of the bins, the first count ÷ 2 of them scaled.
    std::vector<float> magnitudes(float scale) const;

protected:
    KXFFTResults() = default;

private:
    void computePeakFrequency() const;

    std::vector<float> re_, im_;
    uint32_t count_ = 0;
    float sampleRate_ = 0;
    float overallEnergy_ = 0;
    float binWidth_ = 0;
    mutable std::once_flag peakOnce_;
    mutable float peakFrequency_ = -1;
    mutable float peakMagnitude_ = -1;
};

class KXAudioFFT : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXAudioFFT> make();
    ~KXAudioFFT() override;

    Ref<KXFFTResults> processAudioBufferWithFFT(const Ref<KXAudioBuffer>& buffer);
    uint32_t log2n() const { return log2n_; }
    float lastOverallEnergy() const;

protected:
    KXAudioFFT() = default;

private:
    std::recursive_mutex lock_;
    uint32_t log2n_ = 11;
    std::unique_ptr<dsp::RealFFT> setup_;
    float lastOverallEnergy_ = 0;
};

class KXFFTCompareVector : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kBands = 32;
    static Ref<KXFFTCompareVector> createFromResults(const Ref<KXFFTResults>& results);
    // 1 − RMS of the band differences; 1 for nullptr. Cached per other vector.
    float similiarityToResults(const Ref<KXFFTCompareVector>& other);
    const float* compareVector() const { return vector_; }
    uint64_t serial() const { return serial_; }

protected:
    KXFFTCompareVector();

private:
    float vector_[kBands];
    uint64_t serial_;
    std::mutex cacheLock_;
    std::map<uint64_t, float> compareResults_;  // by the other vector's serial (addresses get reused)
};
