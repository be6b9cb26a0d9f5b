/*
 * Turns looper points into text and into 16-byte records and back, and reads the curve between two
 * points. Reading the curve relies on the binary search in the header, so its list must be sorted
 * by time. decode restores that order when records arrive out of it; encode writes the list as it
 * stands.
 */
#include "app/plugins/looper/DataLooperTrackValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Log.h"

std::string DataLooperTrackValue::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<DatRecTrackVal %0.4f : %0.2f>", time, value);
    return buf;
}

int64_t indexOfValueLessThanOrEqualToTime(const DataLooperTrackValues& list, double t) {
    return indexOfValueLessThanOrEqualToTime(list, t, [](const DataLooperTrackValue& v) { return v.time; });
}

double interpolatedValueForTime(const DataLooperTrackValues& list, double t) {
    const int64_t a = indexOfValueLessThanOrEqualToTime(list, t);
    if (a == kLooperNotFound) return 0.0;
    const int64_t n = static_cast<int64_t>(list.size());
    // From the last point on its value holds, which also keeps list[a + 1] below in bounds.
    if (a >= n - 1) return list[n - 1].value;
    const DataLooperTrackValue& p = list[a];
    const DataLooperTrackValue& q = list[a + 1];
    // For points (0, 10) and (2, 20) at t = 0.5, g is 0.25 and the answer 12.5.
    const double g = p.time != q.time ? (t - p.time) / (q.time - p.time) : 0.0;
    return p.value + (q.value - p.value) * g;
}

namespace looperdata {
std::vector<uint8_t> encode(const DataLooperTrackValues& list) {
    std::vector<uint8_t> out(list.size() * kRecordBytes);
    uint8_t* at = out.data();
    for (const DataLooperTrackValue& v : list) {
        std::memcpy(at, &v.time, 8);
        std::memcpy(at + 8, &v.value, 8);
        at += kRecordBytes;
    }
    return out;
}

DataLooperTrackValues decode(const uint8_t* bytes, size_t size, const char* where) {
    DataLooperTrackValues out;
    if (!bytes) return out;
    const size_t n = size / kRecordBytes;
    out.reserve(n);
    size_t dropped = 0;
    bool sorted = true;
    for (size_t i = 0; i < n; ++i) {
        DataLooperTrackValue v;
        std::memcpy(&v.time, bytes + i * kRecordBytes, 8);
        std::memcpy(&v.value, bytes + i * kRecordBytes + 8, 8);
        // A NaN time would also break the ordering that the sort below depends on.
        if (!std::isfinite(v.time) || !std::isfinite(v.value) || v.time < 0) {
            ++dropped;
            continue;
        }
        // Compared with the last record kept, so a dropped one cannot mark the list as unsorted.
        if (!out.empty() && v.time < out.back().time) sorted = false;
        out.push_back(v);
    }
    if (!sorted)
        std::stable_sort(out.begin(), out.end(),
                         [](const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; });
    if (dropped || !sorted)
        KXLog("\t\terr: %s dropped %zu bad track values of %zu%s", where, dropped, n,
              sorted ? "" : ", sorted the rest");
    return out;
}
}  // namespace looperdata
