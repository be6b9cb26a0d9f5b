#pragma once
// An RGBA colour (components 0 to 1, not premultiplied).

class Value;

class CIColor {
public:
    CIColor() = default;
    static CIColor colorWithRed(double r, double g, double b, double a = 1.0) { return CIColor(r, g, b, a); }
    // An array of three or four numbers (alpha 1 when missing); false for anything else.
    static bool fromPropertyList(const Value& value, CIColor* out);

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    // An array of four reals.
    Value propertyList() const;

    bool operator==(const CIColor&) const = default;

private:
    CIColor(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};
