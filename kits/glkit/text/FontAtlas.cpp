/*
 * Draws the glyphs of a font into one square pixel buffer in memory, mirrors it in a texture for
 * text labels and tells callers where each glyph lies. A lookup goes from the registry's shared
 * atlas to the holder for its multiplier and antialias setting; a missing glyph is packed, drawn
 * and uploaded, and when it does not fit the atlas is rebuilt larger and the lookup repeated. The
 * pixel buffer, packer and holders describe the same layout and have to change together under
 * lock_. The underscore methods that change them do not take the lock themselves, so their caller
 * must hold it.
 */
#include "kits/glkit/text/FontAtlas.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include <zlib.h>

#include "kits/glkit/text/GlyphRasterizer.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/basics/MutLockDict.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/gl/ContextLock.h"

namespace {

MutLockDict<Ref<FontAtlas>>& registry() {
    static Ref<MutLockDict<Ref<FontAtlas>>> dict = MutLockDict<Ref<FontAtlas>>::make();
    return *dict;
}

// Four decimals decide whether two sizes share an atlas: 12 and 12.00001 both end in "@12.0000".
std::string registryKey(const gfx::FontDescription& font) {
    char size[32];
    std::snprintf(size, sizeof size, "@%.4f", font.pointSize);
    return font.fontName() + size;
}

// 0 means no cap beyond the texture limit.
std::atomic<int> sideCap{0};

// The rectangle-texture limit of the text-label pool's renderer, queried once.
int glTextureLimit() {
    static std::atomic<int> limit{0};
    if (int known = limit.load()) return known;
    Ref<KXBufferPool> pool = textLabelBufferPool();
    // The fallback is returned but not stored, so a later call asks GL again once a pool and its
    // context are available.
    if (!pool || !pool->context()) return 16384;
    gl::ContextLock lock(pool->context());
    if (!lock) return 16384;
    GLint value = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &value);
    if (value <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    if (value <= 0) return 16384;
    limit.store(value);
    return value;
}

// Each 16-bit unit is encoded on its own: 0xE9 is below 0x800 and becomes the bytes C3 A9.
std::string utf8(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

void appendBE32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data, as PNG
// readers expect.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBE32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    appendBE32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An 8-bit RGBA PNG of the rows (first row at the top); empty on failure.
std::string encodePNG(const std::vector<uint8_t>& rgba, int w, int h) {
    std::string raw;
    raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
    for (int y = 0; y < h; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered, so a 2 x 2 image gives 2 * (8 + 1)
        // = 18 raw bytes.
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(&rgba[size_t(y) * size_t(w) * 4]), size_t(w) * 4);
    }
    // compressBound gives the worst case to allocate; compress2 then overwrites packedSize with
    // the real length, to which the string is cut below.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), Z_BEST_SPEED) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::string header;
    appendBE32(header, uint32_t(w));
    appendBE32(header, uint32_t(h));
    // The explicit length is needed because the bytes include zeros, at which a plain C string
    // would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace

// Serves twice: as the glyphs a new set starts with and as the sample text whose width gives the
// first atlas size.
const std::u16string& FontAtlas::defaultGlyphString() {
    static const std::u16string text =
        u" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ`1234567890-=~!@#$%^&*()_+[]{}|;':\",./<>?";
    return text;
}

NotificationCenter& FontAtlas::notificationCenter() {
    // Never deleted, so it stays usable by code that runs during static destruction.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

Ref<FontAtlas> FontAtlas::fontAtlasForFont(const std::optional<gfx::FontDescription>& font) {
    if (!font) return nullptr;
    const std::string key = registryKey(*font);
    if (Ref<FontAtlas> existing = registry().lockObjectForKey(key)) return existing;
    Ref<FontAtlas> atlas = initWithFont(font);
    registry().lockSetObject(atlas, key);
    // Read back so that the caller gets the atlas the registry holds at that moment, which need
    // not be the one made here.
    return registry().lockObjectForKey(key);
}

// Makes an atlas outside the registry; fontAtlasForFont is the way to a shared one.
Ref<FontAtlas> FontAtlas::initWithFont(const std::optional<gfx::FontDescription>& font) {
    if (!font) return nullptr;
    return makeObject<FontAtlas>(*font);
}

// Starts without pixels or glyph sets; the first glyph lookup creates both.
FontAtlas::FontAtlas(const gfx::FontDescription& font)
    : font_(font), glyphPacker_(std::make_unique<SkylineBinPack>()) {}

FontAtlas::~FontAtlas() = default;

int FontAtlas::maxAtlasSide() {
    const int limit = glTextureLimit();
    const int cap = sideCap.load();
    return cap > 0 ? std::min(cap, limit) : limit;
}

// Negative values count as 0, no cap. An existing atlas is not shrunk at once; the new cap applies
// the next time a size is chosen.
void FontAtlas::setAtlasSideCap(int side) { sideCap.store(std::max(side, 0)); }

std::string FontAtlas::description() const {
    std::lock_guard guard(lock_);
    char text[128];
    std::snprintf(text, sizeof text, "<FontAtlas %s %.0fx%.0f, %zu sets>", registryKey(font_).c_str(),
                  cpuBufferSize_.width, cpuBufferSize_.height, glyphHolders_.size());
    return text;
}

void FontAtlas::_writeAtlasToDisk() {
    std::lock_guard guard(lock_);
    const int w = int(cpuBufferSize_.width), h = int(cpuBufferSize_.height);
    if (cpuBuffer_.empty() || w < 1 || h < 1) {
        KXLog("\t\terr: %s, rep nil", __func__);
        return;
    }
    const std::string png = encodePNG(cpuBuffer_, w, h);
    if (png.empty()) {
        KXLog("\t\terr: %s, new img nil", __func__);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path;
    for (int n = 0;; ++n) {
        char pattern[96], name[128];
        // Formatted in two passes: snprintf puts in the counter and turns each %% into %, and
        // strftime then fills in the date and time. The counter rises until the name is free, so
        // exports within one second do not overwrite each other.
        std::snprintf(pattern, sizeof pattern, "%%y.%%m.%%d-FontAtlasTestExport-%d-%%H.%%M.%%S.png", n);
        std::strftime(name, sizeof name, pattern, &local);
        path = paths::homeFolder() + "/Desktop/" + name;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) break;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        KXLog("\t\terr: %s, null destination", __func__);
        KXLog("\t\terr: %s, cant finalize", __func__);
        return;
    }
    file.write(png.data(), std::streamsize(png.size()));
    file.close();
    // Closing flushes the stream, so this test also catches write errors that show up only then.
    if (!file) KXLog("\t\terr: %s, cant finalize", __func__);
}

// The reference is current only until the next resize, which puts a new buffer in its place.
Ref<KXBuffer> FontAtlas::atlasBuffer() const {
    std::lock_guard guard(lock_);
    return atlasBuffer_;
}

gfx::Size FontAtlas::cpuBufferSize() const {
    std::lock_guard guard(lock_);
    return cpuBufferSize_;
}

std::vector<uint8_t> FontAtlas::copyCPUBuffer() const {
    std::lock_guard guard(lock_);
    return cpuBuffer_;
}

// Multipliers are compared exactly, so 2.0 and 2.0001 have separate sets.
Ref<FontAtlasGlyphDictHolder> FontAtlas::_holderForBackingMultiplier(double multiplier, bool antialias) const {
    for (const Ref<FontAtlasGlyphDictHolder>& holder : glyphHolders_)
        if (holder->antialias() == antialias && holder->backingMultiplier() == multiplier) return holder;
    return nullptr;
}

// The set sorts in ascending order; callers rely on the last entry being the largest.
std::vector<double> FontAtlas::distinctMultipliers() const {
    std::set<double> values;
    for (const Ref<FontAtlasGlyphDictHolder>& holder : glyphHolders_) values.insert(holder->backingMultiplier());
    return {values.begin(), values.end()};
}

void FontAtlas::_populateDefaultGlyphDictHolderForBackingMultiplier(double multiplier, bool antialias) {
    Ref<FontAtlasGlyphDictHolder> holder = _holderForBackingMultiplier(multiplier, antialias);
    if (!holder) {
        holder = FontAtlasGlyphDictHolder::initWithAntialias(antialias, multiplier);
        glyphHolders_.push_back(holder);
    }
    // These empty rectangles are placeholders: they only register which glyphs belong to the set,
    // and _resizeAtlas then packs each one and replaces its rectangle.
    for (char16_t unit : defaultGlyphString())
        holder->setGlyphInfo(FontAtlasGlyphInfo::initWithRect(gfx::Rect(), false), std::u16string(1, unit));
    const std::vector<double> multipliers = distinctMultipliers();
    const double largest = multipliers.empty() ? multiplier : multipliers.back();
    const double width = glyphs::widthOf(font_, 1.0, defaultGlyphString());
    // The side is a quarter of the sample text's width at the largest multiplier: a width of 800
    // at multiplier 2 gives 400. If that proves too small, _resizeAtlas grows it.
    const double side = std::min(std::trunc(width * largest / 4.0), double(maxAtlasSide()));
    // _resizeAtlas returns early when the size is unchanged. Without this reset, a second set that
    // leads to the same side would keep its placeholders.
    cpuBufferSize_ = gfx::Size{1, 1};
    _resizeAtlas(gfx::Size{side, side});
}

// A tenth more, rounded up to a multiple of 256: 400 gives 440 and then 512. For a side of at
// least 1 below the limit the result is always larger, which lets the retry loops end.
int FontAtlas::grownSide() const {
    int grown = int(1.1 * cpuBufferSize_.width);
    if (grown % 256 != 0) grown = (grown / 256 + 1) * 256;
    return std::min(grown, maxAtlasSide());
}

// Rebuilds the whole atlas, since a new size discards the packer's layout: every glyph known to
// the holders is packed and drawn again. Each failed round tries a larger side until everything
// fits or the limit is reached, where glyphs without room are dropped.
void FontAtlas::_resizeAtlas(gfx::Size size) {
    for (;;) {
        if (size.width < 1 || size.height < 1 || size == cpuBufferSize_) return;
        const std::vector<double> multipliers = distinctMultipliers();
        cpuBufferSize_ = size;
        const int w = int(std::ceil(size.width)), h = int(std::ceil(size.height));
        cpuBuffer_.assign(size_t(w) * size_t(h) * 4, 0);
        atlasBuffer_.reset();
        // Without a pool the texture buffer stays null, but the pixels in memory are still built.
        if (Ref<KXBufferPool> pool = textLabelBufferPool()) atlasBuffer_ = pool->allocBGRTexSized(size);
        glyphPacker_->Init(int(size.width), int(size.height));

        // At the largest side, glyphs that do not fit are dropped instead of growing further.
        const bool atLimit = int(size.width) >= maxAtlasSide();
        bool failed = false;
        // Goes from the largest multiplier down, so the biggest cells are placed while the atlas
        // is still empty.
        for (auto m = multipliers.rbegin(); m != multipliers.rend() && !failed; ++m) {
            // A copy, because _cacheGlyphForString can append to glyphHolders_, which would
            // invalidate an iteration over the member itself.
            const std::vector<Ref<FontAtlasGlyphDictHolder>> holders = glyphHolders_;
            for (const Ref<FontAtlasGlyphDictHolder>& holder : holders) {
                if (holder->backingMultiplier() != *m) continue;
                for (const std::u16string& glyph : holder->allGlyphs()) {
                    if (_cacheGlyphForString(glyph, *m, holder->antialias())) continue;
                    if (!atLimit) {
                        failed = true;
                        break;
                    }
                    holder->removeGlyphInfo(glyph);
                    KXLog("\t\terr: atlas at its largest size, glyph %s dropped, %s", utf8(glyph).c_str(), __func__);
                }
                if (failed) break;
            }
        }
        if (failed) {
            KXLog("\t\terr: bailing, proposed atlas size too small, trying again %s", __func__);
            std::string sets;
            for (const Ref<FontAtlasGlyphDictHolder>& holder : glyphHolders_) sets += holder->description() + " ";
            KXLog("\t\tfont is %s, holders are %s", registryKey(font_).c_str(), sets.c_str());
            // cpuBufferSize_ already holds the size that just failed, so growth starts from there.
            const double grown = grownSide();
            size = gfx::Size{grown, grown};
            continue;
        }
        _updateTexture();
        // The notification is queued rather than posted here, so observers run after this call,
        // and the captured reference keeps the atlas alive until then.
        Ref<FontAtlas> self = std::static_pointer_cast<FontAtlas>(shared_from_this());
        dispatch::async(dispatch::main(),
                        [self] { FontAtlas::notificationCenter().post(kFontAtlasBufferRefreshNotification, self); });
        return;
    }
}

// Uploads the whole pixel buffer, even after a single new glyph.
void FontAtlas::_updateTexture() {
    if (!atlasBuffer_ || cpuBuffer_.empty()) return;
    Ref<KXBufferPool> pool = textLabelBufferPool();
    if (!KXBufferPool::pushProperlySizedRAM(cpuBuffer_.data(), atlasBuffer_, pool ? pool->context() : nullptr))
        KXLog("\t\terr: upload failed, %s", __func__);
}

// Packs one glyph, records its rectangle and draws it into the pixel buffer. The texture is left
// alone, so the caller has to run _updateTexture afterwards. False means that the input was
// refused or that the packer had no room; in both cases no rectangle is recorded.
bool FontAtlas::_cacheGlyphForString(const std::u16string& glyph, double m, bool antialias) {
    if (glyph.size() != 1 || !(m > 0) || cpuBuffer_.empty()) return false;
    Ref<FontAtlasGlyphDictHolder> holder = _holderForBackingMultiplier(m, antialias);
    if (!holder) {
        holder = FontAtlasGlyphDictHolder::initWithAntialias(antialias, m);
        glyphHolders_.push_back(holder);
    }
    const char32_t code = glyph[0];
    const double advance = glyphs::advanceOf(font_, m, code);
    const glyphs::LineMetrics line = glyphs::lineMetrics(font_, m);
    // Adds m pixels of padding on each side: an advance of 7.3 at m = 2 gives 8 + 4 = 12.
    const int paddedW = int(std::ceil(advance) + 2 * m);
    const int paddedH = int(std::ceil(line.height()) + 2 * m);
    const SkylineBinPack::Rect placed = glyphPacker_->Insert(paddedW, paddedH, SkylineBinPack::LevelMinWasteFit);
    if (placed.width == 0 || placed.height == 0) {
        KXLog("\t\tERR: couldn't pack in glyph, %s.  %s", __func__, utf8(glyph).c_str());
        return false;
    }
    // The packer may turn a cell by a quarter: a request for 12 x 20 that comes back as 20 x 12 is
    // rotated.
    const bool rotated = placed.width != paddedW || placed.height != paddedH;
    // Takes the padding off again: a 12 x 20 cell placed at (30, 40) with m = 2 gives a glyph
    // rectangle from (32, 42) to (40, 58).
    const double x0 = std::floor(placed.x + m), y0 = std::floor(placed.y + m);
    const double x1 = std::ceil(placed.x + placed.width - m), y1 = std::ceil(placed.y + placed.height - m);
    const gfx::Rect g(x0, y0, x1 - x0, y1 - y0);
    holder->setGlyphInfo(FontAtlasGlyphInfo::initWithRect(g, rotated), glyph);

    // White with its coverage, drawn premultiplied (source over), clipped to the padded place.
    glyphs::GlyphImage image;
    // When there is no image to draw, the cell stays transparent and the glyph still counts as
    // cached, so it is not tried again on each lookup.
    if (glyphs::renderGlyph(font_, m, code, antialias, image)) {
        // The row stride has to be computed as in _resizeAtlas, which sized the buffer with the
        // same rounding.
        const int side = int(std::ceil(cpuBufferSize_.width));
        const int baseline = int(std::lround(-line.descender));
        for (int row = 0; row < image.rows; ++row) {
            for (int col = 0; col < image.width; ++col) {
                const uint8_t a = image.at(col, row);
                if (!a) continue;
                const int gx = image.left + col;
                // Image rows run downwards while gy counts up from the bottom of the line: with
                // baseline 4 and top 10, row 0 lands at 13 and row 13 at 0.
                const int gy = baseline + image.top - 1 - row;
                // In a turned cell the glyph's upward direction runs towards smaller x and its
                // rightward direction towards larger y.
                const int bx = rotated ? int(g.maxX()) - 1 - gy : int(g.minX()) + gx;
                const int by = rotated ? int(g.minY()) + gx : int(g.minY()) + gy;
                // The test uses the padded cell, not the glyph rectangle, so strokes that overhang
                // by up to the padding are kept while neighbouring cells stay untouched.
                if (bx < placed.x || bx >= placed.x + placed.width || by < placed.y || by >= placed.y + placed.height)
                    continue;
                uint8_t* px = &cpuBuffer_[(size_t(by) * size_t(side) + size_t(bx)) * 4];
                // The cell starts at zero, so coverage 128 puts 128 into all four channels;
                // _unpremultiply then turns that into white, 255, with alpha 128.
                for (int k = 0; k < 4; ++k) px[k] = uint8_t(a + px[k] * (255 - a) / 255);
            }
        }
    }
    _unpremultiply(PixelRect{placed.x, placed.y, placed.width, placed.height});
    return true;
}

void FontAtlas::_unpremultiply(const PixelRect& rect) {
    const int side = int(std::ceil(cpuBufferSize_.width));
    const int height = int(std::ceil(cpuBufferSize_.height));
    if (cpuBuffer_.empty() || side < 1 || height < 1) return;
    const int xEnd = std::min(rect.x + rect.width, side), yEnd = std::min(rect.y + rect.height, height);
    for (int y = std::max(rect.y, 0); y < yEnd; ++y) {
        for (int x = std::max(rect.x, 0); x < xEnd; ++x) {
            uint8_t* px = &cpuBuffer_[(size_t(y) * size_t(side) + size_t(x)) * 4];
            const int a = px[3];
            // Alpha 0 would divide by zero, and at 255 the colour is already the same in both
            // forms.
            if (a == 0 || a == 255) continue;
            for (int k = 0; k < 3; ++k) px[k] = uint8_t(std::min(255, px[k] * 255 / a));
        }
    }
}

// The first request for a pair of multiplier and antialias setting builds its default set; other
// glyphs are added when first asked for. Returns nullptr for more than one unit, a multiplier that
// is not positive (NaN included), or a glyph that cannot be placed.
Ref<FontAtlasGlyphInfo> FontAtlas::glyphInfoForGlyphString(const std::u16string& glyph, double m, bool antialias) {
    if (glyph.size() > 1 || !(m > 0)) return nullptr;
    for (;;) {
        // Taken anew in each round, so other threads can get in between; the holder is therefore
        // looked up again each time.
        std::lock_guard guard(lock_);
        Ref<FontAtlasGlyphDictHolder> holder = _holderForBackingMultiplier(m, antialias);
        if (!holder) {
            _populateDefaultGlyphDictHolderForBackingMultiplier(m, antialias);
            holder = _holderForBackingMultiplier(m, antialias);
            if (!holder) return nullptr;
        }
        if (Ref<FontAtlasGlyphInfo> info = holder->glyphInfoForCharString(glyph)) return info;
        if (glyph.empty()) return nullptr;
        if (_cacheGlyphForString(glyph, m, antialias)) {
            _updateTexture();
            return holder->glyphInfoForCharString(glyph);
        }
        // Without pixels there is nothing to enlarge, as growing from side 0 gives 0 again.
        if (cpuBuffer_.empty()) return nullptr;
        KXLog("\t\terr: %s, couldnt cache glyph for string %s", __func__, utf8(glyph).c_str());
        if (int(cpuBufferSize_.width) >= maxAtlasSide()) {
            KXLog("\t\terr: atlas at its largest size, glyph %s left out, %s", utf8(glyph).c_str(), __func__);
            return nullptr;
        }
        const double grown = grownSide();
        // The rebuild covers only glyphs already in the holders; the one asked for is cached by
        // the next round.
        _resizeAtlas(gfx::Size{grown, grown});
    }
}

// Units without glyph information are skipped, so the result can be shorter than the string and
// its indices need not match character positions.
std::vector<Ref<FontAtlasGlyphInfo>> FontAtlas::glyphInfoForString(const std::u16string& string, double m,
                                                                   bool antialias) {
    std::vector<Ref<FontAtlasGlyphInfo>> infos;
    infos.reserve(string.size());
    for (char16_t unit : string)
        if (Ref<FontAtlasGlyphInfo> info = glyphInfoForGlyphString(std::u16string(1, unit), m, antialias))
            infos.push_back(info);
    return infos;
}

std::vector<Ref<FontAtlasGlyphInfo>> FontAtlas::glyphInfoForString(const std::string& utf8Text, double m,
                                                                   bool antialias) {
    return glyphInfoForString(glyphs::utf16(utf8Text), m, antialias);
}
