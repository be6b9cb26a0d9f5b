#include "platform/dsp/Vector.h"

#include <cmath>

namespace dsp {

float maxv(const float* a, ptrdiff_t stride, size_t n) {
    if (n == 0) return 0.0f;
    float m = a[0];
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
    double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<ptrdiff_t>(i);
        const double x = in[k * si];
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[k * so] = static_cast<float>(y);
    }
    s = {x1, x2, y1, y2};
}

}  // namespace dsp
