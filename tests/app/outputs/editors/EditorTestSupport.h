/*
 * Stands in for a real layer group so the editor tests can run on plain data. A test adds quads,
 * hands the group to an editor as its target, then reads the corners back and compares them within
 * a tolerance. One mutex guards the layer list, because some tests lay out sprites on a second
 * thread.
 */
#pragma once
// A group of named sub-layers with quads for the corner-pin editors, and a clean selection.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "app/outputs/editors/QuadEditTarget.h"

namespace editortest {
class FakeGroup : public QuadEditTarget {
public:
    bool editable() const override { return true; }
    std::optional<std::vector<Sublayer>> sublayers() const override {
        std::lock_guard lk(lock);
        // Returned by value, so callers walk their own list after the lock is released.
        return layers;
    }
    // A layer whose quad spans the rectangle.
    Ref<CompositeeQuad> add(const std::string& name, const gfx::Rect& r, bool quadMode = true) {
        auto quad = CompositeeQuad::create();
        quad->setRect(r);
        std::lock_guard lk(lock);
        layers.push_back({name, quadMode, quad, r});
        return quad;
    }
    void setQuadMode(const std::string& name, bool quadMode) {
        std::lock_guard lk(lock);
        for (auto& l : layers)
            if (l.name == name) l.quadMode = quadMode;
    }
    ~FakeGroup() override {
        for (auto& l : layers) l.quad->prepareToBeDeleted();
    }
    mutable std::mutex lock;
    std::vector<Sublayer> layers;
};

inline ::testing::AssertionResult near(gfx::Point a, gfx::Point b, double eps = 1e-6) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

// Indexes run counter-clockwise from the bottom left, so [2] is the top-right corner.
inline std::vector<gfx::Point> points(const Ref<CompositeeQuad>& q) {
    return {q->botLeft()->point(), q->botRight()->point(), q->topRight()->point(), q->topLeft()->point()};
}
}  // namespace editortest
