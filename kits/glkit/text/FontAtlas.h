#pragma once
// The process-wide glyph atlas of one font: every glyph labels have asked for, in glyph sets
// per backing multiplier and antialias setting, packed into one square RGBA bitmap (white, the
// coverage in alpha, straight alpha) uploaded as one texture from the text-label pool. When a
// glyph does not fit, the atlas grows (at most to the GL texture limit), redraws every glyph
// into a new texture and posts "kFontAtlasBufferRefreshNotification" on its own center, on the
// main thread. Lock order: a label's lock, then the atlas's.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/glkit/text/FontAtlasGlyphDictHolder.h"
#include "kits/glkit/text/SkylineBinPack.h"
#include "platform/foundation/FontDescription.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"

class KXBuffer;

class FontAtlas : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kFontAtlasBufferRefreshNotification = "kFontAtlasBufferRefreshNotification";
    // The 94 characters every glyph set starts with.
    static const std::u16string& defaultGlyphString();

    // The atlas class's own notification center.
    static NotificationCenter& notificationCenter();
    // The one atlas of the font (fonts that compare equal share it); nullptr for no font.
    static Ref<FontAtlas> fontAtlasForFont(const std::optional<gfx::FontDescription>& font);
    static Ref<FontAtlas> initWithFont(const std::optional<gfx::FontDescription>& font);

    // The largest side the atlas may grow to: the GL texture limit, or a smaller cap (0: none).
    static int maxAtlasSide();
    static void setAtlasSideCap(int side);

    // The glyph of one UTF-16 unit in the glyph set (multiplier > 0, antialias), cached first
    // when needed; nullptr for a longer string or a glyph that cannot be placed.
    Ref<FontAtlasGlyphInfo> glyphInfoForGlyphString(const std::u16string& glyph, double backingMultiplier,
                                                    bool antialias);
    // One info per UTF-16 unit of the string, in order; units without one are left out.
    std::vector<Ref<FontAtlasGlyphInfo>> glyphInfoForString(const std::u16string& string, double backingMultiplier,
                                                            bool antialias);
    std::vector<Ref<FontAtlasGlyphInfo>> glyphInfoForString(const std::string& utf8, double backingMultiplier,
                                                            bool antialias);
    Ref<KXBuffer> atlasBuffer() const;

    const gfx::FontDescription& font() const { return font_; }
    // The bitmap's side in pixels (0 before the first glyph set).
    gfx::Size cpuBufferSize() const;
    // A copy of the bitmap (rows first row first, RGBA), for inspection.
    std::vector<uint8_t> copyCPUBuffer() const;
    std::string description() const override;
    // Diagnostic: the bitmap as a PNG in ~/Desktop, named by date and a free counter.
    void _writeAtlasToDisk();
    ~FontAtlas() override;

protected:
    explicit FontAtlas(const gfx::FontDescription& font);

private:
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    Ref<FontAtlasGlyphDictHolder> _holderForBackingMultiplier(double multiplier, bool antialias) const;
    void _populateDefaultGlyphDictHolderForBackingMultiplier(double multiplier, bool antialias);
    void _resizeAtlas(gfx::Size size);
    void _updateTexture();
    // Packs and draws one glyph; false when it does not fit.
    bool _cacheGlyphForString(const std::u16string& glyph, double multiplier, bool antialias);
    // Straight alpha inside one rectangle of the bitmap (each pixel converted once, after drawing).
    void _unpremultiply(const PixelRect& rect);
    // The next side after a failed placement: 1.1 x, up to a multiple of 256, at most the limit.
    int grownSide() const;
    std::vector<double> distinctMultipliers() const;

    mutable std::recursive_mutex lock_;
    gfx::FontDescription font_;
    std::vector<uint8_t> cpuBuffer_;
    gfx::Size cpuBufferSize_;
    Ref<KXBuffer> atlasBuffer_;
    std::vector<Ref<FontAtlasGlyphDictHolder>> glyphHolders_;
    std::unique_ptr<SkylineBinPack> glyphPacker_;
};
