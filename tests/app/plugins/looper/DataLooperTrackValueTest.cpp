// The points of a looper track: the time search, the lookup and the saved 16-byte records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/plugins/looper/DataLooperTrackValue.h"
#include "platform/foundation/Log.h"

namespace {
// Each value is ten times its time, so two points with equal times are wholly equal, and only
// their index tells them apart in the search cases.
DataLooperTrackValues at(std::initializer_list<double> times) {
    DataLooperTrackValues out;
    for (double t : times) out.push_back({t, t * 10});
    return out;
}

// Packs the pairs without calling encode: time in bytes 0 to 7 of each record, value in bytes 8 to
// 15, both in the machine's own byte order. NaN, infinite and unsorted points therefore reach
// decode exactly as written.
std::vector<uint8_t> records(std::initializer_list<std::pair<double, double>> points) {
    std::vector<uint8_t> out;
    for (auto [t, v] : points) {
        uint8_t r[16];
        std::memcpy(r, &t, 8);
        std::memcpy(r + 8, &v, 8);
        out.insert(out.end(), r, r + 16);
    }
    return out;
}
}  // namespace

TEST(DataLooperTrackValueTest, SearchFindsTheLastPointAtOrBeforeATime) {
    const int64_t none = kLooperNotFound;
    struct Case {
        DataLooperTrackValues list;
        double t;
        int64_t want;
    } cases[] = {
        {{}, 0, none},
        {at({0, 1, 2}), -1, none},
        {at({0, 1, 2}), 0, 0},
        {at({0, 1, 2}), 1.5, 1},
        {at({0, 1, 2}), 2, 2},
        {at({0, 1, 2}), 5, 2},
        {at({1}), 0.5, none},
        {at({1}), 1, 0},
        {at({0, 0.5, 1.0, 1.2}), 1.0, 2},
        {at({0, 0, 0, 5, 10}), 7, 3},
        {at({0, 10, 10}), 5, 0},
        {at({0, 5, 5, 10}), 5, 2},
        // The end of a leading run of equal times, not its start.
        {at({0, 0, 0, 5}), 0, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(indexOfValueLessThanOrEqualToTime(c.list, c.t), c.want) << "t = " << c.t;
}

TEST(DataLooperTrackValueTest, LookupInterpolatesAndHoldsTheEnds) {
    const DataLooperTrackValues ramp = {{0, 0}, {1, 1}, {2, 0}};
    // Two points share time 1, so the lookup has to pick a side. Up to time 1 it heads for the
    // first twin: at 0.5 it is halfway from 3 to 5, which is 4. From time 1 on it starts at the
    // last twin: 9 at 1.0, and halfway from 9 to 1, which is 5, at 1.5.
    const DataLooperTrackValues twin = {{0, 3}, {1, 5}, {1, 9}, {2, 1}};
    struct Case {
        const DataLooperTrackValues* list;
        double t, want;
    } cases[] = {
        {&ramp, -1, 0.0},  {&ramp, 1.5, 0.5}, {&ramp, 0.25, 0.25}, {&ramp, 7, 0.0},
        {&twin, 0.5, 4.0}, {&twin, 1.0, 9.0}, {&twin, 1.5, 5.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(interpolatedValueForTime(*c.list, c.t), c.want) << "t = " << c.t;
    EXPECT_EQ(interpolatedValueForTime({}, 1), 0.0);
}

TEST(DataLooperTrackValueTest, RecordsRoundTripBitForBitAndIgnoreTrailingBytes) {
    const DataLooperTrackValues list = {{0, 0.1}, {0.5, -2.25}, {1.0 / 3.0, 1e-300}};
    // Encoded as 0, 1/3, 0.5, which is rising time, because decode sorts what is out of order and
    // the round trip could not be compared otherwise.
    std::vector<uint8_t> bytes = looperdata::encode({list[0], list[2], list[1]});
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(looperdata::decode(bytes, "test"), (DataLooperTrackValues{list[0], list[2], list[1]}));
    // Forty bytes are two records of 16 and 8 left over; fifteen do not fill even one record.
    std::vector<uint8_t> forty(bytes.begin(), bytes.begin() + 40);
    EXPECT_EQ(looperdata::decode(forty, "test").size(), 2u);
    std::vector<uint8_t> fifteen(bytes.begin(), bytes.begin() + 15);
    EXPECT_TRUE(looperdata::decode(fifteen, "test").empty());
    EXPECT_EQ(DataLooperTrackValue({1.5, 0.25}).description(), "<DatRecTrackVal 1.5000 : 0.25>");
}

TEST(DataLooperTrackValueTest, BadRecordsAreDroppedAndTheRestSortedStably) {
    // Dropped are the NaN time, the time -3, the infinite time and the NaN value, 4 of 9. A time
    // as large as 1e12 stays. The two points at time 1 must keep their order, value 1 before value
    // 2.
    const std::vector<uint8_t> bytes =
        records({{NAN, 1}, {2, 7}, {-3, 0}, {1e12, 0}, {1, 1}, {INFINITY, 0}, {1, 2}, {0.5, NAN}, {0, 4}});
    logging::Capture log;
    const DataLooperTrackValues got = looperdata::decode(bytes, "-[Test load]");
    EXPECT_EQ(got, (DataLooperTrackValues{{0, 4}, {1, 1}, {1, 2}, {2, 7}, {1e12, 0}}));
    EXPECT_EQ(log.count("-[Test load] dropped 4 bad track values of 9, sorted the rest"), 1u);
    for (const auto& v : got) EXPECT_TRUE(std::isfinite(v.time) && std::isfinite(v.value));
}
