#pragma once
// Text attributes handed to labels: a font and foreground and background colours, each
// optional (absent: unchanged).

#include <optional>

#include "kits/glkit/text/GLKitColorAdditions.h"
#include "platform/foundation/FontDescription.h"

struct KXFontAttributes {
    std::optional<gfx::FontDescription> font;
    std::optional<KXSpacedColor> foregroundColor;
    std::optional<KXSpacedColor> backgroundColor;
};
