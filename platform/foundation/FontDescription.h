#pragma once
// A font as a plain value: family, size in points and the bold and italic traits. Layers below
// the window system take fonts as this value and find the font files themselves; ui::Font
// converts to and from it.

#include <string>

namespace gfx {
struct FontDescription {
    // The family of the system font.
    static constexpr const char* kSystemFamily = "DejaVu Sans";

    std::string family = kSystemFamily;
    double pointSize = 13;
    bool bold = false;
    bool italic = false;

    static FontDescription systemFont(double size) { return FontDescription{kSystemFamily, size}; }
    FontDescription withSize(double size) const { return FontDescription{family, size, bold, italic}; }
    // "Family" plus "-Bold", "-Italic" or "-BoldItalic".
    std::string fontName() const;

    bool operator==(const FontDescription&) const = default;
};
}  // namespace gfx
