#pragma once
// Vector operations on 32-bit float samples with strides, as plain loops. Counts are elements;
// a count of 0 answers 0 and touches nothing.

#include <cstddef>
#include <cstdint>

namespace dsp {

float maxv(const float* a, ptrdiff_t stride, size_t n);    // largest value (signed)
float maxmgv(const float* a, ptrdiff_t stride, size_t n);  // largest magnitude
float rmsqv(const float* a, ptrdiff_t stride, size_t n);   // root mean square
void vsmul(const float* a, ptrdiff_t sa, float scale, float* out, ptrdiff_t so, size_t n);
void vadd(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* out, ptrdiff_t so, size_t n);
// Magnitudes √(re² + im²) of n split-complex values.
void zvabs(const float* re, const float* im, float* out, size_t n);
// Sum of the first n entries (double accumulator).
double sumv(const float* a, ptrdiff_t stride, size_t n);

// Direct-form I second-order section, coefficients already divided by a0.
struct BiquadCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
struct BiquadState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
void biquad(const BiquadCoefficients& c, BiquadState& s, const float* in, ptrdiff_t si, float* out, ptrdiff_t so,
            size_t n);

// A bank of n sections (n ≤ 128) over the same input, each from rest: the largest |output| of
// each section into peaks (which the call raises, never lowers).
void biquadBankPeaks(const BiquadCoefficients* sections, int n, const float* in, ptrdiff_t stride, size_t frames,
                     double* peaks);

}  // namespace dsp
