/*
 * Checks how a pixel grid becomes DMX channel values, without a plug-in or a manager. The first
 * test covers only the order in which pixels are read; the next two pass a synthetic grid through
 * writeFrame into ports prefilled with 9, so that a channel still holding 9 counts as not written.
 * Expected values are taken from the grid's own bytes, which ties a channel to one pixel and one
 * component. The last test covers the limits of the setters and then writes a frame with the
 * extreme settings they leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/devices/VideoToDMXMapping.h"

namespace {
using videotodmx::Settings;

// A W x H grid whose pixel (x, y) is R = x + 10y, G = 100 + R, B = 200 - R, A = 250.
std::vector<uint8_t> grid(int w, int h) {
    // Bytes wrap modulo 256 on larger grids, and G and B derive from the wrapped R. The tests
    // therefore compare with the buffer and not with the formula.
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[size_t((x + y * w) * 4)];
            p[0] = uint8_t(x + 10 * y), p[1] = uint8_t(100 + p[0]), p[2] = uint8_t(200 - p[0]), p[3] = 250;
        }
    return px;
}

// The temporary vector lives until the end of the writeChannels statement, so its pointer is valid
// for the whole call.
std::vector<Ref<J5DMXPort>> ports(int count, uint8_t fill) {
    std::vector<Ref<J5DMXPort>> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(J5DMXPort::make(J5DMXPort::Sending));
        out.back()->writeChannels(1, std::vector<uint8_t>(512, fill).data(), 512);
    }
    return out;
}
}  // namespace

// Corner 1 starts at the largest x, corner 2 at the largest y, corner 3 at both. Direction 0 runs
// along x first, 1 along y. Wrap 1 turns back at the end of a line, so 3 x 2 goes from (2, 0) to
// (2, 1); wrap 0 restarts at the side it began on.
TEST(VideoToDMXMappingTest, ReadOrders) {
    struct Case {
        int w, h, corner, direction, wrap;
        std::vector<std::pair<int, int>> order;
    } cases[] = {
        {3, 2, 0, 0, 1, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {2, 2, 3, 1, 1, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        {3, 2, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {3, 2, 1, 0, 0, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {2, 3, 2, 1, 0, {{0, 2}, {0, 1}, {0, 0}, {1, 2}, {1, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.readStartCorner = c.corner, s.readDirection = c.direction, s.readWrapMode = c.wrap;
        for (size_t p = 0; p < c.order.size(); ++p)
            EXPECT_EQ(videotodmx::pixelPosition(int(p), c.w, c.h, s), c.order[p])
                << c.w << "x" << c.h << " corner " << c.corner << " pixel " << p;
    }
}

TEST(VideoToDMXMappingTest, ChannelsOfOneFrame) {
    const auto px = grid(32, 16);
    const auto pixel = [&](int n, int k) { return px[size_t(n * 4 + k)]; };  // rows, corner 0
    struct Check {
        int port, channel, value;  // 1-based channel; -1: the pixel channel's expected value computed below
    };
    // Channels per pixel are 1 for mode 0, 3 for mode 1 and 4 for mode 3, plus the padding. With
    // mode 1 and padding 1, pixel 47 begins at 47 * 4 + 1 = 189 and its blue is at 191. 171 RGB
    // pixels need 513 channels, one too many, so pixel 171 starts at channel 2 of the next port.
    struct Case {
        const char* name;
        int64_t colorMode;
        int padding, perUniverse, start;
        bool blackout;
        std::vector<Check> checks;
    } cases[] = {
        {"defaults",
         1,
         0,
         48,
         1,
         false,
         {{0, 1, pixel(0, 0)}, {0, 3, pixel(0, 2)}, {0, 144, pixel(47, 2)}, {0, 145, 9}, {1, 1, pixel(48, 0)}}},
        {"grey",
         0,
         0,
         48,
         1,
         false,
         {{0, 1, (pixel(0, 0) + pixel(0, 1) + pixel(0, 2)) / 3},
          {0, 2, (pixel(1, 0) + pixel(1, 1) + pixel(1, 2)) / 3},
          {0, 49, 9}}},
        {"CMYK writes four", 3, 0, 48, 1, false, {{0, 4, pixel(0, 3)}, {0, 5, pixel(1, 0)}}},
        {"padding keeps the port's bytes",
         1,
         1,
         48,
         1,
         false,
         {{0, 4, 9}, {0, 5, pixel(1, 0)}, {0, 191, pixel(47, 2)}, {0, 192, 9}}},
        {"171 RGB pixels: the blue goes on",
         1,
         0,
         171,
         1,
         false,
         {{0, 511, pixel(170, 0)}, {0, 512, pixel(170, 1)}, {1, 1, pixel(170, 2)}, {1, 2, pixel(171, 0)}}},
        {"128 CMYK pixels fill a universe", 3, 0, 128, 1, false, {{0, 512, pixel(127, 3)}, {1, 1, pixel(128, 0)}}},
        {"start channel in every universe",
         1,
         0,
         10,
         100,
         false,
         {{0, 99, 9}, {0, 100, pixel(0, 0)}, {0, 129, pixel(9, 2)}, {0, 130, 9}, {1, 100, pixel(10, 0)}}},
        {"blackout", 1, 1, 48, 1, true, {{0, 1, 0}, {0, 3, 0}, {0, 4, 9}}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.colorMode = c.colorMode, s.pixelPadding = c.padding, s.pixelsPerUniverse = c.perUniverse,
        s.startChannel = c.start;
        // New ports for each case, so that values from an earlier one can't satisfy or spoil the
        // checks for 9.
        auto out = ports(2, 9);
        videotodmx::writeFrame(px.data(), 32, 16, s, c.blackout, out);
        for (const Check& k : c.checks)
            EXPECT_EQ(int(out[size_t(k.port)]->channels()[size_t(k.channel - 1)]), k.value)
                << c.name << ": port " << k.port << " channel " << k.channel;
    }
}

TEST(VideoToDMXMappingTest, MorePixelsThanPortsAndEmptyGridsWriteNoFurther) {
    const auto px = grid(64, 64);
    Settings s;
    // 170 * 3 = 510 channels a port, so the last pixel that fits, 339, ends at index 509 of the
    // second port.
    s.pixelsPerUniverse = 170;
    auto out = ports(2, 9);
    videotodmx::writeFrame(px.data(), 64, 64, s, false, out);  // 4096 pixels, 340 fit
    EXPECT_EQ(out[1]->channels()[509], px[size_t(339 * 4 + 2)]);
    EXPECT_EQ(out[1]->channels()[510], 9);
    auto untouched = ports(1, 9);
    // A width of 0 gives no pixels, and the port keeps its fill.
    videotodmx::writeFrame(px.data(), 0, 6, s, false, untouched);
    EXPECT_EQ(untouched[0]->channels()[0], 9);
}

TEST(VideoToDMXMappingTest, SettingsAreBounded) {
    Settings s;
    // An unknown colour mode is refused and the old one stays, while the out-of-range numbers
    // below are moved to the nearest limit; both return false.
    EXPECT_FALSE(videotodmx::setColorMode(s, -1));
    EXPECT_EQ(s.colorMode, 1);
    EXPECT_FALSE(videotodmx::setStartChannel(s, 600));
    EXPECT_EQ(s.startChannel, 512);
    EXPECT_FALSE(videotodmx::setStartChannel(s, 0));
    EXPECT_EQ(s.startChannel, 1);
    EXPECT_FALSE(videotodmx::setPixelsPerUniverse(s, 0));
    EXPECT_EQ(s.pixelsPerUniverse, 1);
    EXPECT_FALSE(videotodmx::setPixelPadding(s, -3));
    EXPECT_EQ(s.pixelPadding, 0);
    EXPECT_FALSE(videotodmx::setReadStartCorner(s, 7));
    EXPECT_EQ(s.readStartCorner, 3);
    EXPECT_EQ(videotodmx::boundedGridSide(-4), 1);
    // NaN compares false with everything, so a plain min/max clamp could let it through; it has to
    // end at 1.
    EXPECT_EQ(videotodmx::boundedGridSide(NAN), 1);
    EXPECT_EQ(videotodmx::boundedGridSide(2e9), 512);
    // Start 512 with padding: one channel a universe, never past 512.
    ASSERT_TRUE(videotodmx::setStartChannel(s, 512));
    ASSERT_TRUE(videotodmx::setPixelPadding(s, 3));
    // Back from corner 3, which would read pixel (1, 0) first and break the comparison with px[0].
    ASSERT_TRUE(videotodmx::setReadStartCorner(s, 0));
    auto out = ports(3, 9);
    const auto px = grid(2, 1);
    videotodmx::writeFrame(px.data(), 2, 1, s, false, out);
    EXPECT_EQ(out[0]->channels()[511], px[0]);
    // Only channel 512 is usable in each universe, so pixel 0's red lands in the first port and
    // its green in the second.
    EXPECT_EQ(out[1]->channels()[511], px[1]);
}
