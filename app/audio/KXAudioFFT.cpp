/*
 * Turns a block of audio into a spectrum and derives from it a plot, a peak frequency and a
 * 32-band vector for comparing sounds. KXAudioFFT mixes a buffer to mono, transforms it and hands
 * the bins to a KXFFTResults, which is not changed afterwards apart from its peak values, worked
 * out on first request. KXFFTCompareVector condenses such results and remembers its comparisons
 * with other vectors. The transform setup and the running energy carry over from one buffer to the
 * next under the lock of KXAudioFFT.
 */
#include "app/audio/KXAudioFFT.h"

#include <algorithm>
#include <cmath>

#include "platform/dsp/RealFFT.h"
#include "platform/dsp/Vector.h"

// ---- KXFFTResults

Ref<KXFFTResults> KXFFTResults::createWithResults(std::vector<float> realp, std::vector<float> imagp, uint32_t count,
                                                  float sampleRate, float overallEnergy, float binWidth) {
    auto r = makeObject<KXFFTResults>();
    // Limits the count to what both arrays hold, so later loops need no bounds checks. It has to
    // come before the moves, which take the contents away.
    count = std::min<uint32_t>(count, uint32_t(std::min(realp.size(), imagp.size())));
    r->re_ = std::move(realp);
    r->im_ = std::move(imagp);
    r->count_ = count;
    r->sampleRate_ = sampleRate;
    r->overallEnergy_ = overallEnergy;
    r->binWidth_ = binWidth;
    return r;
}

std::vector<float> KXFFTResults::magnitudes(float scale) const {
    std::vector<float> mag(count_);
    dsp::zvabs(re_.data(), im_.data(), mag.data(), count_);
    // Only the lower half is scaled. The callers here read just the first quarter, or bin 0 when
    // there are fewer than four.
    for (uint32_t i = 0; i < count_ / 2; ++i) mag[i] *= scale;
    for (float& m : mag)
        if (!std::isfinite(m)) m = 0.0f;  // samples from outside may hold anything
    return mag;
}

std::vector<FFTPoint> KXFFTResults::resultsArray() const {
    std::vector<FFTPoint> points;
    const uint32_t n = count_;
    if (n < 4 || re_.empty()) return points;
    const float w = binWidth_;
    const std::vector<float> mag = magnitudes(0.5f);
    const float L = std::log(w);
    const uint32_t count = std::max<uint32_t>(n / 4, 1);
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i) * w;
        // Bin 0 lies at 0 Hz, where log10 has no finite value, so it goes without that factor.
        // With a bin width of 43, bin 10 sits at 430 and its magnitude is multiplied by 2.633 /
        // 3.761, about 0.70. A width of 1 makes L zero; the non-finite result is stored as 0.
        const float y = i == 0 ? mag[0] / L : std::log10(x) * mag[i] / L;
        points.push_back({x, std::isfinite(y) ? y : 0.0f});
    }
    return points;
}

void KXFFTResults::computePeakFrequency() const {
    // Both getters come through here, from any thread; the work is done once and later calls find
    // the stored values.
    std::call_once(peakOnce_, [this] {
        const uint32_t n = count_;
        if (n == 0 || re_.empty()) {
            peakFrequency_ = 0;
            peakMagnitude_ = 0;
            return;
        }
        const std::vector<float> mag = magnitudes(1.0f / 64.0f);
        const uint32_t bins = std::max<uint32_t>(n / 4, 1);
        uint32_t k = 0;
        float m = mag[0];
        for (uint32_t i = 1; i < bins; ++i)
            if (mag[i] > m) {
                m = mag[i];
                k = i;
            }
        const float p = k > 0 ? mag[k - 1] : 0.0f;
        const float q = k + 1 < bins ? mag[k + 1] : 0.0f;
        float position = 0;
        if (m > 0) {
            // Shifts the peak towards its stronger neighbour: not at all if that is 0, almost half
            // a bin if it nearly equals the peak. With k = 10, m = 8, p = 4 and q = 2, r is 1/3
            // and the position 9.5 + 0.5 / 9, about 9.56.
            if (p > q) {
                const float r = (m - p) / (m + p);
                position = (float(k) - 0.5f) + 0.5f * r * r;
            } else {
                const float r = (m - q) / (m + q);
                position = (float(k) + 0.5f) - 0.5f * r * r;
            }
        }
        const float f = position * binWidth_;
        peakFrequency_ = std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
        const float rms = dsp::rmsqv(mag.data(), 1, bins);
        peakMagnitude_ = std::isfinite(rms * rms) ? 10.0f * rms * rms : 0.0f;
    });
}

float KXFFTResults::peakFrequency() const {
    computePeakFrequency();
    return peakFrequency_;
}

float KXFFTResults::peakFrequencyMagnitude() const {
    computePeakFrequency();
    return peakMagnitude_;
}

// ---- KXAudioFFT

Ref<KXAudioFFT> KXAudioFFT::make() { return makeObject<KXAudioFFT>(); }
KXAudioFFT::~KXAudioFFT() = default;

float KXAudioFFT::lastOverallEnergy() const {
    std::lock_guard guard(const_cast<std::recursive_mutex&>(lock_));
    return lastOverallEnergy_;
}

Ref<KXFFTResults> KXAudioFFT::processAudioBufferWithFFT(const Ref<KXAudioBuffer>& buffer) {
    if (!buffer || buffer->numberOfSamples() == 0) return nullptr;
    auto mono = buffer->createMonoBuffer();
    std::lock_guard guard(lock_);
    if (!setup_) setup_ = std::make_unique<dsp::RealFFT>(log2n_);
    const uint32_t N = setup_->length();
    const uint32_t M = N / 2;
    const uint32_t count = std::min<uint32_t>(N, mono->numberOfSamples());
    if (count == 0) return nullptr;
    // The samples are the real parts with zero imaginary parts, so the transform sees
    // s0, 0, s1, 0, … : twice the M-point DFT of the first M samples.
    std::vector<float> re(std::max(count, M), 0.0f), im(std::max(count, M), 0.0f);
    const float* s = mono->bufferData();
    for (uint32_t i = 0; i < std::min(count, M); ++i) re[i] = s[i];
    setup_->forward(re.data(), im.data());
    for (uint32_t i = M; i < re.size(); ++i) re[i] = im[i] = 0.0f;
    re.resize(count);
    im.resize(count);
    // Half of the previous value lingers: a peak of 0.4 after an energy of 1 gives 1 + 0.5 = 1.5.
    // A non-finite value is replaced by 0, or it would spoil every later one.
    const float energy = 2.5f * buffer->computePeak() + 0.5f * lastOverallEnergy_;
    lastOverallEnergy_ = std::isfinite(energy) ? energy : 0.0f;
    const double r = buffer->sampleRate();
    // An unusable rate becomes 0, which makes the bin width 0 too. Otherwise 48000 Hz with M = 512
    // gives bins of 93.75 Hz.
    const auto rate = std::isfinite(r) && r > 0 && r < 1e7 ? float(r) : 0.0f;
    return KXFFTResults::createWithResults(std::move(re), std::move(im), count, rate, lastOverallEnergy_,
                                           rate / float(M));
}

// ---- KXFFTCompareVector

namespace {
// Serials identify vectors in the comparison cache. Unlike an address, a serial is not reused when
// a vector goes away.
std::atomic<uint64_t> nextSerial{1};
}

KXFFTCompareVector::KXFFTCompareVector() : serial_(nextSerial.fetch_add(1)) { std::fill_n(vector_, kBands, -1.0f); }

Ref<KXFFTCompareVector> KXFFTCompareVector::createFromResults(const Ref<KXFFTResults>& results) {
    auto v = makeObject<KXFFTCompareVector>();
    if (!results || results->realp().empty()) return v;
    const uint32_t n = results->resultsCount();
    if (n < 1) return v;
    const float L = std::log(results->binWidth());
    const std::vector<float> mag = results->magnitudes(0.5f);
    if (n >= 4) {
        const uint32_t quarter = n / 4;
        // Spreads the first quarter of the bins over 32 bands: with n = 512 there are 128 bins,
        // four to a band, and bin 10 falls into band 2. The scale below is then 32 / 128 = 0.25.
        for (uint32_t i = 0; i < quarter; ++i) v->vector_[(32u * i) / quarter] += mag[i] / L;
    }
    const float scale = 32.0f / (float(n) * 0.25f);
    for (float& e : v->vector_) {
        e *= scale;
        if (!std::isfinite(e)) e = 0.0f;
    }
    return v;
}

float KXFFTCompareVector::similiarityToResults(const Ref<KXFFTCompareVector>& other) {
    if (!other) return 1.0f;
    std::lock_guard guard(cacheLock_);
    if (auto it = compareResults_.find(other->serial_); it != compareResults_.end()) return it->second;
    double sum = 0;
    for (int j = 0; j < kBands; ++j) {
        const double d = std::fabs(double(vector_[j]) - double(other->vector_[j]));
        sum += d * d;
    }
    // One minus the root mean square difference: equal vectors give 1, a difference of 0.5 in
    // every band gives 0.5, and larger differences can go below 0.
    const auto sim = float(1.0 - std::sqrt(sum / kBands));
    compareResults_[other->serial_] = sim;
    return sim;
}
