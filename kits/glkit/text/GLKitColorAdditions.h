#pragma once
// Colours as they arrive from outside (attribute dictionaries, property lists) in their own
// colour space, turned into device RGB, and the 8-bit channel bytes labels store.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/ColorValue.h"
#include "platform/foundation/Value.h"

enum class KXColorSpace { DeviceGray, DeviceRGB, DeviceCMYK };

// A colour in a colour space: grey + alpha, red, green, blue + alpha, or cyan, magenta,
// yellow, black + alpha. A missing alpha counts as 1.
struct KXSpacedColor {
    KXColorSpace space = KXColorSpace::DeviceRGB;
    std::vector<double> components;

    KXSpacedColor() = default;
    KXSpacedColor(KXColorSpace s, std::vector<double> c) : space(s), components(std::move(c)) {}
    KXSpacedColor(const gfx::ColorValue& c)  // NOLINT: device-RGB colours convert implicitly
        : space(KXColorSpace::DeviceRGB), components{c.red, c.green, c.blue, c.alpha} {}
};

namespace glkitcolor {

// The colour in device RGB; nullopt when the component count does not fit the space.
std::optional<gfx::ColorValue> deviceRGB(const KXSpacedColor& color);
// Writes red, green, blue and alpha in device RGB; nothing for a null pointer or a colour
// that cannot be converted (then false).
bool getDevRGBComponents(const KXSpacedColor& color, double* components);
// A device-RGB colour from an array of 3 or 4 elements (a missing or non-number element counts
// as 1.0); nullopt for anything else.
std::optional<gfx::ColorValue> devColorFromValArray(const Value& array);
// A channel value (0 to 1) as a byte: clamped, then the integer part of value x 255.
uint8_t channelByte(double value);

}  // namespace glkitcolor
