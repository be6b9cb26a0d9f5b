#pragma once
// Spectra of audio blocks, one per channel, and a pitch shift in the frequency domain. For a
// block of F frames the transform length N is the power of two above F (4 to 16384); the
// analysis transforms the first N / 2 samples of each channel. No window is applied.

#include <mutex>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"
#include "kits/audiokit/KXAudioFFTResults.h"

class KXAudioFFTAnalysis : public Object {
public:
    static Ref<KXAudioFFTAnalysis> make();
    ~KXAudioFFTAnalysis() override;

    std::vector<Ref<KXAudioFFTResults>> processAudioBufferWithFFT(const Ref<KXAudioBufferList>& buffer);
    Ref<KXAudioBufferList> pitchShiftAudioBuffer(const Ref<KXAudioBufferList>& buffer, double amount);
    uint32_t log2n() const { return log2n_; }
    float lastOverallEnergy() const { return lastEnergy_; }
    static uint32_t log2nForFrames(uint32_t frames);

protected:
    KXAudioFFTAnalysis() = default;
    friend struct ::ObjectFactory;

private:
    void setLog2n(uint32_t v);
    void prepareFFTSetup();
    void destroyFFTSetup();
    // Forward transform of the first M = N / 2 samples of a channel into out (M complex values).
    void forward(const float* samples, uint32_t count, uint32_t stride, DSPSplitComplex& out);

    std::recursive_mutex lock_;
    uint32_t log2n_ = 1;
    uint32_t setupSize_ = 0;
    void* plan_ = nullptr;     // forward complex plan of M points
    void* inverse_ = nullptr;  // inverse complex plan
    void* in_ = nullptr;
    void* out_ = nullptr;
    float lastEnergy_ = 0;
};
