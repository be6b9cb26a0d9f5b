#pragma once
// Media times: seconds in a double at the edges, integer ticks at timescale 600 inside.

#include <cmath>
#include <cstdint>

namespace media {

inline constexpr int32_t kTimescale = 600;

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = kTimescale;

    double seconds() const { return timescale > 0 ? double(value) / timescale : 0.0; }
    bool operator==(const MediaTime&) const = default;

    // Rounds to the nearest tick; NaN becomes 0 and infinities saturate.
    static MediaTime fromSeconds(double s) {
        if (std::isnan(s)) return {};
        double ticks = std::round(s * kTimescale);
        if (ticks >= 9.2e18) return {INT64_MAX};
        if (ticks <= -9.2e18) return {INT64_MIN};
        return {int64_t(ticks)};
    }
};

}  // namespace media
