/*
 * Converts doubles to integers by truncation, limiting them first because casting an out-of-range
 * double is undefined.
 */
#include "app/control/senders/SentValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sentvalue {

int64_t truncatedFinite32(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int64_t truncated64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    // As a double the 64-bit maximum rounds up to 2^63, which int64_t cannot hold, so equality
    // must be caught here too.
    if (v >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

int32_t truncated32(double v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(truncated64(v), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int clamped(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

}  // namespace sentvalue
