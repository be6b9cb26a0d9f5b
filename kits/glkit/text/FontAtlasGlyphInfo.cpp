/*
 * Creates glyph records and works out their upright size.
 */
#include "kits/glkit/text/FontAtlasGlyphInfo.h"

Ref<FontAtlasGlyphInfo> FontAtlasGlyphInfo::initWithRect(const gfx::Rect& rect, bool rot) {
    return makeObject<FontAtlasGlyphInfo>(rect, rot);
}

gfx::Size FontAtlasGlyphInfo::orientedSize() const {
    // A turned 20 x 10 rectangle gives 10 x 20.
    return rot_ ? gfx::Size{rect_.size.height, rect_.size.width} : rect_.size;
}
