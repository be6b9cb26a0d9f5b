#pragma once
// Colour conversions and mixing. HSV and RGB triples are converted in place; every
// component runs from 0 to 1 (hue 1 is hue 0). Stateless; safe on any thread.

#include <optional>

#include "platform/ui/Color.h"

namespace colors {
void convertHSVtoRGBDouble(double* triple);
void convertHSVtoRGBFloat(float* triple);
void convertRGBtoHSVDouble(double* triple);
void convertRGBtoHSVFloat(float* triple);

// Colours are device RGB already: the colour itself.
std::optional<ui::Color> createDeviceColor(const std::optional<ui::Color>& color);
// The drawing API's colour with the same components; all zero for no colour.
ui::Color CGColorRef(const std::optional<ui::Color>& color);
// from x (1 - t) + to x t per component in single precision, t clamped to 0..1 (a mix point
// that is not a number counts 0); nullopt when either colour is missing.
std::optional<ui::Color> interpolatedColorFrom(const std::optional<ui::Color>& from, const std::optional<ui::Color>& to,
                                               double mixPoint);
}  // namespace colors
