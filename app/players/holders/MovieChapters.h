#pragma once
// A movie's chapters as the "chapters" attribute carries them: an array of
// {"title": string, "time": seconds} dictionaries. Lists read from movies and from stored or
// received attributes pass through the same check before anything uses them.

#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/MediaAsset.h"

namespace moviechapters {

inline constexpr const char* kNewChapterTitle = "New Chapter";

// The attribute value for a movie's own chapter markers (untitled ones become "New Chapter").
Value chaptersValue(const std::vector<media::Chapter>& chapters);

// Keeps the entries that are dictionaries with a finite numeric "time" in [0, duration] (no
// upper bound while duration is not above 0) and a string "title" (a missing title becomes
// "New Chapter"); each other entry is skipped with a log line. Sorted by time (stable), at most
// media::kMaxChapterCount entries. A non-array gives an empty array.
Value sanitizedChaptersValue(const Value& list, double duration);

}  // namespace moviechapters
