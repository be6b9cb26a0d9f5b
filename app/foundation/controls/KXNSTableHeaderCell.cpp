/*
 * Draws a themed table header in two layers, a flat fill and then the title over it.
 */
#include "app/foundation/controls/KXNSTableHeaderCell.h"

#include "app/foundation/controls/KXCell.h"

Ref<KXNSTableHeaderCell> KXNSTableHeaderCell::initTextCell(const std::string& title) {
    return makeObject<KXNSTableHeaderCell>(title);
}

void KXNSTableHeaderCell::drawBezelWithFrame(const gfx::Rect& frame, bool, const std::optional<ui::Color>& headerColor,
                                             gfx::Context& ctx) const {
    // Without a header colour nothing is filled, and the title is still drawn.
    if (!headerColor) return;
    ctx.setFillColor(*headerColor);
    ctx.fillRect(frame);
}

void KXNSTableHeaderCell::drawWithFrame(const gfx::Rect& frame, const std::optional<ui::Color>& headerColor,
                                        gfx::Context& ctx) const {
    drawBezelWithFrame(frame, false, headerColor, ctx);
    // Font and colour fall back separately, so attributes with just a colour keep it and use the
    // small system font.
    ui::Font font = titleAttribs_ && titleAttribs_->font ? *titleAttribs_->font
                                                         : ui::Font::systemFont(ui::Font::smallSystemFontSize());
    ui::Color color =
        titleAttribs_ && titleAttribs_->color ? *titleAttribs_->color : ui::Color::system("headerTextColor");
    KXCell::drawText(title_, font, color, frame.insetBy(3, 0), ctx);
}
