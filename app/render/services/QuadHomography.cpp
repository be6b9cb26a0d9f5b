/*
 * Computes the projective matrix that takes four corners onto four others, and checks quads and
 * matrices before they are drawn with. Two linear equations per corner go into an 8 x 9 augmented
 * system, which is reduced in place; its eight unknowns are then spread over a 4 x 4 matrix. A
 * singular system yields NaN throughout, which the matrix check refuses.
 */
#include "app/render/services/QuadHomography.h"

#include <cmath>
#include <utility>

namespace quads {

// Reduces to row echelon form, then substitutes back. With n = 3, the rows {1, 1, 3} and {1, -1,
// 1} become {1, 1, 3} and {0, 1, 1}, and the last column ends as 2, 1.
void solveByGaussianElimination(float* a, int n) {
    const int m = n - 1;
    if (n < 2 || m < 1) return;
    auto at = [&](int row, int col) -> float& { return a[row * n + col]; };
    int i = 0, j = 0;
    while (i < m && j < n) {
        // Taking the largest entry left in the column as pivot keeps rounding errors small.
        int p = i;
        float best = std::fabs(at(i, j));
        for (int k = i + 1; k < m; ++k) {
            const float v = std::fabs(at(k, j));
            if (v > best) {
                best = v;
                p = k;
            }
        }
        // A column without a pivot is skipped while the row stays, so later pivots land right of
        // the diagonal. The caller's diagonal test relies on this.
        if (at(p, j) == 0.0f) {
            ++j;
            continue;
        }
        if (p != i)
            for (int c = 0; c < n; ++c) std::swap(at(p, c), at(i, c));
        // Copied first, because the loop turns at(i, j) itself into 1; the factor f below is
        // copied for the same reason.
        const float pivot = at(i, j);
        for (int c = 0; c < n; ++c) at(i, c) /= pivot;
        for (int u = i + 1; u < m; ++u) {
            const float f = at(u, j);
            for (int c = 0; c < n; ++c) at(u, c) -= f * at(i, c);
        }
        ++i;
        ++j;
    }
    if (n < 3) return;
    // Runs upwards because row r needs the unknowns of the rows below it, already final in column
    // m.
    for (int r = m - 2; r >= 0; --r)
        for (int c = r + 1; c < m; ++c) at(r, m) -= at(r, c) * at(c, m);
}

void quadToQuadHomography(const float src[8], const float dst[8], float result[16]) {
    float p[8][9];
    for (int k = 0; k < 4; ++k) {
        // From X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out so that it is linear in
        // h; the second row does the same for Y with h3 to h5.
        const float x = src[2 * k], y = src[2 * k + 1];
        const float X = dst[2 * k], Y = dst[2 * k + 1];
        const float r0[9] = {-x, -y, -1, 0, 0, 0, x * X, y * X, -X};
        const float r1[9] = {0, 0, 0, -x, -y, -1, x * Y, y * Y, -Y};
        for (int c = 0; c < 9; ++c) {
            p[2 * k][c] = r0[c];
            p[2 * k + 1][c] = r1[c];
        }
    }
    solveByGaussianElimination(&p[0][0], 9);
    // Each pivot was divided by itself, so a full-rank system has exact ones on the diagonal;
    // anything else is singular and has no mapping.
    for (int r = 0; r < 8; ++r)
        if (p[r][r] != 1.0f) {
            for (int v = 0; v < 16; ++v) result[v] = NAN;
            return;
        }
    float h[8];
    for (int r = 0; r < 8; ++r) h[r] = p[r][8];
    // The third column is zero, so an input depth has no effect. A pure shift by 2 in x gives h2 =
    // 2, stored at index 12.
    const float m[16] = {h[0], h[3], 0, h[6], h[1], h[4], 0, h[7], 0, 0, 0, 0, h[2], h[5], 0, 1};
    // Negating all the values leaves x / w and y / w unchanged but turns w positive at the first
    // corner.
    const float w = h[6] * src[0] + h[7] * src[1] + 1.0f;
    const float sign = w < 0 ? -1.0f : 1.0f;  // NaN compares false: not negative
    for (int v = 0; v < 16; ++v) result[v] = sign * m[v];
}

Matrix quadToQuadHomography(const Quad& source, const Quad& destination) {
    Matrix out{};
    quadToQuadHomography(source.data(), destination.data(), out.data());
    return out;
}

float pointDistance(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

bool isDrawableQuad(const float q[8]) {
    for (int v = 0; v < 8; ++v)
        if (!std::isfinite(q[v])) return false;
    // Turn direction at every corner, in double precision; all must agree and none be flat.
    double scale = 0;
    for (int v = 0; v < 8; ++v) scale = std::max(scale, std::fabs(double(q[v])));
    // A cross product grows with the square of the coordinates, and so does the tolerance: a
    // largest coordinate of 1000 gives 0.001, while 1 or less gives 1e-9.
    const double epsilon = 1e-9 * std::max(1.0, scale * scale);
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const int a = k, b = (k + 1) % 4, c = (k + 2) % 4;
        const double abx = double(q[2 * b]) - q[2 * a], aby = double(q[2 * b + 1]) - q[2 * a + 1];
        const double bcx = double(q[2 * c]) - q[2 * b], bcy = double(q[2 * c + 1]) - q[2 * b + 1];
        const double cross = abx * bcy - aby * bcx;
        // Crossed outlines change direction: (0,0), (1,1), (1,0), (0,1) gives -1, -1, then 1, and
        // is refused.
        if (std::fabs(cross) <= epsilon) return false;
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

bool isUsableHomography(const float m[16]) {
    for (int v = 0; v < 16; ++v)
        if (!std::isfinite(m[v])) return false;
    return true;
}

}  // namespace quads
