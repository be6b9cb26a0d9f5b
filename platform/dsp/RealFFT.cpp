/*
 * Computes a real FFT through FFTW, using buffers and a plan that each object owns. The
 * constructor allocates and plans, forward interleaves the split input, runs the plan and packs
 * the bins back over the same arrays. All objects share one lock for making and destroying plans;
 * running a plan doesn't take it.
 */
#include "platform/dsp/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace dsp {

namespace {
std::mutex& plannerLock() {  // FFTW's planner is not thread-safe
    static std::mutex m;
    return m;
}
}  // namespace

struct RealFFT::Plan {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

RealFFT::RealFFT(uint32_t log2n) : log2n_(std::clamp<uint32_t>(log2n, 2, 16)), plan_(std::make_unique<Plan>()) {
    const uint32_t n = length();
    std::lock_guard guard(plannerLock());
    plan_->in = fftwf_alloc_real(n);
    plan_->out = fftwf_alloc_complex(n / 2 + 1);
    plan_->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), plan_->in, plan_->out, FFTW_ESTIMATE);
}

RealFFT::~RealFFT() {
    std::lock_guard guard(plannerLock());
    if (plan_->plan) fftwf_destroy_plan(plan_->plan);
    fftwf_free(plan_->in);
    fftwf_free(plan_->out);
}

void RealFFT::forward(float* realp, float* imagp) {
    const uint32_t half = length() / 2;
    float* in = plan_->in;
    for (uint32_t k = 0; k < half; ++k) {
        in[2 * k] = realp[k];
        in[2 * k + 1] = imagp[k];
    }
    fftwf_execute(plan_->plan);
    const fftwf_complex* out = plan_->out;
    realp[0] = 2.0f * out[0][0];
    // Bins 0 and N / 2 of a real signal have no imaginary part, so both fit in slot 0. With N = 8,
    // out holds bins 0 to 4, and bin 4 goes to imagp[0].
    imagp[0] = 2.0f * out[half][0];
    for (uint32_t k = 1; k < half; ++k) {
        realp[k] = 2.0f * out[k][0];
        imagp[k] = 2.0f * out[k][1];
    }
}

}  // namespace dsp
