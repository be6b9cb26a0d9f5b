#pragma once
// One spectrum: the complex transform of one channel, its normalised magnitudes, the format of
// the analysed block and the analyser's energy estimate when it was made.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"

struct DSPSplitComplex {
    std::vector<float> realp;
    std::vector<float> imagp;
};

class KXAudioFFTResults : public Object {
public:
    static Ref<KXAudioFFTResults> createWithResults(DSPSplitComplex results, uint32_t count,
                                                    const AudioStreamBasicDescription& d, float overallEnergy);

    int64_t numberOfResults() const;
    void copyMagnitudesTo(float* dst, uint64_t maxSize) const;
    void copyMagnitudesTo(float* dst, uint64_t maxSize, int32_t stride) const;
    void calculateNormalizedMagnitudesAndPeaks();
    uint64_t magnitudesCount() const { return magnitudes_.size(); }
    const std::vector<float>& magnitudes() const { return magnitudes_; }
    float peakFrequency() const { return -1.0f; }
    float peakFrequencyMagnitude() const { return -1.0f; }
    float overallEnergy() const { return energy_; }
    const DSPSplitComplex& results() const { return results_; }
    uint32_t resultsCount() const { return count_; }
    const AudioStreamBasicDescription& audioStreamBasicDescription() const { return desc_; }
    // Width in Hz of one result (and magnitude) bin.
    double binWidth() const;
    std::string description() const override;

protected:
    KXAudioFFTResults(DSPSplitComplex r, uint32_t count, const AudioStreamBasicDescription& d, float e)
        : results_(std::move(r)), count_(count), desc_(d), energy_(e) {}
    friend struct ::ObjectFactory;

private:
    DSPSplitComplex results_;
    uint32_t count_;
    AudioStreamBasicDescription desc_;
    float energy_;
    std::vector<float> magnitudes_;
};
