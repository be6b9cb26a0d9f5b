// The movie player's chapter list and the time slider's marks that stand for it.
#include <algorithm>
#include <cmath>

#include "app/players/holders/MovieChapters.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"

Value MediaPlayerAVF::chapters() const {
    std::lock_guard lock(chaptersLock_);
    return chapters_;
}

void MediaPlayerAVF::setChapters(const Value& list) {
    if (deleted()) return;
    Value checked = moviechapters::sanitizedChaptersValue(list, duration());
    std::lock_guard lock(chaptersLock_);
    chapters_ = std::move(checked);
}

std::vector<double> MediaPlayerAVF::chapterMarks() const {
    std::vector<double> marks;
    std::lock_guard lock(chaptersLock_);
    for (size_t i = 0; i < chapters_.size(); ++i) marks.push_back(chapters_.at(i)["time"].toDouble());
    return marks;
}

Value MediaPlayerAVF::chapterClosestToTime(double seconds) const {
    std::lock_guard lock(chaptersLock_);
    for (size_t i = 0; i < chapters_.size(); ++i)
        if (chapters_.at(i)["time"].toDouble() == seconds) return chapters_.at(i);
    return Value();
}

void MediaPlayerAVF::chapterMarksChanged(const std::vector<double>& marks) {
    const double length = duration();
    if (deleted() || !(length > 0)) return;
    std::lock_guard lock(chaptersLock_);
    std::vector<Value> old;
    for (size_t i = 0; i < chapters_.size(); ++i) old.push_back(chapters_.at(i));
    // Chapters still at a mark stay; the others are orphans whose titles go to unmatched marks.
    std::vector<bool> kept(old.size(), false);
    std::vector<double> unmatched;
    for (double mark : marks) {
        if (!std::isfinite(mark)) continue;
        auto hit = std::find_if(old.begin(), old.end(), [&](const Value& c) { return c["time"].toDouble() == mark; });
        if (hit == old.end())
            unmatched.push_back(mark);
        else
            kept[size_t(hit - old.begin())] = true;
    }
    std::vector<Value> result, orphans;
    for (size_t i = 0; i < old.size(); ++i) (kept[i] ? result : orphans).push_back(old[i]);
    for (size_t j = 0; j < unmatched.size(); ++j) {
        const Value title = j < orphans.size() ? orphans[j]["title"] : Value(moviechapters::kNewChapterTitle);
        result.push_back(Value::dictionary({{"time", Value(unmatched[j])}, {"title", title}}));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Value& a, const Value& b) { return a["time"].toDouble() < b["time"].toDouble(); });
    Value list = Value::array();
    for (Value& c : result) list.push_back(std::move(c));
    chapters_ = moviechapters::sanitizedChaptersValue(list, length);
}

void MediaPlayerAVF::loadMovieAttributes(const Value& dict) {
    if (deleted() || !dict.isDictionary()) return;
    static const char* const kOrder[] = {
        "movControls", "inTime",          "outTime",      "movRange",      "start",        "timeControl",
        "pause",       "pauseControl",    "rate",         "rateControl",   "volume",       "mute",
        "audioOutput", "audioChannels",   "muteControl",  "volumeControl", "audioOutputControl",
        "audioChannelsControl",           "loop",         "loopControl",   "qp",           "qpControl",
        "qpClock",     "qpClockControl",  "chapters"};
    const auto listed = [](const std::string& key) {
        return std::any_of(std::begin(kOrder), std::end(kOrder), [&](const char* k) { return key == k; });
    };
    for (const char* key : kOrder)
        if (dict.has(key) && !dict[key].isNull()) setValueForAttributeKey(dict[key], key);
    for (const auto& [key, value] : dict.asDictionary())
        if (!listed(key) && !value.isNull()) setValueForAttributeKey(value, key);
}
