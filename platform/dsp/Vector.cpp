/*
 * Plain loops for peaks, sums, scaling and second-order filtering of strided samples. Most
 * functions keep nothing between calls; biquad carries its history in the caller's BiquadState,
 * and biquadBankPeaks accumulates into the caller's peaks.
 */
#include "platform/dsp/Vector.h"

#include <cmath>

namespace dsp {

float maxv(const float* a, ptrdiff_t stride, size_t n) {
    if (n == 0) return 0.0f;
    // Starting from the first element rather than 0 keeps an all-negative input right: -3, -1
    // gives -1.
    float m = a[0];
    // The index is made signed before the multiplication so that a negative stride walks backwards
    // from a. std::fmax passes over a NaN when the other operand is a number.
    for (size_t i = 1; i < n; ++i) m = std::fmax(m, a[static_cast<ptrdiff_t>(i) * stride]);
    return m;
}

float maxmgv(const float* a, ptrdiff_t stride, size_t n) {
    float m = 0.0f;
    for (size_t i = 0; i < n; ++i) m = std::fmax(m, std::fabs(a[static_cast<ptrdiff_t>(i) * stride]));
    return m;
}

double sumv(const float* a, ptrdiff_t stride, size_t n) {
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += a[static_cast<ptrdiff_t>(i) * stride];
    return s;
}

float rmsqv(const float* a, ptrdiff_t stride, size_t n) {
    if (n == 0) return 0.0f;
    double s = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = a[static_cast<ptrdiff_t>(i) * stride];
        s += v * v;
    }
    // Squares are summed in double, so long inputs lose little precision: 3 and 4 give sqrt(25 /
    // 2), about 3.54.
    return static_cast<float>(std::sqrt(s / static_cast<double>(n)));
}

void vsmul(const float* a, ptrdiff_t sa, float scale, float* out, ptrdiff_t so, size_t n) {
    for (size_t i = 0; i < n; ++i) out[static_cast<ptrdiff_t>(i) * so] = a[static_cast<ptrdiff_t>(i) * sa] * scale;
}

void vadd(const float* a, ptrdiff_t sa, const float* b, ptrdiff_t sb, float* out, ptrdiff_t so, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<ptrdiff_t>(i);
        out[k * so] = a[k * sa] + b[k * sb];
    }
}

void zvabs(const float* re, const float* im, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void biquad(const BiquadCoefficients& c, BiquadState& s, const float* in, ptrdiff_t si, float* out, ptrdiff_t so,
            size_t n) {
    // The history is loaded once and stored back after the loop, so a signal filtered in
    // consecutive blocks with the same state matches one long call. It holds the double outputs,
    // not the values rounded to float. Since x is read before out is written, in and out may be
    // the same array with the same stride.
    double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<ptrdiff_t>(i);
        const double x = in[k * si];
        // The feedback of the previous output comes last: one multiply and one subtraction
        // between two outputs.
        const double y = (c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2) - c.a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[k * so] = static_cast<float>(y);
    }
    s = {x1, x2, y1, y2};
}

void biquadBankPeaks(const BiquadCoefficients* sections, int n, const float* in, ptrdiff_t stride, size_t frames,
                     double* peaks) {
    constexpr int kMax = 128;
    // Keeps n within the fixed stack arrays; peaks of sections past 128 are left untouched.
    n = n < 0 ? 0 : (n > kMax ? kMax : n);
    // Structure of arrays in single precision: the sections share the input history, and the
    // loop over them has no dependency from one to the next, so it vectorises four wide.
    alignas(16) float b0[kMax], b1[kMax], b2[kMax], a1[kMax], a2[kMax], y1[kMax] = {}, y2[kMax] = {}, top[kMax] = {};
    for (int i = 0; i < n; ++i) {
        b0[i] = float(sections[i].b0), b1[i] = float(sections[i].b1), b2[i] = float(sections[i].b2);
        a1[i] = float(sections[i].a1), a2[i] = float(sections[i].a2);
    }
    float x1 = 0, x2 = 0;
    for (size_t f = 0; f < frames; ++f) {
        const float x = in[static_cast<ptrdiff_t>(f) * stride];
        for (int i = 0; i < n; ++i) {
            const float y = b0[i] * x + b1[i] * x1 + b2[i] * x2 - a1[i] * y1[i] - a2[i] * y2[i];
            // y2 must take the old y1 before y1 is overwritten.
            y2[i] = y1[i];
            y1[i] = y;
            const float m = y < 0 ? -y : y;
            top[i] = m > top[i] ? m : top[i];
        }
        // The input history moves on after the inner loop, because every section needs the same x1
        // and x2 for this sample.
        x2 = x1;
        x1 = x;
    }
    // Merges with what the caller passed in: a peak of 0.5 stays when this run reached 0.3, so
    // peaks must be initialised before the first call.
    for (int i = 0; i < n; ++i) peaks[i] = top[i] > peaks[i] ? top[i] : peaks[i];
}

}  // namespace dsp
