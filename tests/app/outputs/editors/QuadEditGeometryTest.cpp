// The editors' shared geometry: when a selection has a resize box, zoom steps and their
// bounds, rubber bands in every direction, and the stored snap setting.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <unistd.h>

#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/editors/QuadEditGeometry.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using namespace quadedit;

TEST(QuadEditGeometryTest, AResizeBoxNeedsThreeCornersSpanningBothDirections) {
    struct Case {
        std::vector<gfx::Point> points;
        gfx::Rect box;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 10}}, gfx::Rect()},                      // two corners
        {{{0, 5}, {10, 5}, {20, 5}}, gfx::Rect()},              // on one horizontal line
        {{{0, 0}, {10, 5}, {4, 20}}, gfx::Rect(0, 0, 10, 20)},  // both directions
        {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}, gfx::Rect()},        // one point
        {{{-3, 2}, {7, -8}, {1, 1}, {0, 0}}, gfx::Rect(-3, -8, 10, 10)},
    };
    for (const auto& c : cases) EXPECT_EQ(resizeBoxForPoints(c.points), c.box);
    const auto b = bracketRects(gfx::Rect(10, 20, 30, 40));
    EXPECT_EQ(b[kTopLeft], gfx::Rect(-4, 67, 7, 7));
    EXPECT_EQ(b[kBottomRight], gfx::Rect(47, 6, 7, 7));
}

TEST(QuadEditGeometryTest, ZoomStepsRoundToHalvesWithinTheirBounds) {
    struct Case {
        float from;
        bool in;
        float to;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{1, true, 2}, Case{2, true, 3}, Case{1.5f, true, 2.5f}, Case{3, false, 2.5f},
                         Case{2.5f, false, 2}, Case{1.5f, false, 1}, Case{1, false, 1}, Case{15.5f, true, kMaxZoom},
                         Case{kMaxZoom, true, kMaxZoom}, Case{inf, true, kMinZoom}, Case{nan, false, kMinZoom}})
        EXPECT_EQ(zoomStep(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
    const gfx::Size big = zoomedFrameSize({400, 300}, {400, 300}, 1e9f);
    EXPECT_LE(big.width, kMaxFrameSide);
    EXPECT_EQ(zoomedFrameSize({400, 300}, {400, 300}, 2), (gfx::Size{800, 600}));
}

TEST(QuadEditGeometryTest, RubberBandsSpanFromThePressInAnyDirection) {
    EXPECT_EQ(rubberBand({10, 10}, {5, 7}), gfx::Rect(10, 10, 5, 7));
    EXPECT_EQ(rubberBand({10, 10}, {-5, 7}), gfx::Rect(5, 10, 5, 7));
    EXPECT_EQ(rubberBand({10, 10}, {-5, -7}), gfx::Rect(5, 3, 5, 7));
    // A resize step that is not finite, or would leave the coordinate range, changes nothing.
    const auto id = gfx::AffineTransform::identity();
    const gfx::Rect box(0, 0, 30, 70);
    EXPECT_EQ(resizeStep(box, kTopRight, {NAN, 1}, false, {640, 480}, id, id), box);
    EXPECT_EQ(resizeStep(box, kTopRight, {1e300, 0}, true, {640, 480}, id, id), box);
}

// In a process of its own: the stored setting is read when the class is first used.
TEST(QuadEditGeometryTest, TheStoredSnapSettingIsReadAtFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UserDefaults::standard().setObject("layerGroupSpriteManagerSnapGlobal", false);
            const bool off = !LayerGroupSpriteManager::snapGlobal();
            UserDefaults::standard().removeObjectForKey("layerGroupSpriteManagerSnapGlobal");
            // No teardown of the application in the child; _exit skips the exit handlers, so
            // the child's test home goes first.
            std::error_code ec;
            std::filesystem::remove_all(testenv::homeFolder(), ec);
            _exit(off ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
