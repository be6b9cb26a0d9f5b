#pragma once
// A movie player's chapter list: {"time": seconds, "title": string} dictionaries, checked against
// the movie (finite times within it, string titles, capped, sorted), and the time slider's marks
// that stand for them. Any thread.

#include <mutex>
#include <vector>

#include "platform/foundation/Value.h"

class MovieChapterList {
public:
    Value list() const;
    // Checked against a movie of that length.
    void setList(const Value& list, double duration);
    void clear();
    // One mark per chapter, at its time.
    std::vector<double> marks() const;
    // The user moved, added or deleted marks of a movie of that length: a moved mark keeps its
    // chapter's title (matched by position among the marks that lost their chapter), a new one is
    // titled "New Chapter".
    void marksChanged(const std::vector<double>& marks, double length);
    // The chapter at exactly that time, or null.
    Value chapterAtTime(double seconds) const;

private:
    mutable std::mutex lock_;
    Value chapters_ = Value::array();
};
