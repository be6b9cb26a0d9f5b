/*
 * Computes second-order filter coefficients from a mode, centre, rate and width, and runs them
 * over interleaved float blocks. The single filter raises a refresh flag when a setting changes
 * and recomputes at the next block, writing its result into a copy so the input stays as it was.
 * The bank computes its coefficients when its band count or rate changes, then turns each sounding
 * block into one level per band. It keeps both the latest level and a held one that rises until it
 * is reset.
 */
#include "app/audio/KXAudioBiquadFilter.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"

namespace biquad {

double clampedFrequency(double frequency, double sampleRate) {
    if (!std::isfinite(frequency)) frequency = 1000.0;
    // With a rate of 48000 the top is 21600 Hz. At a rate of 20 it would be 9, so the max lifts it
    // to 10, since std::clamp needs its bounds in order.
    const double top = sampleRate > 0 ? 0.45 * sampleRate : 20000.0;
    return std::clamp(frequency, 10.0, std::max(10.0, top));
}

double clampedWidth(double width) {
    // std::clamp would pass a NaN straight through, so it is replaced first.
    if (!std::isfinite(width)) width = 0.5;
    return std::clamp(width, 0.01, 4.0);
}

dsp::BiquadCoefficients coefficients(int64_t mode, double frequency, double sampleRate, double width) {
    if (sampleRate <= 0) return {};
    frequency = clampedFrequency(frequency, sampleRate);
    width = clampedWidth(width);
    // For example, 1000 Hz at 48000 gives w0 = 0.1309, and a width of 1 then gives alpha of about
    // 0.046.
    const double w0 = 6.2831855 * frequency / sampleRate;
    const double s = std::sin(w0), c = std::cos(w0);
    const double alpha = s * std::sinh(0.3465736 * width * w0 / s);
    double b0, b1, b2;
    switch (mode) {
        case 0:  // low-pass
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
            break;
        case 1:  // high-pass
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
            break;
        case 3:  // notch
            b0 = 1;
            b1 = -2 * c;
            b2 = 1;
            break;
        // Mode 2 lands here, and so does any value without a case of its own.
        default:  // band-pass, 0 dB peak gain
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            break;
    }
    const double a1 = -2 * c, a2 = 1 - alpha;
    const double a0 = std::max(1 + alpha, 0.000001);
    // Dividing by a0 scales the recursion so that its leading coefficient is 1; only the other
    // five are kept.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace biquad

// ---- KXAudioBiquadFilter

Ref<KXAudioBiquadFilter> KXAudioBiquadFilter::make() { return makeObject<KXAudioBiquadFilter>(); }

void KXAudioBiquadFilter::store(std::atomic<float>& field, float value) {
    // The value is written before the flag, so whoever sees the flag also finds the new value.
    // Setting the same value again costs no recomputation.
    if (field.exchange(value) != value) coeffsNeedRefresh_.store(true);
}
void KXAudioBiquadFilter::setMode(int64_t mode) {
    if (mode_.exchange(mode) != mode) coeffsNeedRefresh_.store(true);
}
// The coefficients do not depend on the gain, so no refresh is requested.
void KXAudioBiquadFilter::setGain(float gain) { gain_.store(gain); }
void KXAudioBiquadFilter::setFrequency(float frequency) { store(frequency_, frequency); }
void KXAudioBiquadFilter::setWidth(float width) { store(width_, width); }
void KXAudioBiquadFilter::setSampleRate(float rate) { store(sampleRate_, rate); }

void KXAudioBiquadFilter::precomputeCoefficients() {
    // Cleared before the settings are read: a setter that runs during the computation raises the
    // flag again and the next block picks its value up. Clearing afterwards could lose that
    // change.
    coeffsNeedRefresh_.store(false);
    coeffs_ = biquad::coefficients(mode(), frequency(), sampleRate(), width());
}

Ref<KXAudioBuffer> KXAudioBiquadFilter::processedAudioBuffer(const Ref<KXAudioBuffer>& buffer) {
    if (!buffer) return nullptr;
    const uint32_t channels = buffer->numberOfChannels();
    if (!buffer->bufferData() || channels == 0 || buffer->numberOfSamples() < 3) return buffer;
    if (buffer->sampleRate() == 0) {
        KXLog("err: sample rate of buffer was 0 on %s", "-[KXAudioBiquadFilter processedAudioBuffer:]");
        return buffer;
    }
    if (buffer->computePeak() < 0.001f) return buffer;
    auto copy = KXMutableAudioBuffer::createMutableCopyFromBuffer(buffer);
    // The copy holds only whole frames backed by data. Its frame count bounds the reads from the
    // source as well as the writes below, so the two must agree.
    if (copy->numberOfSamples() != buffer->usableSampleCount() / channels) {
        KXLog("err: sample count of return buffer did not match original on %s",
              "-[KXAudioBiquadFilter processedAudioBuffer:]");
        return buffer;
    }
    // Comes before the flag test, because a block with a new rate must raise the flag and be
    // filtered with coefficients for that rate.
    setSampleRate(float(buffer->sampleRate()));
    if (coeffsNeedRefresh_.load()) precomputeCoefficients();
    const float* src = buffer->bufferData();
    float* dst = copy->mutableBufferData();
    const size_t frames = copy->numberOfSamples();
    for (uint32_t c = 0; c < channels; ++c) {
        dsp::BiquadState state;  // every channel from rest
        dsp::biquad(coeffs_, state, src + c, channels, dst + c, channels, frames);
    }
    return copy;
}

// ---- KXAudioBiquadFilterArray

Ref<KXAudioBiquadFilterArray> KXAudioBiquadFilterArray::make() { return makeObject<KXAudioBiquadFilterArray>(); }

void KXAudioBiquadFilterArray::setPointCount(int count, double sampleRate) {
    count = std::min(count, kMaxBands);
    // One band would make the exponent below divide by zero.
    if (count < 2) {
        count_.store(0);
        return;
    }
    sampleRate_ = sampleRate;
    // The ratio that takes the first centre to the last in count - 1 steps: for 10 bands it is
    // about 1.995, giving 40, 79.8, 159 and so on up to 20000.
    const float r = std::pow(20000.0f / 40.0f, 1.0f / float(count - 1));
    float f = 40.0f;
    for (int i = 0; i < count; ++i) {
        centres_[size_t(i)] = f;
        // The coefficients use the clamped centre while centres_ keeps the spaced one, so at a
        // rate of 32000 the bands above 14400 Hz are filtered at 14400.
        coeffs_[size_t(i)] = biquad::coefficients(2, f, sampleRate, 0.09);
        f *= r;
    }
    count_.store(count);
}

float KXAudioBiquadFilterArray::centreFrequency(int band) const {
    return band >= 0 && band < count() ? centres_[size_t(band)] : 0.0f;
}

bool KXAudioBiquadFilterArray::process(const Ref<KXAudioBuffer>& buffer) {
    // Runs before the silence test, so a silent block at a new rate also rebuilds the bank. The
    // buffer must not be null; both callers check.
    if (buffer->sampleRate() != sampleRate_ && count() >= 2) setPointCount(count(), buffer->sampleRate());
    const uint32_t channels = buffer->numberOfChannels();
    const float* data = buffer->bufferData();
    if (!data || buffer->computePeak() == 0.0f) return false;
    const size_t frames = channels ? buffer->usableSampleCount() / channels : 0;
    const int n = count();
    double level[kMaxBands] = {};
    for (uint32_t c = 0; c < channels; ++c)  // one state per band and channel
        dsp::biquadBankPeaks(coeffs_.data(), n, data + c, channels, frames, level);
    for (int i = 0; i < n; ++i) {
        // A level of 0.05 becomes 0.25, and anything from 0.1 upwards reaches the cap of 1.
        float v = float((10.0 * level[i]) * (10.0 * level[i]));
        if (!std::isfinite(v)) v = 0.0f;
        v = std::min(v, 1.0f);
        peaks_[size_t(i)].store(v);
        if (v > displayPeaks_[size_t(i)].load()) displayPeaks_[size_t(i)].store(v);
    }
    return true;
}

std::vector<FFTPoint> KXAudioBiquadFilterArray::resultsForAudioBuffer(const Ref<KXAudioBuffer>& buffer) {
    std::vector<FFTPoint> out;
    if (!buffer || buffer->numberOfSamples() == 0) return out;
    const bool sounding = process(buffer);
    const int n = count();
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) out.push_back({centres_[size_t(i)], sounding ? displayPeaks_[size_t(i)].load() : 0.0f});
    return out;
}

std::vector<float> KXAudioBiquadFilterArray::justValueResultsForAudioBuffer(const Ref<KXAudioBuffer>& buffer) {
    std::vector<float> out;
    if (!buffer) return out;
    // Unlike resultsForAudioBuffer, a block without samples gives a zero for each band here, not
    // an empty vector.
    const bool sounding = process(buffer);
    const int n = count();
    for (int i = 0; i < n; ++i) out.push_back(sounding ? displayPeaks_[size_t(i)].load() : 0.0f);
    return out;
}

void KXAudioBiquadFilterArray::resetDisplayValues() {
    // Covers the full arrays, not just the bands in use, so it does not depend on a count that may
    // be changing.
    for (int i = 0; i < kMaxBands; ++i) displayPeaks_[size_t(i)].store(peaks_[size_t(i)].load());
}

float KXAudioBiquadFilterArray::peak(int band) const {
    // Checked against the array size, not the count: a band beyond those in use gives the value
    // last stored there.
    return band >= 0 && band < kMaxBands ? peaks_[size_t(band)].load() : 0.0f;
}
float KXAudioBiquadFilterArray::displayPeak(int band) const {
    return band >= 0 && band < kMaxBands ? displayPeaks_[size_t(band)].load() : 0.0f;
}
