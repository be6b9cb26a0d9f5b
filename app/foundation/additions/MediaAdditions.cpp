/*
 * Converts media times to dictionaries and back field by field, with a range as two nested time
 * dictionaries, and answers two questions by scanning a list of tracks. The writers and readers
 * must agree on the key names.
 */
#include "app/foundation/additions/MediaAdditions.h"

#include <algorithm>

namespace values {

Value CMTimeAsDict(const media::CMTime& time) {
    return Value::dictionary({
        {"timeValue", Value(static_cast<int64_t>(time.value))},
        {"timeScale", Value(static_cast<int64_t>(time.timescale))},
        {"flags", Value(static_cast<int64_t>(time.flags))},
        {"epoch", Value(static_cast<int64_t>(time.epoch))},
    });
}

Value CMTimeRangeAsDict(const media::CMTimeRange& range) {
    return Value::dictionary({{"timeDict", CMTimeAsDict(range.start)}, {"durationDict", CMTimeAsDict(range.duration)}});
}

media::CMTime CMTimeValueFromDict(const Value& dict) {
    media::CMTime t;
    t.value = dict["timeValue"].toInt(0);
    // Keeps the low 32 bits of the stored number, so -1 survives the trip and 4294967896 reads as
    // 600.
    t.timescale = static_cast<int32_t>(static_cast<uint32_t>(dict["timeScale"].toInt(0)));
    // A dictionary without flags gives 0, and isValid() is then false.
    t.flags = static_cast<uint32_t>(dict["flags"].toInt(0));
    t.epoch = dict["epoch"].toInt(0);
    return t;
}

media::CMTimeRange CMTimeRangeValueFromDict(const Value& dict) {
    return media::CMTimeRange::make(CMTimeValueFromDict(dict["timeDict"]), CMTimeValueFromDict(dict["durationDict"]));
}

}  // namespace values

namespace assets {

double nominalFrameRate(const std::vector<media::AssetTrack>& tracks) {
    double best = 0;
    for (const media::AssetTrack& track : tracks) best = std::max(best, static_cast<double>(track.nominalFrameRate));
    return best;
}

bool containsH264VideoTrack(const std::vector<media::AssetTrack>& tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [](const media::AssetTrack& track) {
        // Both conditions must hold for the same track; an "avc1" subtype on a track of another
        // media type does not count.
        return track.mediaType == media::kMediaTypeVideo &&
               std::find(track.formatSubtypes.begin(), track.formatSubtypes.end(), "avc1") !=
                   track.formatSubtypes.end();
    });
}

}  // namespace assets
