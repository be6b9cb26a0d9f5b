#pragma once
// One line of text drawn with legacy GL from its font's shared atlas: an optional background
// with optionally rounded corners, one textured quad per character and an optional outline.
// The geometry (backing pixels) is built once into vertex memory, and by default a vertex
// buffer object from the text-label pool, until a property changes or the atlas announces a
// new layout. Configure on any thread, draw on another: the property lock is held for the whole
// draw and rebuild, so public operations must not be called from inside a draw. Lock order:
// the GL context's lock, the label's, then its atlas's.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/glkit/text/FontAtlasVertices.h"
#include "kits/glkit/text/KXFontAttributes.h"
#include "platform/foundation/ColorValue.h"
#include "platform/foundation/FontDescription.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"

namespace gl {
class Context;
}
class KXBuffer;
class FontAtlas;

class FontAtlasLabel : public Object {
    friend struct ::ObjectFactory;

public:
    // Corner bits of roundFlag (y up).
    enum : uint64_t { kCornerTopLeft = 1, kCornerTopRight = 2, kCornerBottomLeft = 4, kCornerBottomRight = 8 };

    static Ref<FontAtlasLabel> initWithString(const std::string& string, double backingMultiplier, bool antialias);
    static Ref<FontAtlasLabel> initWithString(const std::string& string, double backingMultiplier);
    static Ref<FontAtlasLabel> initWithString(const std::string& string, const std::string& fontName, double fontSize);
    static Ref<FontAtlasLabel> initWithString(const std::string& string,
                                              const std::optional<gfx::FontDescription>& font);
    static Ref<FontAtlasLabel> initWithString(const std::string& string);
    template <class... A>
    static Ref<FontAtlasLabel> createWithString(A&&... args) {
        return initWithString(std::forward<A>(args)...);
    }
    // The system label font at 12 points.
    static gfx::FontDescription defaultFont();

    void prepareToBeDeleted() override;

    std::string string() const;
    void setString(const std::optional<std::string>& string);  // nullopt: ""
    gfx::FontDescription font() const;
    void setFont(const std::optional<gfx::FontDescription>& font);  // nullopt: the default font
    double backingMultiplier() const;
    void setBackingMultiplier(double multiplier);  // 0 or less: 1
    bool antialias() const;
    void setAntialias(bool antialias);
    // Colours in any colour space are converted to device RGB; nullopt: opaque white (text) or
    // clear (background, outline). A colour that cannot be converted changes nothing.
    gfx::ColorValue fgColor() const;
    void setFGColor(const std::optional<KXSpacedColor>& color);
    gfx::ColorValue bgColor() const;
    void setBGColor(const std::optional<KXSpacedColor>& color);
    gfx::ColorValue strokeColor() const;
    void setStrokeColor(const std::optional<KXSpacedColor>& color);
    // Channels 0 to 1, clamped, each stored as the integer part of value x 255.
    void setTextColor(double r, double g, double b, double a);
    void setBGColor(double r, double g, double b, double a);
    void setStrokeColor(double r, double g, double b, double a);
    gfx::Size padding() const;
    void setPadding(gfx::Size padding);
    gfx::Point drawOrigin() const;
    void setDrawOrigin(gfx::Point origin);
    uint64_t roundFlag() const;
    void setRoundFlag(uint64_t mask);
    double roundAmount() const;
    void setRoundAmount(double radius);
    bool cacheAsVBO() const;
    void setCacheAsVBO(bool cache);

    void setFontAttributes(const std::optional<KXFontAttributes>& attributes);
    void setFontName(const std::string& name);
    void setFontSize(double size);
    double fontSize() const;
    void setLocalToBackingBoundsMultiplier(double multiplier) { setBackingMultiplier(multiplier); }
    double localToBackingBoundsMultiplier() const { return backingMultiplier(); }

    // Drawing: the point becomes the draw origin; the maximum width is accepted, not applied.
    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, double maxWidth, double sizeMultiplier);
    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, double maxWidth);
    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx);
    void drawInContext(const Ref<gl::Context>& ctx);
    void drawInContext(const Ref<gl::Context>& ctx, int32_t maxWidth);

    void updateVBOMem();
    void fontAtlasUpdateNotification(const Notification& note);
    // Size with padding, in whole points (rebuilds first when stale).
    gfx::Size labelSize();
    gfx::Size textSize() { return labelSize(); }

    // What the last rebuild made (for inspection).
    struct Counts {
        uint64_t bgTriFanCount, bgTriStripVertCount, charVertCount, strokeVertCount, vboMemSize;
    };
    Counts counts() const;
    std::vector<uint8_t> copyVertexData() const;
    bool needsNewVBO() const { return needsNewVBO_.load(); }
    Ref<KXBuffer> vbo() const;

    ~FontAtlasLabel() override;

protected:
    FontAtlasLabel();

private:
    void generalInit();
    void _updateVBOMem();
    void setChannels(uint8_t* target, double r, double g, double b, double a);
    void setColorFrom(uint8_t* target, const std::optional<KXSpacedColor>& color, const gfx::ColorValue& fallback);
    void markChangedIf(bool changed) {
        if (changed) needsNewVBO_ = true;
    }
    // A property read under the lock, and a property change that marks the vertices stale.
    template <class T>
    T lockedGet(const T& field) const {
        std::lock_guard guard(propLock_);
        return field;
    }
    template <class T>
    void lockedSet(T& field, const T& value) {
        std::lock_guard guard(propLock_);
        markChangedIf(!(value == field));
        field = value;
    }

    mutable std::mutex propLock_;
    std::string string_;
    gfx::FontDescription font_;
    double backingMultiplier_ = 1.0;
    bool antialias_ = true;
    uint8_t bgColors_[4] = {0, 0, 0, 0};
    uint8_t fgColors_[4] = {255, 255, 255, 255};
    uint8_t strokeColors_[4] = {0, 0, 0, 0};
    gfx::Size padding_{1, 1};
    gfx::Point drawOrigin_;
    uint64_t roundFlag_ = 0;
    double roundAmount_ = 0;
    bool cacheAsVBO_ = true;
    // Set by the atlas's notification without the property lock, so that removing the observer
    // under the lock never waits on a handler that waits for the lock.
    std::atomic<bool> needsNewVBO_{true};
    Ref<KXBuffer> vbo_;
    std::vector<uint8_t> vboMem_;
    uint64_t bgTriFanCount_ = 0;
    uint64_t bgTriStripVertCount_ = 0;
    uint64_t charVertCount_ = 0;
    uint64_t strokeVertCount_ = 0;
    gfx::Size labelBoundingSize_{1, 1};
    Ref<KXBuffer> atlasBuffer_;
    WeakRef<FontAtlas> observedAtlas_;
    NotificationToken atlasObserver_;
};
