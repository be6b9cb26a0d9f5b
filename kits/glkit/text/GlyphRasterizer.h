#pragma once
// Glyph outlines rasterised with FreeType from font files that fontconfig finds. One point is
// one pixel at scale 1; a font that is not installed falls back to fontconfig's best match,
// and to nothing (zero metrics, empty glyphs) when no font file can be opened at all.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/FontDescription.h"

namespace glyphs {

// Line metrics in pixels at a scale: ascender above the baseline, descender below (negative).
struct LineMetrics {
    double ascender = 0;
    double descender = 0;
    double height() const { return ascender - descender; }
};

// One character's coverage: rows from the top, `left`/`top` from the pen position on the
// baseline (top counts up), `advance` in pixels.
struct GlyphImage {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    double advance = 0;
    std::vector<uint8_t> coverage;  // width * rows
    uint8_t at(int x, int row) const { return coverage[size_t(row) * size_t(width) + size_t(x)]; }
};

// The font file fontconfig picks for the font (family, weight, slant); "" when none.
std::string fontFileForFont(const gfx::FontDescription& font);
// Whether an installed family has that exact name (case-insensitive).
bool familyExists(const std::string& family);

LineMetrics lineMetrics(const gfx::FontDescription& font, double scale);
// The advance of one code point (UTF-16 halves of other planes have the missing glyph's).
double advanceOf(const gfx::FontDescription& font, double scale, char32_t code);
// The sum of the code units' advances, in pixels.
double widthOf(const gfx::FontDescription& font, double scale, const std::u16string& units);
bool renderGlyph(const gfx::FontDescription& font, double scale, char32_t code, bool antialias, GlyphImage& out);

// UTF-8 to UTF-16 units (invalid bytes become U+FFFD).
std::u16string utf16(const std::string& utf8);

}  // namespace glyphs
