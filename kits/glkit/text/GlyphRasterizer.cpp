/*
 * Finds font files through fontconfig, measures and rasterises characters with FreeType, and
 * decodes UTF-8 to UTF-16. Metrics, advances and glyph images take the same path: hold ftLock, get
 * a sized face from faceFor, load, then copy the numbers out before the lock goes. File lookups
 * and opened faces are cached for the life of the process. Failures give zeros, an empty string or
 * false.
 */
#include "kits/glkit/text/GlyphRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>
#include <cmath>
#include <map>

#include "platform/foundation/Log.h"

namespace glyphs {
namespace {

// Guards the shared faces, whose pixel size and glyph slot are overwritten by the next call, so
// results must be copied out while it is held.
std::recursive_mutex& ftLock() {
    static std::recursive_mutex lock;
    return lock;
}

FT_Library library() {
    // The initialiser runs once; if FreeType fails to start, the null result is kept and later
    // calls do not retry.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            KXLog("\t\terr: FreeType unavailable, %s", __func__);
            return FT_Library(nullptr);
        }
        return l;
    }();
    return lib;
}

std::string matchFile(const std::string& family, bool bold, bool italic) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig needs both substitutions before FcFontMatch: the first applies the configured
    // rules and aliases, the second fills in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        // The returned path belongs to the match pattern, so it is copied into the string before
        // the pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// The face of the font's file at the scale's pixel size, or nullptr. Call with ftLock held.
FT_Face faceFor(const gfx::FontDescription& font, double scale) {
    static std::map<std::string, FT_Face> faces;
    FT_Library lib = library();
    if (!lib) return nullptr;
    const std::string file = fontFileForFont(font);
    if (file.empty()) return nullptr;
    FT_Face face = nullptr;
    auto it = faces.find(file);
    if (it != faces.end()) {
        face = it->second;
    } else {
        if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
            KXLog("\t\terr: cannot open font file %s, %s", file.c_str(), __func__);
            face = nullptr;
        }
        // A failed open is stored as nullptr too, so a bad file is tried and logged once.
        faces[file] = face;
    }
    if (!face) return nullptr;
    const double pixels = font.pointSize * scale;
    if (!(pixels > 0) || !std::isfinite(pixels) || pixels > 4096) return nullptr;
    // Faces are shared by all sizes of a file, so the size is set on every call. The unit is 1/64
    // point, and 72 dpi makes a point a pixel: 12 points at scale 2 is 24 pixels, passed as 1536.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixels * 64)), 72, 72) != 0) return nullptr;
    return face;
}

}  // namespace

std::string fontFileForFont(const gfx::FontDescription& font) {
    static std::mutex cacheLock;
    static std::map<std::string, std::string> cache;
    const std::string key = font.fontName();
    {
        std::lock_guard guard(cacheLock);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    // The lookup runs without cacheLock. Two threads may both search for a new key, and the later
    // one then overwrites the entry. An empty result is cached as well.
    std::string file = matchFile(font.family, font.bold, font.italic);
    if (file.empty()) file = matchFile("sans-serif", font.bold, font.italic);
    std::lock_guard guard(cacheLock);
    cache[key] = file;
    return file;
}

bool familyExists(const std::string& family) {
    if (family.empty() || !FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    bool found = false;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcChar8* name = nullptr;
        // One font can carry several family names, so each index is tried until fontconfig reports
        // no more.
        for (int n = 0; !found && FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            found = strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0;
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

LineMetrics lineMetrics(const gfx::FontDescription& font, double scale) {
    std::lock_guard guard(ftLock());
    FT_Face face = faceFor(font, scale);
    if (!face) return {};
    // FreeType gives these in 1/64 pixel; 1184 becomes 18.5.
    return {double(face->size->metrics.ascender) / 64.0, double(face->size->metrics.descender) / 64.0};
}

double advanceOf(const gfx::FontDescription& font, double scale, char32_t code) {
    std::lock_guard guard(ftLock());
    FT_Face face = faceFor(font, scale);
    if (!face) return 0;
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_DEFAULT) != 0) return 0;
    return double(face->glyph->advance.x) / 64.0;
}

double widthOf(const gfx::FontDescription& font, double scale, const std::u16string& units) {
    double width = 0;
    // A plain sum without kerning. The lock is taken per unit, not for the whole string.
    for (char16_t unit : units) width += advanceOf(font, scale, unit);
    return width;
}

bool renderGlyph(const gfx::FontDescription& font, double scale, char32_t code, bool antialias, GlyphImage& out) {
    // Cleared first, so a false return leaves an empty image rather than the previous glyph.
    out = GlyphImage{};
    std::lock_guard guard(ftLock());
    FT_Face face = faceFor(font, scale);
    if (!face) return false;
    const FT_Int32 flags =
        FT_LOAD_RENDER | (antialias ? FT_LOAD_TARGET_NORMAL : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME));
    if (FT_Load_Char(face, FT_ULong(code), flags) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = int(bm.width);
    out.rows = int(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = double(slot->advance.x) / 64.0;
    out.coverage.assign(size_t(out.width) * size_t(out.rows), 0);
    for (int row = 0; row < out.rows; ++row) {
        // Rows are stepped by pitch, which can include padding and so differ from the width.
        const uint8_t* src = bm.buffer + long(row) * bm.pitch;
        for (int x = 0; x < out.width; ++x) {
            uint8_t v;
            // Monochrome rows pack eight pixels to a byte, highest bit first: x = 10 is byte 1,
            // mask 0x20.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
                v = src[x];
            out.coverage[size_t(row) * size_t(out.width) + size_t(x)] = v;
        }
    }
    return true;
}

std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A bad sequence keeps these defaults: one replacement character, one byte consumed, and
        // decoding resumes at the very next byte.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            if (i + len <= s.size()) {
                // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for lengths 2, 3 and
                // 4. Bytes E2 82 AC start with 2 and end as 0x20AC.
                cp = c & (0x3F >> (len - 1));
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc >> 6) != 2) ok = false;
                    cp = (cp << 6) | (cc & 0x3F);
                }
                if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    cp = 0xFFFD;
                    len = 1;
                }
            } else {
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

}  // namespace glyphs
