#pragma once
// Media times and ranges as property-list dictionaries, and the frame-rate and codec
// questions asked of a movie's tracks.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace media {
// A rational media time: value / timescale seconds.
struct CMTime {
    enum Flags : uint32_t {
        kValid = 1,
        kHasBeenRounded = 2,
        kPositiveInfinity = 4,
        kNegativeInfinity = 8,
        kIndefinite = 16,
        kImpliedValueFlagsMask = kPositiveInfinity | kNegativeInfinity | kIndefinite,
    };
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static CMTime make(int64_t value, int32_t timescale) { return CMTime{value, timescale, kValid, 0}; }
    bool isValid() const { return flags & kValid; }
    bool operator==(const CMTime&) const = default;
};

struct CMTimeRange {
    CMTime start;
    CMTime duration;
    static CMTimeRange make(const CMTime& start, const CMTime& duration) { return CMTimeRange{start, duration}; }
    bool operator==(const CMTimeRange&) const = default;
};

// What is asked of one track of a movie: its media type ("vide", "soun", ...), nominal frame
// rate and the media subtypes of its format descriptions ("avc1", "apcn", ...).
struct AssetTrack {
    std::string mediaType;
    float nominalFrameRate = 0;
    std::vector<std::string> formatSubtypes;
};
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
}  // namespace media

namespace values {
// {"timeValue", "timeScale", "flags", "epoch"}; all four keys always.
Value CMTimeAsDict(const media::CMTime& time);
// {"timeDict", "durationDict"}.
Value CMTimeRangeAsDict(const media::CMTimeRange& range);
// Missing keys (or a value that is not a dictionary) read as 0.
media::CMTime CMTimeValueFromDict(const Value& dict);
media::CMTimeRange CMTimeRangeValueFromDict(const Value& dict);
}  // namespace values

namespace assets {
// The highest nominal frame rate of any track; 0 without tracks.
double nominalFrameRate(const std::vector<media::AssetTrack>& tracks);
// Whether a video track has an H.264 ("avc1") format description.
bool containsH264VideoTrack(const std::vector<media::AssetTrack>& tracks);
}  // namespace assets
