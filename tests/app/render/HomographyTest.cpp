// Quad-to-quad homographies: exact mappings, perspective, sign, elimination edge cases, and
// the checks that keep degenerate quads away from the compositor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/render/services/QuadHomography.h"

namespace {
using quads::Matrix;
using quads::Quad;

// The matrix applied to (x, y, 0, 1), after the perspective divide.
std::pair<float, float> apply(const Matrix& m, float x, float y) {
    // The matrix is column-major: x multiplies m[0], m[1] and m[3], and the translation sits in
    // m[12], m[13] and m[15]. The third column drops out because z is 0, and W must not be 0 for
    // the divide.
    const float X = m[0] * x + m[4] * y + m[12], Y = m[1] * x + m[5] * y + m[13], W = m[3] * x + m[7] * y + m[15];
    return {X / W, Y / W};
}

TEST(HomographyTest, MapsEveryCornerOntoItsTarget) {
    struct Case {
        const char* name;
        // Each quad is four x, y pairs in order round its outline. Source corner k must land on
        // destination corner k, so the mirror case only lists the same points in another order.
        Quad source, destination;
    };
    const Case cases[] = {
        {"scale", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 2, 0, 2, 2, 0, 2}},
        {"corner pin", {0, 0, 640, 0, 640, 480, 0, 480}, {0, 50, 590, 0, 640, 430, 50, 480}},
        {"mirror", {0, 0, 10, 0, 10, 10, 0, 10}, {10, 0, 0, 0, 0, 10, 10, 10}},
        {"strong perspective", {0, 0, 100, 0, 100, 100, 0, 100}, {40, 90, 60, 90, 100, 0, 0, 0}},
        {"flipped texture", {0, 48, 64, 48, 64, 0, 0, 0}, {0, 0, 64, 0, 64, 48, 0, 48}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Matrix m = quads::quadToQuadHomography(test.source, test.destination);
        ASSERT_TRUE(quads::isUsableHomography(m.data()));
        for (int k = 0; k < 4; ++k) {
            auto [x, y] = apply(m, test.source[2 * k], test.source[2 * k + 1]);
            EXPECT_NEAR(x, test.destination[2 * k], 1e-2);
            EXPECT_NEAR(y, test.destination[2 * k + 1], 1e-2);
        }
        // A homography and its negative give the same points after the divide, so the corner
        // checks above cannot notice a flipped sign; w has to be tested by itself.
        const float w = m[3] * test.source[0] + m[7] * test.source[1] + m[15];
        EXPECT_GT(w, 0) << "w is positive at the first corner";
    }
    const Matrix scale = quads::quadToQuadHomography({0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 2, 0, 2, 2, 0, 2});
    const Matrix expected{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(scale[i], expected[i], 1e-6) << i;
    const Matrix pin =
        quads::quadToQuadHomography({0, 0, 640, 0, 640, 480, 0, 480}, {0, 50, 590, 0, 640, 430, 50, 480});
    // A homography keeps the crossing of the diagonals. Both target diagonals, (0, 50) to (640,
    // 430) and (590, 0) to (50, 480), have their midpoint at (320, 240), so the centre maps onto
    // itself.
    auto [cx, cy] = apply(pin, 320, 240);
    EXPECT_NEAR(cx, 320, 0.05);
    EXPECT_NEAR(cy, 240, 0.05);
}

TEST(HomographyTest, SingularSystemsAndSmallMatricesNeverFault) {
    const Matrix singular = quads::quadToQuadHomography({5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 1, 0, 1, 1, 0, 1});
    EXPECT_FALSE(quads::isUsableHomography(singular.data())) << "a source quad of one point has no mapping";
    // The second argument counts columns with the right-hand side included: n means n - 1 rows of
    // n values. With 1 there is no equation and the array stays as it is. Answers are left in the
    // last column, so two[1] becomes 4 / 2.
    float one[1] = {3};
    quads::solveByGaussianElimination(one, 1);
    EXPECT_EQ(one[0], 3);
    float two[2] = {2, 4};  // 2x = 4
    quads::solveByGaussianElimination(two, 2);
    EXPECT_FLOAT_EQ(two[1], 2);
    float zero[6] = {0, 0, 1, 0, 0, 1};  // no pivot anywhere
    quads::solveByGaussianElimination(zero, 3);
    EXPECT_EQ(zero[2], 1);
    EXPECT_FLOAT_EQ(quads::pointDistance(0, 0, 3, 4), 5);
}

TEST(HomographyTest, DrawableQuadsAreFiniteConvexAndUncrossed) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Quad quad;
        bool drawable;
    };
    // Either winding passes, but the outline must keep turning the same way. The concave case
    // turns by 10*2 - 0*(-8) = 20 at (10, 0) and by -8*8 - 2*(-2) = -60 at (2, 2).
    const Case cases[] = {
        {"rectangle", {0, 0, 10, 0, 10, 10, 0, 10}, true},
        {"clockwise", {0, 0, 0, 10, 10, 10, 10, 0}, true},
        {"trapezoid", {0, 0, 10, 0, 7, 5, 3, 5}, true},
        {"coincident", {1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"two equal corners", {0, 0, 10, 0, 10, 0, 0, 10}, false},
        {"collinear three", {0, 0, 5, 5, 10, 10, 0, 10}, false},
        {"on a diagonal", {0, 0, 10, 10, 10, 10, 0, 0}, false},
        {"crossed", {0, 0, 10, 10, 10, 0, 0, 10}, false},
        {"concave", {0, 0, 10, 0, 2, 2, 0, 10}, false},
        {"nan", {0, 0, nan, 0, 10, 10, 0, 10}, false},
        {"infinite", {0, 0, inf, 0, 10, 10, 0, 10}, false},
    };
    for (const auto& test : cases) EXPECT_EQ(quads::isDrawableQuad(test.quad.data()), test.drawable) << test.name;
}

}  // namespace
