#pragma once
// A short text drawn in a GL context as one textured quad. The text is rendered once into a
// bitmap (optional background fill and frame) and uploaded as a texture from the text-label
// pool; draws reuse it until the text, font, colours or backing scale change. The caller's
// context must have the vertex and texture-coordinate arrays and the texture target enabled.
// Lock order: the GL context's lock, the draw lock, then the property lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/glkit/text/KXFontAttributes.h"
#include "platform/foundation/ColorValue.h"
#include "platform/foundation/FontDescription.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace gl {
class Context;
}
class KXBuffer;

// A rendered bitmap: rows from the top, RGBA with straight alpha.
struct KXTextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

class KXGLStaticTextLabel : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXGLStaticTextLabel> initWithString(const std::string& string);
    static Ref<KXGLStaticTextLabel> createWithString(const std::string& string) { return initWithString(string); }
    void prepareToBeDeleted() override;

    // Alpha above 0 sets a device-RGB colour (channels clamped to 0...1); 0 or below removes it.
    void setTextColor(double r, double g, double b, double a);
    void setBGColor(double r, double g, double b, double a);
    void setStrokeColor(double r, double g, double b, double a);
    void setLocalToBackingBoundsMultiplier(double multiplier);
    double localToBackingBoundsMultiplier() const;

    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx);
    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, int32_t maxWidth);
    // A width limit of 0 or more squeezes a wider texture into limit x size multiplier.
    void drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, int32_t maxWidth, double sizeMultiplier);

    // The bitmap of the present settings; empty (0 x 0) for an empty string.
    KXTextBitmap _allocBitmapRep() const;

    std::string string() const;
    void setString(const std::string& string);
    std::optional<gfx::FontDescription> font() const;
    void setFont(const std::optional<gfx::FontDescription>& font);
    // Font and text colour (converted from its colour space to device RGB); nullopt does nothing.
    void setFontAttributes(const std::optional<KXFontAttributes>& attributes);
    gfx::Size padding() const;
    void setPadding(gfx::Size padding);
    std::optional<gfx::ColorValue> textColor() const;
    std::optional<gfx::ColorValue> bgColor() const;
    std::optional<gfx::ColorValue> strokeColor() const;
    // With a texture its pixel size; without, the text's size plus twice the padding, rounded up.
    gfx::Size labelSize() const;
    bool flipped() const { return flipped_; }
    void setFlipped(bool flipped) { flipped_ = flipped; }
    Ref<KXBuffer> buffer() const;

protected:
    explicit KXGLStaticTextLabel(const std::string& string) : string_(string) {}

private:
    void dropTexture();
    void setColor(std::optional<gfx::ColorValue>& slot, double r, double g, double b, double a);
    // Text size in points at the multiplier.
    gfx::Size textSizeLocked(double multiplier) const;

    mutable std::mutex propertyLock_;
    std::string string_;
    std::optional<gfx::ColorValue> textColor_;
    std::optional<gfx::ColorValue> bgColor_;
    std::optional<gfx::ColorValue> strokeColor_;
    double localToBackingBoundsMultiplier_ = 1.0;
    std::optional<gfx::FontDescription> font_;
    gfx::Size padding_{1, 1};
    bool flipped_ = false;
    mutable std::mutex drawLock_;
    Ref<KXBuffer> buffer_;
};
