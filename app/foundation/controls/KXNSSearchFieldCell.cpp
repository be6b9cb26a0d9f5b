/*
 * Draws a search field as a capsule with a glass, the text or placeholder and a cancel mark, in
 * colours and tinted images cached from the format supplier nearest the control view.
 * redrawNotification fills that cache, either on a theme notification or from the drawing methods
 * while needsColors_ is set. It reaches the supplier through the control view, so the drawing
 * methods call setControlView first. glassRect and cancelRect fix the layout that the text is
 * fitted between.
 */
#include "app/foundation/controls/KXNSSearchFieldCell.h"

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/ThemeObservers.h"

Ref<KXNSSearchFieldCell> KXNSSearchFieldCell::make() { return initTextCell(""); }

Ref<KXNSSearchFieldCell> KXNSSearchFieldCell::initTextCell(const std::string& text) {
    Ref<KXNSSearchFieldCell> cell = makeObject<KXNSSearchFieldCell>();
    cell->setStringValue(text);
    cell->setEditable(true);
    cell->generalInit();
    return cell;
}

void KXNSSearchFieldCell::generalInit() {
    needsColors_ = true;
    auto self = selfRef<KXNSSearchFieldCell>();
    observers_ = {
        themeobservers::observe("KXRedrawTablesNotification", self, &KXNSSearchFieldCell::redrawNotification),
        themeobservers::observe("KXRedrawLabelsNotification", self, &KXNSSearchFieldCell::redrawNotification)};
}

void KXNSSearchFieldCell::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(observers_);
    KXCell::prepareToBeDeleted();
}

Ref<KXCell> KXNSSearchFieldCell::copyWithZone() const {
    Ref<KXNSSearchFieldCell> copy = makeObject<KXNSSearchFieldCell>();
    copyBaseStateTo(*copy);
    copy->searchMenu_ = searchMenu_;
    copy->placeholder_ = placeholder_;
    // Colours, tinted images and placeholder attributes are not handed over: generalInit leaves
    // needsColors_ set, so the copy fetches its own at its first draw. It also gives the copy its
    // own observers.
    copy->generalInit();
    return copy;
}

void KXNSSearchFieldCell::redrawNotification() {
    // Stays set until the last line, so a missing view, supplier or set of table attributes means
    // another try at the next draw.
    needsColors_ = true;
    ui::View* view = controlView();
    FormatSupplier* supplier = view ? views::nearestFormatSupplier(view) : nullptr;
    if (!supplier) return;
    if (auto bg = supplier->bgColor()) bgColor_ = bg;
    std::optional<TableAttribs> table = supplier->tableAttribs();
    if (!table) return;
    // Each value is replaced only when the supplier has one; otherwise the colour from the earlier
    // theme stays in use.
    if (table->fill) fillColor_ = table->fill;
    if (table->frame) frameColor_ = table->frame;
    if (table->textAttribs) {
        const TextAttribs& text = *table->textAttribs;
        if (text.color) {
            textColor_ = text.color;
            setTextColor(text.color);
            // Tinting happens here, once per colour pass, and not at each draw. Without a text
            // colour the images keep their earlier state, and drawing skips those that are null.
            magnifyingGlass_ = images::flippedImage(
                images::tintedImageWithColor(controlart::imageNamed("MagnifyingGlass"), text.color));
            triangle_ = images::flippedImage(
                images::tintedImageWithColor(controlart::imageNamed("DisclosureTriangle"), text.color));
        }
        if (text.font) setFont(text.font);
        placeholderAttribs_ = text;
    }
    view->setNeedsDisplay(true);
    needsColors_ = false;
}

void KXNSSearchFieldCell::getTextColor(ui::Color* text, ui::Color* background) const {
    // Either pointer may be null. Before a colour pass has found a theme colour, the cell's own
    // effective text colour stands in.
    if (text) *text = textColor_.value_or(effectiveTextColor());
    if (background) *background = ui::Color::clearColor();
}

gfx::Rect KXNSSearchFieldCell::glassRect(const gfx::Rect& frame) const {
    // For a frame of (0, 0, 200, 22), r is (2, 2, 196, 18); the 18-point square at its left
    // shrinks to 14 and moves right by 2, giving (6, 4, 14, 14).
    const gfx::Rect r = frame.insetBy(2, 2).integral();
    gfx::Rect g = gfx::Rect(r.origin, gfx::Size{r.height(), r.height()}).insetBy(2, 2).integral();
    g.origin.x += 2;
    return g;
}

gfx::Rect KXNSSearchFieldCell::cancelRect(const gfx::Rect& frame) const {
    const gfx::Rect r = frame.insetBy(2, 2).integral();
    const gfx::Rect g = glassRect(frame);
    // Takes its size and height from the glass, so the two line up. The frame of 200 x 22 gives x
    // = 2 + 196 - 14 - 2 = 182.
    return gfx::Rect(r.x() + r.width() - g.width() - 2, g.y(), g.width(), g.height());
}

void KXNSSearchFieldCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    drawBezeledBackgroundWithFrame(frame, view, ctx, false);
    drawInteriorWithFrame(frame, view, ctx);
}

void KXNSSearchFieldCell::drawBezeledBackgroundWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx,
                                                         bool) {
    setControlView(view);
    if (needsColors_) redrawNotification();
    gfx::Path capsule = bezierpaths::roundRectPathInRect(frame.insetBy(2, 2).integral(), 90);
    capsule.closePath();
    ctx.setLineWidth(1);
    if (fillColor_) {
        ctx.setFillColor(*fillColor_);
        ctx.fill(capsule);
    }
    if (frameColor_) {
        ctx.setStrokeColor(*frameColor_);
        ctx.stroke(capsule);
    }
}

void KXNSSearchFieldCell::drawInteriorWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    if (needsColors_) redrawNotification();
    // In a 200 x 22 frame without a menu the text starts at 20 + 3 = 23 and is 182 - 20 - 6 = 156
    // wide, ending 3 before the cancel mark. The lower bound of 0 keeps a narrow field from
    // getting a negative width.
    gfx::Rect g = glassRect(frame);
    const bool menu = searchMenu_ != nullptr;
    // The text (or the placeholder) after the glass and before the cancel mark.
    gfx::Rect text(g.maxX() + (menu ? 10 : 3), frame.y(), std::max(0.0, cancelRect(frame).x() - g.maxX() - 6),
                   frame.height());
    ui::Color textColor;
    getTextColor(&textColor, nullptr);
    if (!stringValue().empty()) {
        drawText(stringValue(), effectiveFont(), textColor, text, ctx);
    } else if (!placeholder_.empty()) {
        ui::Font font = placeholderAttribs_ && placeholderAttribs_->font ? *placeholderAttribs_->font : effectiveFont();
        drawText(placeholder_, font, textColor.withAlpha(textColor.alpha * 0.5), text, ctx);
    }
    // With a menu the fill reaches 8 past the glass to lie behind the triangle, still short of the
    // text, which then starts 10 past it.
    gfx::Rect fill = g;
    if (menu) fill.size.width += 8;
    if (fillColor_) ctx.setFillColor(*fillColor_);
    ctx.fillRect(fill);  // without a fill colour: whatever colour is current
    if (magnifyingGlass_) ctx.drawImage(*magnifyingGlass_, g);
    if (menu && triangle_)
        ctx.drawImage(*triangle_, gfx::Rect(gfx::Point{g.x() + g.width(), g.y() + 6}, triangle_->size()));
    // The mark is drawn whether or not the field holds text. Its disc needs the frame colour; the
    // cross needs both the fill and the text colour.
    const gfx::Rect c = cancelRect(frame);
    if (frameColor_) {
        ctx.setFillColor(*frameColor_);
        ctx.fillEllipse(c);
    }
    if (fillColor_ && textColor_) {
        ctx.setStrokeColor(*textColor_);
        ctx.setLineWidth(1);
        ctx.strokeLine({c.x() + 2, c.y() + 2}, {c.maxX() - 2, c.maxY() - 2});
        ctx.strokeLine({c.maxX() - 2, c.y() + 2}, {c.x() + 2, c.maxY() - 2});
    }
}
