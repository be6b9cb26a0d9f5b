#pragma once
// Geometry of the slider control: the bar and the 300-degree dial, the sprite rectangles of
// the value head, the envelope handles and the marks, the outline of the background and the
// value a pointer position stands for. Pure functions of the background rectangle B (the
// rectangle the base control leaves for the slider once its preset columns are taken).
//
// B may come out narrower than nothing when the preset columns are wider than the control:
// every rectangle is then laid out from B's origin with a width of 0, and the pointer gives
// no value until B is at least one point wide. No function answers NaN for finite input.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/gfx/Path.h"

namespace sliderlayout {

// Whether a control of this frame shows a dial: its width lies strictly between 0.75 and 1.25
// times its height.
bool wantsRotary(gfx::Size frame);
// The integral square fitted into B (B itself when it is square already).
gfx::Rect dialRect(const gfx::Rect& B);

// The dial mapping: 0 lies at 240 degrees, 1 at -60 degrees, clockwise through the top.
double radiansForNormVal(double v);
double degreesForNormVal(double v);
// The point of v on the dial's outer rim, or on the inner rim (a quarter of the radius).
gfx::Point rotaryPointForNormVal(const gfx::Rect& B, double v, bool innerDiameter);
// The normalised value of the angle of p around B's centre; a little outside 0..1 in the
// gap at the bottom (callers clamp).
double rotaryValForPoint(const gfx::Rect& B, gfx::Point p);

// v clamped to 0..1; nullopt for NaN.
std::optional<double> clampNorm(double v);
// The value at x along the bar, clamped; nullopt while B is narrower than one point.
std::optional<double> barValForX(const gfx::Rect& B, double x);

struct Layout {
    gfx::Rect bg;  // B, as the dial's square in rotary mode
    bool rotary = false;
    gfx::Rect head, leftEnv, rightEnv, lockIcon;
    std::vector<gfx::Rect> marks;  // one for each mark value given, in order
    // The new outline; null keeps the one the control has (no radius known). The outlines are
    // shared and never change: a layout that keeps them hands on the same ones.
    std::shared_ptr<const gfx::Path> bgPath;
    // The band the bar's outline covers (barOutlineBand; null for a dial or no radius known).
    std::shared_ptr<const gfx::Path> barBand;
    std::optional<double> radius;  // the corner radius the outlines were made with
};

// The band a 1-point stroke of the bar outline covers, as an even-odd area (filling it is
// cheaper than stroking the outline).
gfx::Path barOutlineBand(const gfx::Rect& B, double radius);

// Lays the slider out in B (a dial when `rotary`). `marks` are normalised mark values;
// `radius` is the colour set's corner radius, nullopt when the control has no colour set.
// The outlines depend on the background, the mode and the radius only: a `previous` layout
// that agrees on all three gives its own.
Layout layoutSlider(const gfx::Rect& B, bool rotary, double value, double minEnv, double maxEnv,
                    const std::vector<double>& marks, bool invertValVertPos, std::optional<double> radius,
                    const Layout* previous = nullptr);

}  // namespace sliderlayout
