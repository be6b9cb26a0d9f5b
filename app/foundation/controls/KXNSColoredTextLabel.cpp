#include "app/foundation/controls/KXNSColoredTextLabel.h"

Ref<KXNSColoredTextLabel> KXNSColoredTextLabel::initWithFrame(const gfx::Rect& frame) {
    return makeLabel<KXNSColoredTextLabel>(frame);
}

void KXNSColoredTextLabel::setAltColor(const std::optional<ui::Color>& c) {
    if (altColor_ && c && *altColor_ == *c) return;
    altColor_ = c;
    setNeedsColors(true);
    setNeedsDisplay(true);
}

void KXNSColoredTextLabel::redrawNotification() {
    setNeedsColors(true);
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) return;
    applyTheme(supplier->textLabelAttribs(), altColor_);
}
