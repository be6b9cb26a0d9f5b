/*
 * Converts chapters between media::Chapter structs and Value arrays; the checking path unpacks
 * entries into structs, passes them to media::sanitizeChapters and repacks them through
 * chaptersValue, so both functions return the same form.
 */
#include "app/players/holders/MovieChapters.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"

namespace moviechapters {

Value chaptersValue(const std::vector<media::Chapter>& chapters) {
    Value out = Value::array();
    for (const media::Chapter& c : chapters)
        out.push_back(Value::dictionary(
            {{"title", Value(c.title.empty() ? std::string(kNewChapterTitle) : c.title)}, {"time", Value(c.time)}}));
    return out;
}

Value sanitizedChaptersValue(const Value& list, double duration) {
    std::vector<media::Chapter> kept;
    if (!list.isArray()) {
        // Null counts as having no chapters and gives the empty array without a log line.
        if (!list.isNull()) KXLog("\t\terr: chapters are not a list (%s), ignored", Value::typeName(list.type()));
        return Value::array();
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& entry = list.at(i);
        const Value& time = entry["time"];
        const Value& title = entry["title"];
        const bool numeric = time.isInteger() || time.isReal();
        const double t = numeric ? time.toDouble() : NAN;
        // Both ends are inclusive: with duration 10, time 10 stays and 10.5 is skipped; with
        // duration 0, 10.5 stays.
        if (!entry.isDictionary() || !numeric || !std::isfinite(t) || t < 0 || (duration > 0 && t > duration) ||
            !(title.isString() || title.isNull())) {
            KXLog("\t\terr: chapter %zu is not a {title, time} within the movie, skipped", i);
            continue;
        }
        kept.push_back({t, title.isString() ? title.asString() : std::string(kNewChapterTitle)});
        if (kept.size() > 4 * media::kMaxChapterCount) break;  // enough to sort and cut
    }
    // An empty string title passes the loop unchanged; chaptersValue replaces it here.
    return chaptersValue(media::sanitizeChapters(std::move(kept), duration));
}

}  // namespace moviechapters
