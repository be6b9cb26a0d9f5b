/*
 * Runs complex FFTs of M points through FFTW, where M is half of 2^log2n_, using one pair of work
 * arrays that is kept between calls. Both public operations choose the size from the frame count,
 * let prepareFFTSetup build plans if the size changed, and call forward for each channel. The
 * pitch shift then writes a resampled spectrum back into in_ and runs the inverse plan. lock_ is
 * held from preparation to the last transform so that plans and arrays cannot be replaced in
 * between; it is recursive because the setup methods lock it again.
 */
#include "kits/audiokit/KXAudioFFTAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace {
// Shared by all analysers in the process, while lock_ belongs to one object. It is taken after
// lock_ and covers only making and destroying plans, as FFTW allows plans to be executed
// concurrently.
std::mutex& planLock() {  // FFTW's planner is not thread-safe
    static std::mutex m;
    return m;
}
}  // namespace

Ref<KXAudioFFTAnalysis> KXAudioFFTAnalysis::make() { return makeObject<KXAudioFFTAnalysis>(); }

KXAudioFFTAnalysis::~KXAudioFFTAnalysis() { destroyFFTSetup(); }

// Gives the exponent of the power of two strictly above the frame count: 1000 gives 10 (N = 1024,
// M = 512), while 1024 gives 11 (N = 2048, M = 1024). The clamp turns the 1 for an empty block
// into 2 and caps long blocks at 14, so M never exceeds 8192.
uint32_t KXAudioFFTAnalysis::log2nForFrames(uint32_t frames) {
    uint32_t v = frames ? static_cast<uint32_t>(std::floor(std::log2(double(frames)))) + 1 : 1;
    return std::clamp<uint32_t>(v, 2, 14);
}

void KXAudioFFTAnalysis::setLog2n(uint32_t v) {
    if (objectDeleted()) return;
    v = std::clamp<uint32_t>(v, 2, 14);
    // Plans fit one size only, so a change drops them and prepareFFTSetup builds new ones. The
    // initial log2n_ of 1 lies below the clamp, so the first call always counts as a change.
    if (v != log2n_) destroyFFTSetup();
    log2n_ = v;
}

// Does no harm when nothing is set up, since each pointer is tested and then cleared. Any later
// transform needs prepareFFTSetup first.
void KXAudioFFTAnalysis::destroyFFTSetup() {
    std::lock_guard guard(lock_);
    std::lock_guard plans(planLock());
    if (plan_) fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    if (inverse_) fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
    if (in_) fftwf_free(in_);
    if (out_) fftwf_free(out_);
    plan_ = inverse_ = in_ = out_ = nullptr;
    setupSize_ = 0;
}

void KXAudioFFTAnalysis::prepareFFTSetup() {
    if (objectDeleted()) return;
    std::lock_guard guard(lock_);
    const uint32_t m = (1u << log2n_) / 2;
    if (plan_ && setupSize_ == m) return;
    // Has to run before the planner lock is taken: destroyFFTSetup takes that lock itself, and it
    // is not recursive, so the other order would deadlock.
    destroyFFTSetup();
    std::lock_guard plans(planLock());
    in_ = fftwf_malloc(sizeof(fftwf_complex) * m);
    out_ = fftwf_malloc(sizeof(fftwf_complex) * m);
    auto* in = static_cast<fftwf_complex*>(in_);
    auto* out = static_cast<fftwf_complex*>(out_);
    // FFTW_ESTIMATE plans quickly without running trial transforms. Both plans read in_ and write
    // out_, so each execution overwrites the previous result.
    plan_ = fftwf_plan_dft_1d(static_cast<int>(m), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    inverse_ = fftwf_plan_dft_1d(static_cast<int>(m), in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
    setupSize_ = m;
}

// Expects the setup to be ready and lock_ to be held. The spectrum is copied into result because
// the next transform reuses out_.
void KXAudioFFTAnalysis::forward(const float* samples, uint32_t count, uint32_t stride, DSPSplitComplex& result) {
    const uint32_t m = setupSize_;
    auto* in = static_cast<fftwf_complex*>(in_);
    auto* out = static_cast<fftwf_complex*>(out_);
    for (uint32_t j = 0; j < m; ++j) {
        // Missing samples are padded with zeros. With a count of 0 the pointer is not read, so it
        // may be null.
        in[j][0] = j < count ? samples[size_t(j) * stride] : 0.0f;
        in[j][1] = 0.0f;
    }
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    result.realp.resize(m);
    result.imagp.resize(m);
    for (uint32_t k = 0; k < m; ++k) {  // scaled as the platform's real transform scales (× 2)
        result.realp[k] = 2.0f * out[k][0];
        result.imagp[k] = 2.0f * out[k][1];
    }
}

std::vector<Ref<KXAudioFFTResults>> KXAudioFFTAnalysis::processAudioBufferWithFFT(
    const Ref<KXAudioBufferList>& buffer) {
    std::vector<Ref<KXAudioFFTResults>> answer;
    if (objectDeleted() || !buffer) return answer;
    const uint32_t frames = buffer->numberOfSamplesPerChannel();
    if (frames == 0) return answer;
    setLog2n(log2nForFrames(frames));
    const AudioBufferList* abl = buffer->audioBufferList();
    if (!abl) return answer;
    std::lock_guard guard(lock_);
    prepareFFTSetup();
    // The peak covers the whole buffer, so it is computed once and shared by the channels.
    const float peak = buffer->computePeak();
    for (const AudioBuffer& b : abl->mBuffers) {
        const float* data = static_cast<const float*>(b.mData);
        const uint32_t ch = std::max<uint32_t>(b.mNumberChannels, 1);
        // Samples per channel: 4096 bytes with two interleaved channels give 512. A buffer without
        // data counts as 0 samples and still produces a spectrum, made from zeros.
        const uint32_t available = data ? b.mDataByteSize / (4 * ch) : 0;
        for (uint32_t c = 0; c < b.mNumberChannels; ++c) {
            DSPSplitComplex result;
            forward(data ? data + c : nullptr, std::min(available, frames), ch, result);
            // A running value that moves once per channel and carries over between calls. Starting
            // from 0 with a peak of 1, a stereo buffer gives 2.5 and then 3.75; a constant peak P
            // settles at 5P.
            lastEnergy_ = 2.5f * peak + 0.5f * lastEnergy_;
            answer.push_back(KXAudioFFTResults::createWithResults(std::move(result), setupSize_,
                                                                  buffer->audioStreamBasicDescription(), lastEnergy_));
        }
    }
    return answer;
}

// Returns a new buffer list in the input's format and leaves the input unchanged. Output bin i
// takes the spectrum at position i * amount, so 0.5 moves content up an octave, 2 moves it down an
// octave and 1 keeps it in place.
Ref<KXAudioBufferList> KXAudioFFTAnalysis::pitchShiftAudioBuffer(const Ref<KXAudioBufferList>& buffer, double amount) {
    if (objectDeleted() || !buffer) return nullptr;
    const uint32_t frames = buffer->numberOfSamplesPerChannel();
    if (frames == 0) return nullptr;
    setLog2n(log2nForFrames(frames));
    auto result = KXAudioBufferList::createWithFrameCapacity(frames, buffer->audioStreamBasicDescription());
    const AudioBufferList* abl = buffer->audioBufferList();
    AudioBufferList* dst = result->audioBufferList();
    if (!abl || !dst) return result;
    std::lock_guard guard(lock_);
    prepareFFTSetup();
    const uint32_t m = setupSize_;
    auto* in = static_cast<fftwf_complex*>(in_);
    auto* out = static_cast<fftwf_complex*>(out_);
    std::vector<float> re(m), im(m);
    for (size_t bi = 0; bi < abl->mBuffers.size() && bi < dst->mBuffers.size(); ++bi) {
        const AudioBuffer& b = abl->mBuffers[bi];
        const float* s = static_cast<const float*>(b.mData);
        float* d = static_cast<float*>(dst->mBuffers[bi].mData);
        const uint32_t ch = std::max<uint32_t>(b.mNumberChannels, 1);
        const uint32_t available = s ? b.mDataByteSize / (4 * ch) : 0;
        if (!s || !d) continue;
        for (uint32_t c = 0; c < b.mNumberChannels; ++c) {
            DSPSplitComplex x;
            forward(s + c, std::min(available, frames), ch, x);
            for (uint32_t i = 0; i < m; ++i) {
                const float e = static_cast<float>(i * amount);
                float r = 0, q = 0;
                // Positions outside the open range from 0 to M give zero. Bin 0 always maps to 0,
                // so the constant part of the signal is removed whatever the amount.
                if (e > 0 && e < m) {
                    // Interpolates linearly between the neighbouring bins: with amount 0.75, bin 5
                    // reads position 3.75, a quarter of bin 3 plus three quarters of bin 4. The
                    // upper neighbour can equal M, and then counts as zero.
                    const uint32_t lo = static_cast<uint32_t>(std::floor(e)), hi = static_cast<uint32_t>(std::ceil(e));
                    const float f = e - lo;
                    const float rh = hi < m ? x.realp[hi] : 0, qh = hi < m ? x.imagp[hi] : 0;
                    r = (1 - f) * x.realp[lo] + f * rh;
                    q = (1 - f) * x.imagp[lo] + f * qh;
                }
                // Halving undoes the doubling applied by forward. Overwriting in_ is fine here
                // because x holds its own copy of the spectrum.
                in[i][0] = r / 2;
                in[i][1] = q / 2;
            }
            fftwf_execute(static_cast<fftwf_plan>(inverse_));
            // FFTW's inverse is not normalised, hence the division by M. Samples beyond M are
            // copied unchanged: of 1000 frames, the first 512 are shifted and the other 488 pass
            // through.
            for (uint32_t j = 0; j < frames && j < available; ++j)
                d[size_t(j) * ch + c] = j < m ? out[j][0] / float(m) : s[size_t(j) * ch + c];
        }
    }
    return result;
}
