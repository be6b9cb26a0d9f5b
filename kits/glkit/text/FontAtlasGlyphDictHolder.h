/*
 * Stores shared glyph records in a sorted map beside the two settings they belong to. A lookup
 * only reads the map, so a glyph has to be entered with setGlyphInfo before it can be found. The
 * class has no lock of its own; its owner must keep changes and lookups apart.
 */
#pragma once
// One glyph set of a font atlas: the glyphs of one backing multiplier and antialias setting,
// keyed by their single UTF-16 unit.

#include <map>
#include <string>
#include <vector>

#include "kits/glkit/text/FontAtlasGlyphInfo.h"

class FontAtlasGlyphDictHolder : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FontAtlasGlyphDictHolder> initWithAntialias(bool antialias, double backingMultiplier);
    static Ref<FontAtlasGlyphDictHolder> make() { return initWithAntialias(true, 1.0); }
    static Ref<FontAtlasGlyphDictHolder> createWithAntialias(bool antialias, double backingMultiplier) {
        return initWithAntialias(antialias, backingMultiplier);
    }

    std::string description() const override;  // "<FAGlyphDictHolder 2.00, 1>"
    // Ignored for a null info.
    void setGlyphInfo(const Ref<FontAtlasGlyphInfo>& info, const std::u16string& charString);
    void removeGlyphInfo(const std::u16string& charString);
    // nullptr when the set has no such key.
    Ref<FontAtlasGlyphInfo> glyphInfoForCharString(const std::u16string& charString) const;
    std::vector<std::u16string> allGlyphs() const;

    bool antialias() const { return antialias_; }
    // Changes only the stored setting: glyphs already in the map stay as they are. The same holds
    // for setBackingMultiplier.
    void setAntialias(bool antialias) { antialias_ = antialias; }
    double backingMultiplier() const { return backingMultiplier_; }
    void setBackingMultiplier(double multiplier) { backingMultiplier_ = multiplier; }

protected:
    FontAtlasGlyphDictHolder(bool antialias, double multiplier)
        : antialias_(antialias), backingMultiplier_(multiplier) {}

private:
    bool antialias_ = true;
    double backingMultiplier_ = 1.0;
    std::map<std::u16string, Ref<FontAtlasGlyphInfo>> glyphDict_;
};
