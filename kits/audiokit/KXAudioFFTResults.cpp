/*
 * Holds one spectrum and derives a weighted magnitude for each bin in its lower half, as the upper
 * half mirrors it when the input is real. createWithResults computes the magnitudes right after
 * construction, so the copy methods only read stored values.
 */
#include "kits/audiokit/KXAudioFFTResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

Ref<KXAudioFFTResults> KXAudioFFTResults::createWithResults(DSPSplitComplex results, uint32_t count,
                                                            const AudioStreamBasicDescription& d, float energy) {
    auto r = makeObject<KXAudioFFTResults>(std::move(results), count, d, energy);
    r->calculateNormalizedMagnitudesAndPeaks();
    return r;
}

int64_t KXAudioFFTResults::numberOfResults() const {
    return (results_.realp.empty() || results_.imagp.empty()) ? 0 : count_ / 2;
}

double KXAudioFFTResults::binWidth() const { return count_ ? desc_.mSampleRate / count_ : 0.0; }

void KXAudioFFTResults::calculateNormalizedMagnitudesAndPeaks() {
    const uint32_t h = count_ / 2;
    magnitudes_.assign(h, 0.0f);
    // A spectrum shorter than its count leaves all magnitudes at zero.
    if (results_.realp.size() < count_ || results_.imagp.size() < count_ || count_ == 0) return;
    const float w = static_cast<float>(desc_.mSampleRate) / static_cast<float>(h);
    const float lnw = std::log(w);
    for (uint32_t i = 0; i < h; ++i) {
        float m = std::hypot(results_.realp[i], results_.imagp[i]) * 0.5f;
        // Raises higher bins by the logarithm of i * w. Bin 0 is left out because log10(0) is
        // minus infinity. At 44100 Hz with 512 results, w is about 172.3, so bin 10 is scaled by
        // 0.5 * 3.236 / 5.149, about 0.314.
        if (i > 0) m *= std::log10(static_cast<float>(i) * w);
        // A w of exactly 1 has logarithm 0, so the division is skipped.
        magnitudes_[i] = lnw != 0 ? m / lnw : m;
    }
}

void KXAudioFFTResults::copyMagnitudesTo(float* dst, uint64_t maxSize) const {
    if (!dst || maxSize == 0 || magnitudes_.empty()) return;
    std::memcpy(dst, magnitudes_.data(), std::min<uint64_t>(magnitudes_.size() * 4, maxSize));
}

void KXAudioFFTResults::copyMagnitudesTo(float* dst, uint64_t maxSize, int32_t stride) const {
    if (!dst || maxSize == 0 || magnitudes_.empty()) return;
    // maxSize is in bytes and limits how many values are written, not the span they cover: 256
    // values at stride 2 need room for 511 floats.
    const uint64_t n = std::min<uint64_t>(magnitudes_.size(), maxSize / 4);
    for (uint64_t i = 0; i < n; ++i) dst[i * static_cast<uint64_t>(stride)] = magnitudes_[i];
}

std::string KXAudioFFTResults::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<KXAudioFFTResults count: %d, overallEnergy: %f, sample rate: %f>", int(count_ / 4),
                  energy_, desc_.mSampleRate);
    return buf;
}
