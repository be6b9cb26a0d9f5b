/*
 * Checks the slider's geometry: the choice between bar and dial, the conversion of a normalised
 * value to a position and back, and the rectangles and outlines that layoutSlider returns.
 * Rectangles and values go in and plain results come out, with no control or window involved, so
 * the expected numbers can be worked out by hand. The conversions are tested first, then whole
 * layouts for the dial and the bar. The last two tests cover degenerate input and the reuse of
 * outlines from a previous layout, where a layout made without one serves as the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/uiobjects/slider/SliderControlLayout.h"

namespace {
using namespace sliderlayout;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One NaN or infinity among the four numbers fails the rectangle, so a bad width that has leaked
// into a position is caught too.
bool finiteRect(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

TEST(SliderControlLayout, ModeFollowsTheAspectRatio) {
    struct Case {
        double w, h;
        bool rotary;
    } cases[] = {{100, 80, false}, {100, 81, true},  {60, 80, false}, {61, 80, true},
                 {80, 80, true},   {200, 20, false}, {20, 0, false},  {kNaN, 20, false}};
    for (const auto& c : cases) EXPECT_EQ(wantsRotary({c.w, c.h}), c.rotary) << c.w << " x " << c.h;
}

TEST(SliderControlLayout, DialMapsThreeHundredDegreesClockwise) {
    // The angle is 240 - 300 * value, so 0.5 gives 240 - 150 = 90, straight up.
    EXPECT_NEAR(degreesForNormVal(0), 240, 1e-6);
    EXPECT_NEAR(degreesForNormVal(1), -60, 1e-6);
    EXPECT_NEAR(degreesForNormVal(0.5), 90, 1e-6);

    const gfx::Rect B(10, 20, 100, 100);
    // The centre is (60, 70) and the outer radius 50. With y growing upwards, the top is at 70 +
    // 50 = 120; the inner point lies at a quarter of the radius, 12.5.
    const gfx::Point top = rotaryPointForNormVal(B, 0.5, false);
    EXPECT_NEAR(top.x, 60, 1e-6);
    EXPECT_NEAR(top.y, 120, 1e-6);
    const gfx::Point innerTop = rotaryPointForNormVal(B, 0.5, true);
    EXPECT_NEAR(innerTop.y, 70 + 12.5, 1e-6);

    // Back from points: the top is 0.5; the bottom gap gives just below 0 (left) or above 1 (right).
    struct Case {
        gfx::Point p;
        // Equal bounds pin the value to within 1e-6. The point (10, 70) lies at 180 degrees and
        // gives (240 - 180) / 300 = 0.2. Points in the gap are not clamped to 0 or 1.
        double lo, hi;
    } cases[] = {
        {{60, 119}, 0.5, 0.5}, {{59, 21}, -0.2, 0}, {{61, 21}, 1, 1.2}, {{10, 70}, 0.2, 0.2}, {{110, 70}, 0.8, 0.8}};
    for (const auto& c : cases) {
        double v = rotaryValForPoint(B, c.p);
        EXPECT_GE(v, c.lo - 1e-6) << c.p.x << "," << c.p.y;
        EXPECT_LE(v, c.hi + 1e-6) << c.p.x << "," << c.p.y;
    }
    // Both ends are included because they border the gap, where an angle wrapped by a full turn
    // would come back 360 / 300 = 1.2 off.
    for (double v : {0.0, 0.1, 0.37, 0.5, 0.8, 1.0})
        EXPECT_NEAR(rotaryValForPoint(B, rotaryPointForNormVal(B, v, false)), v, 1e-6) << v;
}

TEST(SliderControlLayout, DialSitsInTheFittedSquare) {
    const gfx::Rect dial = dialRect(gfx::Rect(0, 0, 91, 80));
    EXPECT_EQ(dial.width(), dial.height());
    EXPECT_LE(dial.width(), 80);
    EXPECT_GE(dial.x(), 0);
    // Plain centring of an 80-point square in 91 points would start at 5.5; the dial has to start
    // on a whole point.
    EXPECT_EQ(dial.x(), std::floor(dial.x()));
    Layout l = layoutSlider(gfx::Rect(0, 0, 91, 80), true, 0.5, 0, 1, {0.5}, false, 2.0);
    EXPECT_EQ(l.bg.width(), l.bg.height());
    ASSERT_EQ(l.marks.size(), 1u);
    EXPECT_EQ(l.head.size.width, 16);
    EXPECT_EQ(l.marks[0].size.width, 8);
    // The head and the mark both sit on the outer rim at the top.
    EXPECT_NEAR(l.head.midX(), l.bg.midX(), 1e-6);
    EXPECT_NEAR(l.head.midY(), l.bg.maxY(), 1e-6);
    ASSERT_TRUE(l.bgPath);
    EXPECT_TRUE(l.bgPath->containsPoint({l.bg.midX(), l.bg.maxY() - 2}));
    EXPECT_FALSE(l.bgPath->containsPoint({l.bg.midX(), l.bg.midY()}));      // the hole in the middle
    EXPECT_FALSE(l.bgPath->containsPoint({l.bg.midX(), l.bg.minY() + 2}));  // the gap at the bottom
}

TEST(SliderControlLayout, BarPlacesHandlesMarksAndLock) {
    const gfx::Rect B(30, 0, 100, 20);
    // Handles are centred on their values: 0.5 is at x = 30 + 50 = 80, so the 5-point head starts
    // at 77.5; 0.25 is at 55, so its 16-point handle starts at 47. Marks end at the top edge, 14 +
    // 6 = 20.
    Layout l = layoutSlider(B, false, 0.5, 0.25, 0.75, {0.1, 0.9}, false, 0.0);
    struct Case {
        const char* what;
        gfx::Rect got, want;
    } cases[] = {
        {"head", l.head, {77.5, 0, 5, 20}},
        {"left envelope", l.leftEnv, {47, 0, 16, 8}},
        {"right envelope", l.rightEnv, {97, 0, 16, 8}},
        {"mark 1", l.marks[0], {37, 14, 6, 6}},
        {"mark 2", l.marks[1], {117, 14, 6, 6}},
        {"lock icon", l.lockIcon, {72, 2, 16, 16}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    Layout inverted = layoutSlider(B, false, 0.5, 0.25, 0.75, {}, true, std::nullopt);
    // Inverted, the 8-point envelope handle moves from y = 0 to the opposite edge, 20 - 8 = 12.
    EXPECT_EQ(inverted.rightEnv.y(), 12);
    EXPECT_FALSE(inverted.bgPath);  // no colour set: the control keeps its outline

    ASSERT_TRUE(l.bgPath);
    // The outline is inset by half a point on each side, which turns 100 x 20 into 99 x 19.
    EXPECT_EQ(l.bgPath->boundingBox(), gfx::Rect(30.5, 0.5, 99, 19));
    Layout rounded = layoutSlider(B, false, 0.5, 0, 1, {}, false, 6.0);
    ASSERT_TRUE(rounded.bgPath);
    EXPECT_TRUE(l.bgPath->containsPoint({31, 1}));
    EXPECT_FALSE(rounded.bgPath->containsPoint({31, 1}));  // the corner is cut
    EXPECT_TRUE(rounded.bgPath->containsPoint({80, 10}));

    // The outline's band: the outer point of the edge, not the inside, not the cut corner.
    for (double radius : {0.0, 6.0}) {
        const gfx::Path band = barOutlineBand(B, radius);
        EXPECT_TRUE(band.containsPoint({80, 0.5}, gfx::FillRule::EvenOdd)) << radius;
        EXPECT_TRUE(band.containsPoint({30.5, 10}, gfx::FillRule::EvenOdd)) << radius;
        EXPECT_FALSE(band.containsPoint({80, 10}, gfx::FillRule::EvenOdd)) << radius;
        // This point is outside the inset outline but inside the bar's rectangle, so it shows
        // whether the band fills a square corner or follows the rounding.
        EXPECT_EQ(band.containsPoint({30.2, 0.2}, gfx::FillRule::EvenOdd), radius == 0) << radius;
    }
}

// With preset columns wider than the control, B has no width: nothing is laid out as NaN and
// the pointer gives no value until the bar is a point wide.
TEST(SliderControlLayout, NarrowBackgroundGivesNoValue) {
    struct Case {
        // x counts from the bar's left edge, which is at 10.
        double width, x;
        std::optional<double> want;
    } cases[] = {
        {-40, 5, std::nullopt},    {0, 0, std::nullopt},      {0.5, 1, std::nullopt}, {kNaN, 3, std::nullopt},
        {100, kNaN, std::nullopt}, {100, kInf, std::nullopt}, {1, 0.5, 0.5},          {100, 50, 0.5},
        {100, -1e300, 0.0},        {100, 1e300, 1.0},
    };
    for (const auto& c : cases) {
        const gfx::Rect B(10, 0, c.width, 20);
        // Widths below 1 and a non-finite x give no value, while a finite x far outside is clamped
        // to an end.
        EXPECT_EQ(barValForX(B, 10 + c.x), c.want) << c.width << " " << c.x;
        Layout l = layoutSlider(B, false, 0.3, 0.2, 0.9, {0.5}, false, 2.0);
        for (const gfx::Rect& r : {l.head, l.leftEnv, l.rightEnv, l.marks[0], l.lockIcon})
            EXPECT_TRUE(finiteRect(r)) << c.width;
        EXPECT_GE(l.bg.width(), 0);
        EXPECT_EQ(l.bg.x(), 10);
    }
    EXPECT_EQ(clampNorm(kNaN), std::nullopt);
    EXPECT_EQ(clampNorm(-kInf), 0.0);
    EXPECT_EQ(clampNorm(2), 1.0);
}

// A layout takes the previous one's outlines only while the background, the mode and the
// radius are the same: a resize, another radius or a turn to a dial makes them afresh.
TEST(SliderControlLayout, OutlinesComeFromThePreviousLayoutOnlyWhileTheyFit) {
    const gfx::Rect B(0, 0, 100, 20);
    // Its value and marks differ from those of the later layouts, so a head or mark carried over
    // from it would fail the comparison.
    const Layout previous = layoutSlider(B, false, 0.2, 0, 1, {}, false, 6.0);
    struct Case {
        const char* what;
        gfx::Rect B;
        bool rotary;
        std::optional<double> radius;
    } cases[] = {
        {"the same", B, false, 6.0},
        {"wider", {0, 0, 140, 30}, false, 6.0},
        {"square corners", B, false, 0.0},
        {"a dial", {0, 0, 40, 40}, true, 6.0},
        {"no colour set", B, false, std::nullopt},
    };
    // Compares shapes, not pointers, so a shared outline and a rebuilt one both pass if they are
    // right. The point (1, 1) tells a square corner from one cut at radius 6, which equal bounding
    // boxes cannot.
    auto sameArea = [](const std::shared_ptr<const gfx::Path>& a, const std::shared_ptr<const gfx::Path>& b,
                       gfx::FillRule rule) {
        if (!a != !b) return false;
        if (!a) return true;
        if (a->boundingBox() != b->boundingBox()) return false;
        for (gfx::Point p : {gfx::Point{1, 1}, gfx::Point{0.2, 0.2}, gfx::Point{50, 10}, gfx::Point{20, 38}})
            if (a->containsPoint(p, rule) != b->containsPoint(p, rule)) return false;
        return true;
    };
    for (const Case& c : cases) {
        const Layout fresh = layoutSlider(c.B, c.rotary, 0.7, 0, 1, {0.5}, false, c.radius);
        const Layout next = layoutSlider(c.B, c.rotary, 0.7, 0, 1, {0.5}, false, c.radius, &previous);
        EXPECT_EQ(next.head, fresh.head) << c.what;
        EXPECT_EQ(next.marks, fresh.marks) << c.what;
        EXPECT_TRUE(sameArea(next.bgPath, fresh.bgPath, gfx::FillRule::NonZero)) << c.what;
        EXPECT_TRUE(sameArea(next.barBand, fresh.barBand, gfx::FillRule::EvenOdd)) << c.what;
    }
}
}  // namespace
