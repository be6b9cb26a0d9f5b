#pragma once
// A forward real FFT of length N = 2^log2n in packed split-complex form: the input holds the
// even time samples in realp and the odd ones in imagp (N / 2 each); the output holds bin k
// (1 ≤ k < N / 2) as (realp[k], imagp[k]), the DC term in realp[0] and the Nyquist term in
// imagp[0], every value doubled. One object per thread; the planner is serialised inside.

#include <cstdint>
#include <memory>

namespace dsp {

class RealFFT {
public:
    explicit RealFFT(uint32_t log2n);  // log2n clamped to 2 … 16
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    uint32_t log2n() const { return log2n_; }
    uint32_t length() const { return 1u << log2n_; }
    // In place on N / 2 entries of each array.
    void forward(float* realp, float* imagp);

private:
    uint32_t log2n_;
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

}  // namespace dsp
