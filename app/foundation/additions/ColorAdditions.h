#pragma once
// Colour conversions and mixing. HSV and RGB triples are converted in place; every
// component runs from 0 to 1 (hue 1 is hue 0). Stateless; safe on any thread.

namespace colors {
void convertHSVtoRGBDouble(double* triple);
void convertHSVtoRGBFloat(float* triple);
void convertRGBtoHSVDouble(double* triple);
void convertRGBtoHSVFloat(float* triple);
}  // namespace colors
