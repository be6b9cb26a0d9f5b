/*
 * Holds a control's value and draws it as one line of text. drawWithFrame notes the view and
 * passes on to drawInteriorWithFrame, which resolves font and colour and hands the padded frame to
 * the static drawText; other controls can call drawText without a cell. trackMouse is the input
 * side and sends the stored action. Subclasses replace single steps of this path.
 */
#include "app/foundation/controls/KXCell.h"

#include <cmath>

namespace {
constexpr double kTextPadding = 2;
}

Ref<KXCell> KXCell::initTextCell(const std::string& text) {
    Ref<KXCell> cell = makeObject<KXCell>();
    cell->setStringValue(text);
    return cell;
}

Ref<KXCell> KXCell::copyWithZone() const {
    // Makes a plain KXCell, so a subclass has to override this to keep its own type and fields.
    Ref<KXCell> copy = makeObject<KXCell>();
    copyBaseStateTo(*copy);
    return copy;
}

// A field added to the base must be added here too, or copies silently take its default.
void KXCell::copyBaseStateTo(KXCell& copy) const {
    copy.objectValue_ = objectValue_;
    copy.representedObject_ = representedObject_;
    copy.font_ = font_;
    copy.textColor_ = textColor_;
    copy.enabled_ = enabled_;
    copy.editable_ = editable_;
    copy.state_ = state_;
    copy.controlSize_ = controlSize_;
    copy.action_ = action_;
    copy.controlView_ = controlView_;
}

ui::Font KXCell::effectiveFont() const {
    if (font_) return *font_;
    // An explicit font wins over the control size; any size other than regular or small gets 9
    // points.
    double size = controlSize_ == kRegularControlSize ? ui::Font::systemFontSize()
                  : controlSize_ == kSmallControlSize ? ui::Font::smallSystemFontSize()
                                                      : 9;
    return ui::Font::systemFont(size);
}

ui::Color KXCell::effectiveTextColor() const {
    return textColor_.value_or(ui::Color::system(enabled_ ? "controlTextColor" : "disabledControlTextColor"));
}

ui::View* KXCell::controlView() const { return controlView_.lock().get(); }

void KXCell::setControlView(const ui::View* view) {
    controlView_ = view ? const_cast<ui::View*>(view)->weakSelf<ui::View>() : WeakRef<ui::View>();
}

void KXCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    drawInteriorWithFrame(frame, view, ctx);
}

void KXCell::drawInteriorWithFrame(const gfx::Rect& frame, ui::View*, gfx::Context& ctx) {
    drawText(stringValue(), effectiveFont(), effectiveTextColor(), titleRectForBounds(frame), ctx);
}

gfx::Rect KXCell::titleRectForBounds(const gfx::Rect& bounds) const { return bounds.insetBy(kTextPadding, 0); }

gfx::Size KXCell::cellSize() const {
    ui::Font f = effectiveFont();
    // Adds the same padding that titleRectForBounds takes off each side: text 30 wide needs a cell
    // of 34.
    return {f.widthOfString(stringValue()) + 2 * kTextPadding, std::ceil(f.lineHeight())};
}

bool KXCell::trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool) {
    // Event locations are in window coordinates and the frame is in the view's, so the point is
    // converted first. Without a view it is compared as it stands.
    gfx::Point p = view ? view->convertPointFromView(e.locationInWindow, nullptr) : e.locationInWindow;
    if (!enabled_ || !frame.containsPoint(p)) return false;
    // Sent at once on the press, with the view as sender; the release is not waited for.
    action_.perform(view);
    return true;
}

gfx::Rect KXCell::drawText(const std::string& text, const ui::Font& font, const ui::Color& color,
                           const gfx::Rect& frame, gfx::Context& ctx, gfx::TextAlignment alignment) {
    if (text.empty() || frame.isEmpty()) return gfx::Rect(frame.origin, gfx::Size{0, 0});
    const double ascent = font.ascender(), descent = font.descender();
    const double width = font.widthOfString(text), height = ascent - descent;
    double x = alignment == gfx::TextAlignment::Right    ? frame.maxX() - width
               : alignment == gfx::TextAlignment::Center ? frame.midX() - width / 2
                                                         : frame.minX();
    // The baseline: centred for either orientation of the view.
    double top = frame.minY() + (frame.height() - height) / 2;
    // The descender is negative. With ascent 9, descent -3 and a frame 20 high from 0, the text is
    // 12 high and top is 4; the baseline is 13 in a flipped view and 7 otherwise.
    double baseline = ctx.isFlipped() ? top + ascent : top - descent;
    ctx.saveGState();
    ctx.clipToRect(frame);
    ctx.setFont(font);
    ctx.setFillColor(color);
    ctx.drawText(text, {x, baseline});
    ctx.restoreGState();
    // The full extent of the text, which can be wider than the frame although the drawing was
    // clipped to it.
    return gfx::Rect(x, top, width, height);
}
