#pragma once
// Text attributes handed to labels: a font and foreground and background colours, each
// optional (absent: unchanged).

#include <optional>

#include "kits/glkit/text/GLKitColorAdditions.h"
#include "platform/ui/Font.h"

struct KXFontAttributes {
    std::optional<ui::Font> font;
    std::optional<KXSpacedColor> foregroundColor;
    std::optional<KXSpacedColor> backgroundColor;
};
