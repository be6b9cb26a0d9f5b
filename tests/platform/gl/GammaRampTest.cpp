// The arithmetic between a CRTC's 16-bit gamma ramp and the animation's 0..1 tables, and the
// request bytes that put a ramp back from the crash handler.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gl/CrtcGamma.h"

namespace {
// Red rises, green falls and blue climbs to half, so mixed-up channels show. For n = 3, red is 0,
// 32767, 65535, green 65535, 32768, 0 and blue 0, 16383, 32767. A single entry is 0 because n - 1
// would divide by zero.
gl::GammaRamp linearRamp(size_t n) {
    gl::GammaRamp r;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t v = uint16_t(n == 1 ? 0 : i * 65535 / (n - 1));
        r.red.push_back(v);
        r.green.push_back(uint16_t(65535 - v));
        r.blue.push_back(uint16_t(v / 2));
    }
    return r;
}
}  // namespace

TEST(GammaRampTest, RampsBecomeTablesOfAtMostTheCapacityAndComeBackAtTheirOwnSize) {
    struct Case {
        size_t size, capacity, tableEntries;
    };
    // The table has as many entries as the smaller of size and capacity: 1024 entries shrink to
    // 512, while 2 stay 2.
    for (const Case& k : {Case{256, 512, 256}, Case{1024, 512, 512}, Case{4096, 512, 512}, Case{2, 512, 2}}) {
        const gl::GammaRamp ramp = linearRamp(k.size);
        const gl::UnitTables unit = gl::gammaramp::toUnit(ramp, k.capacity);
        // This check is fatal because front() and back() below need a table that is not empty.
        ASSERT_EQ(unit.red.size(), k.tableEntries) << k.size;
        EXPECT_FLOAT_EQ(unit.red.front(), 0.0f);
        EXPECT_FLOAT_EQ(unit.red.back(), 1.0f);
        EXPECT_FLOAT_EQ(unit.green.front(), 1.0f);
        const gl::GammaRamp back = gl::gammaramp::fromUnit(unit, k.size);
        ASSERT_EQ(back.size(), k.size);
        for (size_t i = 0; i < k.size; ++i) {
            // A linear ramp survives sampling down and interpolating back up within a step.
            EXPECT_NEAR(back.red[i], ramp.red[i], 2) << k.size << " entry " << i;
            EXPECT_NEAR(back.green[i], ramp.green[i], 2) << k.size << " entry " << i;
            EXPECT_NEAR(back.blue[i], ramp.blue[i], 2) << k.size << " entry " << i;
        }
    }
    // Out-of-range table values are clamped, not wrapped.
    const gl::GammaRamp clamped = gl::gammaramp::fromUnit({{-0.5f, 1.5f}, {0, 1}, {0.5f, 0.5f}}, 3);
    // The middle of three entries lies halfway between the two table values: 0.5 * 65535 =
    // 32767.5, rounded up to 32768.
    EXPECT_EQ(clamped.red, (std::vector<uint16_t>{0, 32768, 65535}));
    EXPECT_EQ(clamped.blue, (std::vector<uint16_t>{32768, 32768, 32768}));
    EXPECT_EQ(gl::gammaramp::toUnit(gl::GammaRamp{}, 512).red.size(), 0u);
}

TEST(GammaRampTest, TheRestoreRequestCarriesTheRampInOneRequest) {
    struct Case {
        size_t size, bytes;
    };
    // A request is 12 bytes plus 6 per entry, rounded up to a multiple of 4: 3 entries give 30,
    // padded to 32, and 1 gives 18, padded to 20. 256 entries need no padding.
    for (const Case& k : {Case{256, 12 + 1536}, Case{3, 32}, Case{1, 20}}) {
        const gl::GammaRamp ramp = linearRamp(k.size);
        const std::vector<uint8_t> req = gl::gammaramp::setCrtcGammaRequest(140, 0x3b, ramp);
        ASSERT_EQ(req.size(), k.bytes) << k.size;
        uint16_t length = 0, count = 0;
        uint32_t crtc = 0;
        std::memcpy(&length, &req[2], 2);
        std::memcpy(&crtc, &req[4], 4);
        std::memcpy(&count, &req[8], 2);
        EXPECT_EQ(req[0], 140);
        EXPECT_EQ(req[1], 24);
        // The length field counts 4-byte units, so the 32-byte request carries 8.
        EXPECT_EQ(length * 4u, req.size());
        EXPECT_EQ(crtc, 0x3bu);
        EXPECT_EQ(count, k.size);
        uint16_t lastBlue = 0;
        // The last blue value fills the two bytes just before the padding: offset 28 for 3
        // entries, with bytes 30 and 31 left as zeros.
        std::memcpy(&lastBlue, &req[12 + 6 * k.size - 2], 2);
        EXPECT_EQ(lastBlue, ramp.blue.back());
        for (size_t pad = 12 + 6 * k.size; pad < req.size(); ++pad) EXPECT_EQ(req[pad], 0);
    }
    gl::GammaRamp uneven = linearRamp(4);
    uneven.blue.pop_back();
    EXPECT_TRUE(gl::gammaramp::setCrtcGammaRequest(140, 1, uneven).empty());
    // 50000 entries take 300012 bytes, or 75003 units, more than the 16-bit length field can hold
    // (65535).
    EXPECT_TRUE(gl::gammaramp::setCrtcGammaRequest(140, 1, linearRamp(50000)).empty()) << "too long for one request";
}
