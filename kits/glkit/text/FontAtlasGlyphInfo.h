#pragma once
// One packed glyph of a font atlas: its rectangle in atlas pixels and whether it is stored
// turned a quarter turn.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class FontAtlasGlyphInfo : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FontAtlasGlyphInfo> initWithRect(const gfx::Rect& rect, bool rot);
    static Ref<FontAtlasGlyphInfo> createWithRect(const gfx::Rect& rect, bool rot) { return initWithRect(rect, rot); }

    // The upright glyph size: width and height swapped for a turned glyph.
    gfx::Size orientedSize() const;
    const gfx::Rect& rect() const { return rect_; }
    bool rot() const { return rot_; }

protected:
    FontAtlasGlyphInfo(const gfx::Rect& rect, bool rot) : rect_(rect), rot_(rot) {}

private:
    gfx::Rect rect_;
    bool rot_ = false;
};
