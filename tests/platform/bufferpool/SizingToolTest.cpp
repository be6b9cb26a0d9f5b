// Placing one rectangle into another by sizing mode, and the transforms that do it.

#include <gtest/gtest.h>

#include "platform/bufferpool/KXSizingTool.h"

namespace {

// Checks where KXSizingTool places a source rectangle in a destination for each sizing mode, and
// that its transforms agree with that placement. The first test compares against a table of worked
// results, including empty rectangles and unknown modes. The second takes the placed rectangle as
// its reference, so it relies on the first.
struct SizingCase {
    gfx::Rect source, destination;
    int64_t mode;
    gfx::Rect expected;
};

// Transformed points carry rounding, hence a tolerance here; placed rectangles are compared
// exactly.
void expectNear(gfx::Point a, gfx::Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

}  // namespace

TEST(SizingToolTest, PlacesRectanglesByMode) {
    // Fit takes the smaller scale: 200 by 100 into 100 by 100 gives 0.5, so 100 by 50 at y = (100
    // - 50) / 2 = 25. Fill takes the larger: 50 by 100 into 200 by 100 gives 4, so 200 by 400 at y
    // = 20 + (100 - 400) / 2 = -130. Copy keeps the size and centres it. The source's origin has
    // no effect.
    const SizingCase cases[] = {
        {{0, 0, 200, 100}, {0, 0, 100, 100}, KXSizingMode_Fit, {0, 25, 100, 50}},
        {{0, 0, 200, 100}, {0, 0, 100, 100}, KXSizingMode_Fill, {-50, 0, 200, 100}},
        {{0, 0, 200, 100}, {0, 0, 100, 100}, KXSizingMode_Stretch, {0, 0, 100, 100}},
        {{0, 0, 200, 100}, {0, 0, 100, 100}, KXSizingMode_Copy, {-50, 0, 200, 100}},
        {{5, 5, 50, 100}, {10, 20, 200, 100}, KXSizingMode_Fit, {85, 20, 50, 100}},
        {{5, 5, 50, 100}, {10, 20, 200, 100}, KXSizingMode_Fill, {10, -130, 200, 400}},
        {{5, 5, 50, 100}, {10, 20, 200, 100}, KXSizingMode_Copy, {85, 20, 50, 100}},
        {{0, 0, 1920, 1080}, {0, 0, 1280, 720}, KXSizingMode_Fit, {0, 0, 1280, 720}},  // same aspect: exact
        {{0, 0, 1, 1}, {0, 0, 3, 7}, KXSizingMode_Fit, {0, 2, 3, 3}},
        {{0, 0, 0, 10}, {0, 0, 100, 100}, KXSizingMode_Fit, {}},  // empty source
        {{0, 0, 10, 10}, {0, 0, 0, 100}, KXSizingMode_Fill, {}},  // empty destination
        {{0, 0, 10, 10}, {0, 0, 100, 100}, 7, {}},                // unknown mode
        {{0, 0, 10, 10}, {0, 0, 100, 100}, -1, {}},
    };
    for (const SizingCase& c : cases) {
        EXPECT_EQ(KXSizingTool::rectThatFitsRect(c.source, c.destination, c.mode), c.expected)
            << "mode " << c.mode << " source " << c.source.width() << "x" << c.source.height() << " into "
            << c.destination.width() << "x" << c.destination.height();
    }
}

TEST(SizingToolTest, TransformsMapTheSourceOntoThePlacedRectangleAndBack) {
    // Neither origin is zero, so a transform that forgets to subtract one or add the other fails.
    const gfx::Rect source{5, 5, 50, 100}, destination{10, 20, 200, 100};
    for (int64_t mode : {KXSizingMode_Fit, KXSizingMode_Fill, KXSizingMode_Stretch, KXSizingMode_Copy}) {
        SCOPED_TRACE(mode);
        const gfx::Rect placed = KXSizingTool::rectThatFitsRect(source, destination, mode);
        auto forward = KXSizingTool::transformThatFitsRect(source, destination, mode);
        auto inverse = KXSizingTool::inverseTransformThatFitsRect(source, destination, mode);
        ASSERT_TRUE(forward && inverse);
        expectNear(forward->apply({source.minX(), source.minY()}), {placed.minX(), placed.minY()});
        // Two opposite corners fix scale and offset on both axes. For Fill, (5, 5) goes to (10,
        // -130) and (55, 105) to (210, 270).
        expectNear(forward->apply({source.maxX(), source.maxY()}), {placed.maxX(), placed.maxY()});
        // Every mode centres its result, so this takes (110, 70) back to (30, 55) each time.
        expectNear(inverse->apply({placed.midX(), placed.midY()}), {source.midX(), source.midY()});
    }
    EXPECT_FALSE(KXSizingTool::transformThatFitsRect({0, 0, 0, 0}, destination, KXSizingMode_Fit));
    // Stretching to no size would be a scale of 0, which has no inverse.
    EXPECT_FALSE(KXSizingTool::inverseTransformThatFitsRect(source, {0, 0, 0, 0}, KXSizingMode_Stretch));
}
