#pragma once
// A drawable string with its own text attributes and a cached text size, safe to draw on a
// render thread while the main thread edits it: a recursive mutex serialises drawing and
// editing; the size is re-measured lazily after a change of text or font.

#include <mutex>
#include <string>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Font.h"

namespace gfx {
class Context;
}

class KXSafeString : public Object {
public:
    // Font "Lucida Grande" 9 pt, opaque red.
    static Ref<KXSafeString> initWithString(const std::string& text);
    static Ref<KXSafeString> createWithString(const std::string& text) { return initWithString(text); }

    // The text box's origin at point (its bottom left, or top left in a flipped context).
    void drawAtPoint(gfx::Point point, gfx::Context& context);
    void drawAtPoint(gfx::Point point, const TextAttribs& attributes, gfx::Context& context);
    void drawInRect(const gfx::Rect& rect, gfx::Context& context);

    void setFont(const ui::Font& font);
    void setForegroundColor(const ui::Color& color);
    // The given attributes win over the own.
    void setFontAttributes(const TextAttribs& attributes);
    void setString(const std::string& text);
    // Width and height rounded up to whole points.
    gfx::Size textSize();
    std::string string() const;
    TextAttribs fontAttribs() const;

protected:
    explicit KXSafeString(const std::string& text);
    friend struct ::ObjectFactory;

private:
    void measureIfStale();
    void draw(gfx::Point point, const TextAttribs& attributes, gfx::Context& context);

    mutable std::recursive_mutex lock_;  // guards theString_ and fontAttribs_
    std::string theString_;
    TextAttribs fontAttribs_;
    std::mutex textSizeLock_;  // guards textSize_ and recalculateTextSize_, taken inside lock_
    gfx::Size textSize_;
    bool recalculateTextSize_ = false;
};
