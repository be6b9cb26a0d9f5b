// Chapter lists from stored attributes and remote peers: any property list, checked as the movie
// player's "chapters" attribute. Input: one byte of movie duration in seconds, then the list.
#include <cmath>
#include <cstdlib>

#include "app/players/holders/MovieChapters.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double duration = data[0] == 0xFF ? NAN : double(data[0]);
    auto value = plist::parse(Value::Data(data + 1, data + size), nullptr);
    if (!value) return 0;
    Value out = moviechapters::sanitizedChaptersValue(*value, duration);
    if (!out.isArray() || out.size() > media::kMaxChapterCount) std::abort();
    double last = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        const Value& c = out.at(i);
        double t = c["time"].toDouble(NAN);
        if (!c["title"].isString() || !std::isfinite(t) || t < last || t < 0 || (duration > 0 && t > duration))
            std::abort();
        last = t;
    }
    return 0;
}
