/*
 * Draws a pop-up button's title and a pair of arrows, and keeps the colour and font for them. The
 * setters write a locked dictionary, and drawing and copying read both entries back under one lock
 * so that they belong together. generalInit creates that dictionary, so it must run on a new cell
 * before either setter or any drawing.
 */
#include "app/foundation/menus/KXNSPopUpButtonCell.h"

#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace {
constexpr double kArrowsWidth = 16;

void drawArrows(const gfx::Rect& frame, const ui::Color& color, gfx::Context& ctx) {
    // The arrows are centred in the strip at the right edge: with maxX 100 and a width of 16, cx
    // is 92 and each triangle spans 89 to 95. The two signs of dir mirror one triangle about the
    // middle line.
    const double cx = frame.maxX() - kArrowsWidth / 2, cy = frame.midY();
    ctx.saveGState();
    ctx.setFillColor(color);
    for (double dir : {1.0, -1.0}) {
        ctx.beginPath();
        ctx.moveTo(cx - 3, cy + dir * 1.5);
        ctx.lineTo(cx + 3, cy + dir * 1.5);
        ctx.lineTo(cx, cy + dir * 4.5);
        ctx.closePath();
        ctx.fillPath();
    }
    ctx.restoreGState();
}
}  // namespace

Ref<KXNSPopUpButtonCell> KXNSPopUpButtonCell::make() { return initTextCell(""); }

Ref<KXNSPopUpButtonCell> KXNSPopUpButtonCell::initTextCell(const std::string& title) {
    Ref<KXNSPopUpButtonCell> cell = makeObject<KXNSPopUpButtonCell>();
    cell->setStringValue(title);
    cell->generalInit();
    return cell;
}

void KXNSPopUpButtonCell::generalInit() { fontDict_ = MutLockDict<Value>::make(); }

Ref<KXCell> KXNSPopUpButtonCell::copyWithZone() const {
    Ref<KXNSPopUpButtonCell> copy = makeObject<KXNSPopUpButtonCell>();
    copyBaseStateTo(*copy);
    copy->generalInit();
    // The copy shares the menu object, so a font set on either cell also reaches the menu shown by
    // the other.
    copy->menu_ = menu_;
    copy->selected_ = selected_;
    std::optional<ui::Color> color;
    std::optional<ui::Font> font;
    fontDict_->readLocked([&] {
        color = keyedarchive::colorFromValue(fontDict_->objectForKey("NSColor"));
        font = keyedarchive::fontFromValue(fontDict_->objectForKey("NSFont"));
    });
    // An attribute that was never stored comes back empty, and the setters ignore it, so the copy
    // lacks it too.
    copy->setTextColor(color);
    copy->setFont(font);
    return copy;
}

void KXNSPopUpButtonCell::setTextColor(const std::optional<ui::Color>& color) {
    if (!color) return;
    fontDict_->lockSetObject(keyedarchive::colorValue(*color), "NSColor");
    if (ui::View* v = controlView()) v->setNeedsDisplay(true);
}

void KXNSPopUpButtonCell::setFont(const std::optional<ui::Font>& font) {
    if (!font) return;
    fontDict_->lockSetObject(keyedarchive::fontValue(*font), "NSFont");
    if (menu_) menu_->setFont(font);
    if (ui::View* v = controlView()) v->setNeedsDisplay(true);
}

std::optional<ui::Color> KXNSPopUpButtonCell::storedColor() const {
    return keyedarchive::colorFromValue(fontDict_->lockObjectForKey("NSColor"));
}

std::optional<ui::Font> KXNSPopUpButtonCell::storedFont() const {
    return keyedarchive::fontFromValue(fontDict_->lockObjectForKey("NSFont"));
}

std::string KXNSPopUpButtonCell::title() const {
    // With no menu, or no item at the selected index, the cell's string value is the title.
    if (menu_)
        if (Ref<ui::MenuItem> item = menu_->itemAtIndex(selected_)) return item->title();
    return stringValue();
}

gfx::Rect KXNSPopUpButtonCell::drawTitle(const std::string& title, const gfx::Rect& frame, ui::View* view,
                                         gfx::Context& ctx) {
    if (!view) return frame;
    std::optional<ui::Color> color;
    std::optional<ui::Font> font;
    fontDict_->readLocked([&] {
        // Both entries must be present. With just a colour or just a font, the title falls back to
        // the base class's pair below.
        if (fontDict_->dict().size() != 2) return;
        color = keyedarchive::colorFromValue(fontDict_->objectForKey("NSColor"));
        font = keyedarchive::fontFromValue(fontDict_->objectForKey("NSFont"));
    });
    if (color && font) return drawText(title, *font, *color, frame, ctx);
    return drawText(title, KXCell::effectiveFont(), KXCell::effectiveTextColor(), frame, ctx);
}

void KXNSPopUpButtonCell::drawInteriorWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    gfx::Rect titleFrame = titleRectForBounds(frame);
    // Room is kept for the arrows, and the width is clamped so that a title frame of 10 becomes 0
    // rather than -6.
    titleFrame.size.width = std::max(0.0, titleFrame.width() - kArrowsWidth);
    drawTitle(title(), titleFrame, view, ctx);
    // The arrows need only the stored colour, so they can take it before a font is set.
    drawArrows(frame, storedColor().value_or(effectiveTextColor()), ctx);
}
