#pragma once
// A vector of one to four doubles: positions, rectangles (x, y, width, height) and the
// numeric arguments of kernels.

#include <array>
#include <cstddef>

#include "platform/foundation/Geometry.h"

class Value;

class CIVector {
public:
    CIVector() = default;
    static CIVector vectorWithX(double x) { return CIVector({x, 0, 0, 0}, 1); }
    static CIVector vectorWithXY(double x, double y) { return CIVector({x, y, 0, 0}, 2); }
    static CIVector vectorWithXYZ(double x, double y, double z) { return CIVector({x, y, z, 0}, 3); }
    static CIVector vectorWithXYZW(double x, double y, double z, double w) { return CIVector({x, y, z, w}, 4); }
    static CIVector vectorWithCGPoint(gfx::Point p) { return vectorWithXY(p.x, p.y); }
    static CIVector vectorWithCGRect(const gfx::Rect& r) { return vectorWithXYZW(r.x(), r.y(), r.width(), r.height()); }
    // An array of one to four numbers; false for anything else.
    static bool fromPropertyList(const Value& value, CIVector* out);

    size_t count() const { return count_; }
    // Components past count() read 0.
    double valueAtIndex(size_t i) const { return i < 4 ? v_[i] : 0; }
    double X() const { return v_[0]; }
    double Y() const { return v_[1]; }
    double Z() const { return v_[2]; }
    double W() const { return v_[3]; }
    gfx::Point CGPointValue() const { return {v_[0], v_[1]}; }
    gfx::Rect CGRectValue() const { return gfx::Rect(v_[0], v_[1], v_[2], v_[3]); }
    // An array of count() reals.
    Value propertyList() const;

    bool operator==(const CIVector& other) const { return count_ == other.count_ && v_ == other.v_; }

private:
    CIVector(std::array<double, 4> v, size_t count) : v_(v), count_(count) {}
    std::array<double, 4> v_{0, 0, 0, 0};
    size_t count_ = 0;
};
