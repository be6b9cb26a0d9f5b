/*
 * Keeps a movie's chapters behind one mutex and converts between chapter dictionaries and bare
 * mark times. A list set from outside and one rebuilt from edited marks both pass through
 * sanitizedChaptersValue before they are stored. The slider gets its times from marks(), and after
 * an edit marksChanged takes the new times back and works out which titles belong to them.
 */
#include "app/players/sources/movie/MovieChapterList.h"

#include <algorithm>
#include <cmath>

#include "app/players/holders/MovieChapters.h"

Value MovieChapterList::list() const {
    std::lock_guard lock(lock_);
    return chapters_;
}

void MovieChapterList::setList(const Value& list, double duration) {
    // Checked before the lock is taken, so readers wait only for the move.
    Value checked = moviechapters::sanitizedChaptersValue(list, duration);
    std::lock_guard lock(lock_);
    chapters_ = std::move(checked);
}

void MovieChapterList::clear() {
    std::lock_guard lock(lock_);
    chapters_ = Value::array();
}

std::vector<double> MovieChapterList::marks() const {
    std::vector<double> marks;
    std::lock_guard lock(lock_);
    for (size_t i = 0; i < chapters_.size(); ++i) marks.push_back(chapters_.at(i)["time"].toDouble());
    return marks;
}

// The times are compared exactly, so the caller should pass a time as marks() gave it; a rounded
// one finds nothing.
Value MovieChapterList::chapterAtTime(double seconds) const {
    std::lock_guard lock(lock_);
    for (size_t i = 0; i < chapters_.size(); ++i)
        if (chapters_.at(i)["time"].toDouble() == seconds) return chapters_.at(i);
    return Value();
}

// With chapters A at 10, B at 20 and C at 30, marks 10, 25, 30 keep A and C and give B's title to
// 25. Marks 10, 30 drop B, and an added mark at 40 with none missing gets the new chapter title.
void MovieChapterList::marksChanged(const std::vector<double>& marks, double length) {
    std::lock_guard lock(lock_);
    std::vector<Value> old;
    for (size_t i = 0; i < chapters_.size(); ++i) old.push_back(chapters_.at(i));
    // Chapters still at a mark stay; the others are orphans whose titles go to unmatched marks.
    std::vector<bool> kept(old.size(), false);
    std::vector<double> unmatched;
    for (double mark : marks) {
        if (!std::isfinite(mark)) continue;
        // A mark repeated at an existing chapter's time hits the same chapter again, so it adds no
        // second one.
        auto hit = std::find_if(old.begin(), old.end(), [&](const Value& c) { return c["time"].toDouble() == mark; });
        if (hit == old.end())
            unmatched.push_back(mark);
        else
            kept[size_t(hit - old.begin())] = true;
    }
    std::vector<Value> result, orphans;
    for (size_t i = 0; i < old.size(); ++i) (kept[i] ? result : orphans).push_back(old[i]);
    for (size_t j = 0; j < unmatched.size(); ++j) {
        // The first orphan pairs with the first unmatched mark and so on; orphans left over lose
        // their titles.
        const Value title = j < orphans.size() ? orphans[j]["title"] : Value(moviechapters::kNewChapterTitle);
        result.push_back(Value::dictionary({{"time", Value(unmatched[j])}, {"title", title}}));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Value& a, const Value& b) { return a["time"].toDouble() < b["time"].toDouble(); });
    Value list = Value::array();
    for (Value& c : result) list.push_back(std::move(c));
    // The lock is held from reading the old list to this store, so a setList from another thread
    // cannot be overwritten by a result built on older chapters.
    chapters_ = moviechapters::sanitizedChaptersValue(list, length);
}
