#include "app/plugins/looper/DataLooperTrackDrawing.h"

#include <algorithm>
#include <cmath>

namespace looperdrawing {
double span(const DataLooperTrackValues& values) {
    if (values.empty()) return 1.0;
    const double last = values.back().time;
    const double s = std::max(std::round(last), std::ceil(last));
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

double xForTime(double time, double span, const gfx::Rect& r) {
    if (!(span > 0) || !std::isfinite(span)) span = 1.0;
    const double x = r.x() + (time / span) * r.width();
    return std::isfinite(x) ? std::clamp(x, r.minX(), r.maxX()) : r.minX();
}

std::vector<float> curveVertices(const DataLooperTrackValues& values, double span, const gfx::Rect& r) {
    std::vector<float> out;
    const int columns = int(std::floor(std::max(0.0, r.width())));
    if (values.empty() || columns <= 0 || !(r.height() > 0)) return out;
    if (!(span > 0) || !std::isfinite(span)) span = 1.0;
    out.reserve(size_t(columns + 1) * 2);
    auto y = [&](double v) {
        const double n = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        return float(r.y() + n * r.height());
    };
    // One sample per pixel column, at the column's time.
    for (int c = 0; c <= columns; ++c) {
        const double t = span * double(c) / double(columns);
        out.push_back(float(r.x() + c));
        out.push_back(y(interpolatedValueForTime(values, t)));
    }
    return out;
}

std::vector<float> measureLineXs(double span, const gfx::Rect& r, bool fromRight) {
    std::vector<float> out;
    if (!(span > 0) || !std::isfinite(span) || span > r.width()) return out;
    out.reserve(size_t(span) + 1);
    for (int m = 1; m < span; ++m) {
        const double x = xForTime(m, span, r);
        out.push_back(float(fromRight ? r.x() + r.maxX() - x : x));
    }
    return out;
}
std::vector<std::pair<float, float>> beatShading(double span, int beatsPerMeasure, const gfx::Rect& r, bool fromRight) {
    std::vector<std::pair<float, float>> out;
    if (!(span > 0) || !std::isfinite(span) || beatsPerMeasure < 1 || r.width() / span < 150) return out;
    const double K = r.width() / (span * beatsPerMeasure);
    for (int i = 0; i < int(span); ++i)
        for (int j = 0; j < beatsPerMeasure; j += 2) {
            const double b = (i * beatsPerMeasure + j) * K;
            const double x = fromRight ? r.maxX() - b : r.x() + b;
            out.push_back({float(x), float(std::min(x + K, r.maxX()))});
        }
    return out;
}
}  // namespace looperdrawing
