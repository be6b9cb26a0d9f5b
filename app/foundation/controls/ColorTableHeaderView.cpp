#include "app/foundation/controls/ColorTableHeaderView.h"

#include "app/foundation/controls/KXControlArtwork.h"

Ref<ColorTableHeaderView> ColorTableHeaderView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ColorTableHeaderView>(frame);
}

Ref<ColorTableCornerView> ColorTableCornerView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ColorTableCornerView>(frame);
}

void ColorTableCornerView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    std::optional<ui::Color> c = frameColor();
    if (!c) return;
    const gfx::Rect b = bounds();
    ctx.setFillColor(*c);
    controlart::frameRect(ctx, gfx::Rect(b.minX(), b.minY(), b.width() / 2, 1));
    ctx.setStrokeColor(*c);
    ctx.setLineWidth(1);
    ctx.strokeLine({b.x() + b.width() / 2, b.maxY()}, {b.x() + b.width() / 2, b.minY()});
}
