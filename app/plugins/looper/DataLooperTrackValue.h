#pragma once
// One recorded point of a looper track: a time in measures of the looper's clock (0 is the
// start of the loop) and the value published there; and the searches over lists sorted by
// time. A track's points are saved as records of 16 bytes, two host-order doubles (time, then
// value), with no header.
//
// The searches neither lock nor copy: the caller holds whatever guards the list.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct DataLooperTrackValue {
    double time = 0;
    double value = 0;
    bool operator==(const DataLooperTrackValue&) const = default;
    // "<DatRecTrackVal %0.4f : %0.2f>"
    std::string description() const;
};

using DataLooperTrackValues = std::vector<DataLooperTrackValue>;

// Answered by the search when no element lies at or before the time.
inline constexpr int64_t kLooperNotFound = std::numeric_limits<int64_t>::max();

// The index of the last element whose time is at or before t, also at the end of a run of
// equal times; kLooperNotFound when the list is empty or starts after t. O(log n). Works on
// any list sorted by a time read through timeOf.
template <class List, class TimeOf>
int64_t indexOfValueLessThanOrEqualToTime(const List& list, double t, TimeOf timeOf) {
    const int64_t n = static_cast<int64_t>(list.size());
    if (n == 0) return kLooperNotFound;
    if (t >= timeOf(list[n - 1])) return n - 1;
    if (!(timeOf(list[0]) <= t)) return kLooperNotFound;
    // time(lo) <= t < time(hi)
    int64_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (timeOf(list[mid]) <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int64_t indexOfValueLessThanOrEqualToTime(const DataLooperTrackValues& list, double t);

// The value of a sorted list at t: 0 before the first point, the last value after the last
// one, linear in between; the first value of two points at the same time.
double interpolatedValueForTime(const DataLooperTrackValues& list, double t);

namespace looperdata {
constexpr size_t kRecordBytes = 16;

// The saved form of a list: N records of 16 bytes.
std::vector<uint8_t> encode(const DataLooperTrackValues& list);

// Reads floor(size / 16) records. Records with a time or value that is not finite, or a
// negative time, are dropped; the rest are sorted by time, keeping the order of equal times.
// `where` names the reader in the one log line that reports dropped or unsorted records.
DataLooperTrackValues decode(const uint8_t* bytes, size_t size, const char* where);
inline DataLooperTrackValues decode(const std::vector<uint8_t>& bytes, const char* where) {
    return decode(bytes.data(), bytes.size(), where);
}
}  // namespace looperdata
