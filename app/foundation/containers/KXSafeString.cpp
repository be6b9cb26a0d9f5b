#include "app/foundation/containers/KXSafeString.h"

#include <cmath>

#include "platform/ui/gfx/Context.h"

KXSafeString::KXSafeString(const std::string& text)
    : theString_(text), fontAttribs_{ui::Font("Lucida Grande", 9.0), ui::Color::deviceRGB(1.0, 0.0, 0.0, 1.0)} {}

Ref<KXSafeString> KXSafeString::initWithString(const std::string& text) {
    auto safe = makeObject<KXSafeString>(text);
    safe->recalculateTextSize_ = true;
    safe->measureIfStale();
    return safe;
}

void KXSafeString::measureIfStale() {
    std::lock_guard guard(lock_);
    if (!fontAttribs_.font) return;
    std::lock_guard sizeGuard(textSizeLock_);
    if (!recalculateTextSize_) return;
    gfx::Size size = fontAttribs_.font->sizeOfString(theString_);
    textSize_ = gfx::Size(std::ceil(size.width), std::ceil(size.height));
    recalculateTextSize_ = false;
}

void KXSafeString::draw(gfx::Point point, const TextAttribs& attributes, gfx::Context& context) {
    ui::Font font = attributes.font.value_or(ui::Font());
    context.saveGState();
    context.setFont(font);
    context.setFillColor(attributes.color.value_or(ui::Color::blackColor()));
    // drawText places the baseline; the point is the corner of the text box.
    double baseline = context.isFlipped() ? point.y + font.ascender() : point.y - font.descender();
    context.drawText(theString_, gfx::Point(point.x, baseline));
    context.restoreGState();
}

void KXSafeString::drawAtPoint(gfx::Point point, gfx::Context& context) {
    std::lock_guard guard(lock_);
    draw(point, fontAttribs_, context);
}

void KXSafeString::drawAtPoint(gfx::Point point, const TextAttribs& attributes, gfx::Context& context) {
    std::lock_guard guard(lock_);
    draw(point, attributes, context);
}

void KXSafeString::drawInRect(const gfx::Rect& rect, gfx::Context& context) {
    std::lock_guard guard(lock_);
    context.saveGState();
    if (fontAttribs_.font) context.setFont(*fontAttribs_.font);
    context.setFillColor(fontAttribs_.color.value_or(ui::Color::blackColor()));
    context.drawTextInRect(theString_, rect);
    context.restoreGState();
}

void KXSafeString::setFont(const ui::Font& font) {
    std::lock_guard guard(lock_);
    fontAttribs_.font = font;
    std::lock_guard sizeGuard(textSizeLock_);
    recalculateTextSize_ = true;
}

void KXSafeString::setForegroundColor(const ui::Color& color) {
    std::lock_guard guard(lock_);
    fontAttribs_.color = color;
}

void KXSafeString::setFontAttributes(const TextAttribs& attributes) {
    std::lock_guard guard(lock_);
    if (attributes.font) fontAttribs_.font = attributes.font;
    if (attributes.color) fontAttribs_.color = attributes.color;
    std::lock_guard sizeGuard(textSizeLock_);
    recalculateTextSize_ = true;
}

void KXSafeString::setString(const std::string& text) {
    std::lock_guard guard(lock_);
    theString_ = text;
    std::lock_guard sizeGuard(textSizeLock_);
    recalculateTextSize_ = true;
}

gfx::Size KXSafeString::textSize() {
    std::lock_guard guard(lock_);
    measureIfStale();
    std::lock_guard sizeGuard(textSizeLock_);
    return textSize_;
}

std::string KXSafeString::string() const {
    std::lock_guard guard(lock_);
    return theString_;
}

TextAttribs KXSafeString::fontAttribs() const {
    std::lock_guard guard(lock_);
    return fontAttribs_;
}
