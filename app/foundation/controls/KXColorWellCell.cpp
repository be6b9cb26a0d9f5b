/*
 * Draws a colour as a swatch in a table cell or control. The colour comes from shownColor, the
 * area from swatchRect, and the backing fill from the table attributes of the nearest format
 * supplier. drawWithFrame replaces the base drawing completely, so no text is drawn and the
 * control view has to be recorded here. It paints from back to front: backing, colour, optional
 * triangle, frame.
 */
#include "app/foundation/controls/KXColorWellCell.h"

#include <algorithm>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/bufferpool/KXSizingTool.h"

Ref<KXColorWellCell> KXColorWellCell::make() { return makeObject<KXColorWellCell>(); }

// Copies its own list of fields and does not use copyBaseStateTo, so font, text colour, enabled,
// state and control view start at their defaults in the copy.
Ref<KXCell> KXColorWellCell::copyWithZone() const {
    Ref<KXColorWellCell> copy = make();
    copy->setFrameColor(frameColor());
    copy->setActionColor(actionColor());
    copy->setAction(action());
    copy->actionMode_ = actionMode_;
    copy->squared_ = squared_;
    copy->setRepresentedObject(representedObject());
    copy->representedColor_ = representedColor_;
    copy->setObjectValue(objectValue());
    return copy;
}

std::optional<ui::Color> KXColorWellCell::shownColor() const {
    // A represented colour wins; otherwise the object value is decoded, and if that gives nothing
    // the swatch is drawn white.
    return representedColor_ ? representedColor_ : keyedarchive::colorFromValue(objectValue());
}

gfx::Rect KXColorWellCell::swatchRect(const gfx::Rect& frame) const {
    gfx::Rect f(frame.x(), frame.y(), frame.width(), frame.height() - 1);
    if (!squared_) return f;
    // One unit of height is taken off first, so a 40 x 21 frame leaves 40 x 20 and a square of
    // side 20.
    double side = std::min(f.width(), f.height());
    return KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, side, side), f, KXSizingMode_Fit);
}

void KXColorWellCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    setControlView(view);
    std::optional<ui::Color> fill;
    if (FormatSupplier* supplier = view ? views::nearestFormatSupplier(view) : nullptr)
        if (auto table = supplier->tableAttribs()) fill = table->fill;
    const gfx::Rect r = swatchRect(frame);
    // Laid down first so that it shows through a translucent colour.
    if (fill) {
        ctx.setFillColor(*fill);
        ctx.fillRect(r);
    }
    const ui::Color frameColor = frameColor_.get().value_or(ui::Color::blackColor());
    const ui::Color actionColor = actionColor_.get().value_or(ui::Color::blackColor());
    const ui::Color color = shownColor().value_or(ui::Color::whiteColor());
    if (squared_) {
        bezierpaths::drawThreePieceGradientInRect(ctx, r.insetBy(1, 1),
                                                  {color.red, color.green, color.blue, color.alpha});
    } else {
        ctx.setFillColor(color);
        ctx.fillRect(r);
    }
    if (actionMode_ == 1) {
        // A 20 x 20 swatch leaves a 12 x 12 box; the triangle has its upright side on the left and
        // its tip halfway up the right edge.
        const gfx::Rect t = r.insetBy(4, 4);
        ctx.setFillColor(actionColor);
        ctx.beginPath();
        ctx.moveTo(t.x(), t.y());
        ctx.lineTo(t.x(), t.y() + t.height());
        ctx.lineTo(t.x() + t.width(), t.y() + t.height() / 2);
        ctx.closePath();
        ctx.fillPath();
    }
    ctx.setFillColor(frameColor);
    // Drawn last so that the colour does not cover the outline.
    controlart::frameRect(ctx, r);
}
