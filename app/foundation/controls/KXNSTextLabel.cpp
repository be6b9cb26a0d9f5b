/*
 * Draws one string in the font and colour of the nearest format supplier. Moves in the view tree
 * and supplier changes only set needsColors_; the next drawRect then calls redrawNotification,
 * which fetches the attributes through themeAttribs and hands them to applyTheme. The redraw
 * notification takes the same path at once.
 */
#include "app/foundation/controls/KXNSTextLabel.h"

#include "app/foundation/controls/KXCell.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "app/foundation/ground/AppServices.h"

Ref<KXNSTextLabel> KXNSTextLabel::initWithFrame(const gfx::Rect& frame) { return makeLabel<KXNSTextLabel>(frame); }

Ref<KXNSTableViewTextLabel> KXNSTableViewTextLabel::initWithFrame(const gfx::Rect& frame) {
    return makeLabel<KXNSTableViewTextLabel>(frame);
}

KXNSTextLabel::KXNSTextLabel(const gfx::Rect& frame) : ui::View(frame) {}

void KXNSTextLabel::generalInit() {
    redrawObserver_ = themeobservers::observe(kRedrawLabelsNotificationName, selfRef<KXNSTextLabel>(),
                                              &KXNSTextLabel::redrawNotification);
    needsColors_ = true;
}

void KXNSTextLabel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(redrawObserver_);
    ui::View::prepareToBeDeleted();
}

std::string KXNSTextLabel::description() const { return "<" + className() + " \"" + string_ + "\">"; }

void KXNSTextLabel::setStringValue(const std::optional<std::string>& s) {
    string_ = s.value_or("");
    setNeedsDisplay(true);
}

void KXNSTextLabel::setTextColor(const std::optional<ui::Color>& c) {
    // No colour means keep the present one. Pure black is stored as (0.01, 0, 0) with alpha 1,
    // whatever alpha it came with.
    if (!c) return;
    textColor_ = c->red == 0 && c->green == 0 && c->blue == 0 ? ui::Color::deviceRGB(0.01, 0, 0, 1.0) : *c;
    setNeedsDisplay(true);
}

void KXNSTextLabel::setFont(const ui::Font& f) {
    font_ = f;
    setNeedsDisplay(true);
}

void KXNSTextLabel::setAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
}

void KXNSTextLabel::applyTheme(const std::optional<TextAttribs>& attribs,
                               const std::optional<ui::Color>& colorOverride) {
    if (attribs) {
        // The override replaces only the colour, and counts only when there are attributes at all.
        if (colorOverride)
            setTextColor(colorOverride);
        else if (attribs->color)
            setTextColor(attribs->color);
        if (attribs->font) setFont(*attribs->font);
    }
    // The label paints no background of its own, so the superview has to repaint what lies behind
    // the text.
    if (ui::View* sv = superview()) sv->setNeedsDisplay(true);
    needsColors_ = false;
}

void KXNSTextLabel::redrawNotification() {
    // Stays set if no supplier is found, so the next draw looks again.
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) return;
    applyTheme(themeAttribs(*supplier), std::nullopt);
}

// Takes the text attributes meant for table contents, so the label matches the cells; none without
// table attributes.
std::optional<TextAttribs> KXNSTableViewTextLabel::themeAttribs(FormatSupplier& supplier) {
    std::optional<TableAttribs> table = supplier.tableAttribs();
    return table ? table->textAttribs : std::nullopt;
}

void KXNSTextLabel::viewDidMoveToSuperview() {
    needsColors_ = true;
    setNeedsDisplay(true);
}

void KXNSTextLabel::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

void KXNSTextLabel::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    if (needsColors_) redrawNotification();
    KXCell::drawText(string_, font_, textColor_, bounds().insetBy(2, 0), ctx, alignment_);
}

// The label keeps no key for itself.
void KXNSTextLabel::keyDown(const ui::Event& e) { appservices::keyPressed(e); }
void KXNSTextLabel::keyUp(const ui::Event& e) { appservices::keyPressed(e); }
