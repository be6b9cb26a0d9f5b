#pragma once
// Perspective mapping of one quad onto another, for drawing layers through their corner pins.
// Corners are x, y pairs; corner k of the source maps onto corner k of the destination.

#include <array>

namespace quads {

using Quad = std::array<float, 8>;
using Matrix = std::array<float, 16>;  // column-major, as OpenGL loads it

// The 4 x 4 projective matrix taking each source corner onto the destination corner (depth 0),
// its sign chosen so that w is positive at the first source corner. A singular system gives
// values that are not finite (see isUsableHomography).
void quadToQuadHomography(const float source[8], const float destination[8], float result[16]);
Matrix quadToQuadHomography(const Quad& source, const Quad& destination);

// Solves the augmented system of n - 1 rows of n columns (row-major) in place; the solution
// ends in the last column. A singular system leaves no solution there, and never divides by 0.
void solveByGaussianElimination(float* matrix, int n);

float pointDistance(float x1, float y1, float x2, float y2);

// Whether a quad can be drawn through a homography: all corners finite, no three corners on
// one line and the outline not crossed (a convex quad of either winding).
bool isDrawableQuad(const float quad[8]);
// Whether every value of the matrix is finite.
bool isUsableHomography(const float matrix[16]);

}  // namespace quads
