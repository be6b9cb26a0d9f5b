/*
 * Keeps the lookup side of one glyph set: plain map operations on a unit's string, plus a factory
 * and a short text form.
 */
#include "kits/glkit/text/FontAtlasGlyphDictHolder.h"

#include <cstdio>

Ref<FontAtlasGlyphDictHolder> FontAtlasGlyphDictHolder::initWithAntialias(bool antialias, double backingMultiplier) {
    return makeObject<FontAtlasGlyphDictHolder>(antialias, backingMultiplier);
}

std::string FontAtlasGlyphDictHolder::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<FAGlyphDictHolder %0.2f, %d>", backingMultiplier_, antialias_ ? 1 : 0);
    return text;
}

void FontAtlasGlyphDictHolder::setGlyphInfo(const Ref<FontAtlasGlyphInfo>& info, const std::u16string& charString) {
    // A second info for the same key replaces the first; the old one lives on while a caller still
    // holds it.
    if (info) glyphDict_[charString] = info;
}

void FontAtlasGlyphDictHolder::removeGlyphInfo(const std::u16string& charString) { glyphDict_.erase(charString); }

Ref<FontAtlasGlyphInfo> FontAtlasGlyphDictHolder::glyphInfoForCharString(const std::u16string& charString) const {
    auto it = glyphDict_.find(charString);
    // A miss gives nullptr and adds no entry.
    return it == glyphDict_.end() ? nullptr : it->second;
}

std::vector<std::u16string> FontAtlasGlyphDictHolder::allGlyphs() const {
    std::vector<std::u16string> keys;
    keys.reserve(glyphDict_.size());
    // Keys come out in the map's sorted order, not in the order of insertion.
    for (auto& entry : glyphDict_) keys.push_back(entry.first);
    return keys;
}
