#pragma once
// Text drawn off screen into a transparent bitmap: the whole block of lines (broken at newlines
// and wrapped at word boundaries to the bitmap's width) is centred vertically, each line placed
// by the alignment. An outline is stroked around the glyphs (outside them) and a drop shadow
// is the glyphs' shape filled under them, moved by the offset (y up). Any thread, once the
// Application exists.

#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Context.h"

namespace ui {
class Image;

struct TextRasterStyle {
    Font font{"DejaVu Sans", 48};  // point size in pixels
    Color color = Color::whiteColor();
    gfx::TextAlignment alignment = gfx::TextAlignment::Center;
    double outlineWidth = 0;  // pixels outside the glyphs; 0 for none
    Color outlineColor = Color::blackColor();
    bool shadow = false;
    gfx::Size shadowOffset{4, -4};
    Color shadowColor{0, 0, 0, 0.75};
};

class TextRaster {
public:
    // The largest side drawn; larger requests are refused.
    static constexpr int kMaxSide = 16384;

    // nullptr without an Application, or for a side under 1 or above kMaxSide.
    static Ref<Image> render(const std::string& text, const TextRasterStyle& style, int width, int height);
};
}  // namespace ui
