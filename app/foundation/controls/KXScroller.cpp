/*
 * Draws a themed scroll bar and computes where its parts lie. The colours are looked up in one
 * pass and kept: a redraw notification runs the pass at once, while a new superview or supplier
 * only raises needsColors_ and asks for a display, so that the next draw runs it. Drawing takes
 * the place of each part from rectForPart, where a zero rectangle means the part is left out.
 */
#include "app/foundation/controls/KXScroller.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/additions/DrawingAdditions.h"

Ref<KXScroller> KXScroller::initWithFrame(const gfx::Rect& frame) {
    Ref<KXScroller> scroller = makeObject<KXScroller>(frame);
    scroller->generalInit();
    return scroller;
}

KXScroller::KXScroller(const gfx::Rect& frame) : ui::Scroller(frame) {}

void KXScroller::generalInit() {
    fillColor_.reset();
    frameColor_.reset();
    needsColors_ = true;
    // Weak, because the notification centre keeps the block: a strong reference would keep the
    // scroller alive for as long as it observes.
    WeakRef<KXScroller> weak = weakSelf<KXScroller>();
    redrawObserver_ = NotificationCenter::defaultCenter().addObserver("KXRedrawTablesNotification", nullptr,
                                                                      [weak](const Notification&) {
                                                                          if (auto self = weak.lock())
                                                                              self->tableRedrawNotification();
                                                                      });
}

void KXScroller::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (redrawObserver_) NotificationCenter::defaultCenter().removeObserver(redrawObserver_);
    redrawObserver_.reset();
    ui::Scroller::prepareToBeDeleted();
}

void KXScroller::tableRedrawNotification() {
    // Raised first so that both early returns leave the pass pending and the next draw tries
    // again.
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) return;
    std::optional<TableAttribs> attribs = supplier->tableAttribs();
    if (!attribs) return;
    // A colour the supplier lacks keeps its earlier value, and the pass still counts as done.
    if (auto bg = supplier->bgColor()) fillColor_ = bg;
    if (attribs->frame) frameColor_ = attribs->frame;
    setNeedsDisplay(true);
    needsColors_ = false;
}

void KXScroller::viewDidMoveToSuperview() {
    needsColors_ = true;
    setNeedsDisplay(true);
}

void KXScroller::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

void KXScroller::setArrowsPosition(int position) {
    arrowsPosition_ = position;
    setNeedsDisplay(true);
}

gfx::Rect KXScroller::rectForPart(Part part) const {
    const gfx::Rect b = bounds();
    const bool vertical = isVertical();
    const double thickness = vertical ? b.width() : b.height();
    const double length = vertical ? b.height() : b.width();
    // Too short a bar drops its arrows: at thickness 15 they need a length of 45.
    const bool arrows = arrowsPosition_ != kArrowsNone && length >= 3 * thickness;
    const double arrowSpace = arrows ? 2 * thickness : 0;
    // Along the bar: [slot][decrement][increment] from the top or left end.
    auto along = [&](double start, double extent) {
        return vertical ? gfx::Rect(b.x(), b.y() + length - start - extent, thickness, extent)
                        : gfx::Rect(b.x() + start, b.y(), extent, thickness);
    };
    const double slotLength = length - arrowSpace;
    switch (part) {
        case kKnobSlot: return along(0, slotLength);
        case kDecrementLine: return arrows ? along(slotLength, thickness) : gfx::Rect();
        case kIncrementLine: return arrows ? along(slotLength + thickness, thickness) : gfx::Rect();
        case kKnob: {
            const double proportion = knobProportion();
            if (proportion <= 0 || proportion >= 1 || slotLength <= 0) return gfx::Rect();
            // At least as long as the bar is thick, but no longer than the slot: 0.02 of 185 would
            // be 3.7 and becomes 15.
            const double knob = std::max(slotLength * proportion, std::min(slotLength, thickness));
            return along((slotLength - knob) * doubleValue(), knob);
        }
        default: break;
    }
    return gfx::Rect();
}

void KXScroller::drawRect(const gfx::Rect&, gfx::Context& context) {
    if (needsColors_) tableRedrawNotification();
    context.saveGState();
    // Half the line width in, so the outline stays inside the slot's rectangle.
    gfx::Path slot = bezierpaths::roundRectPathInRect(rectForPart(kKnobSlot).insetBy(0.5, 0.5), 5);
    slot.closePath();
    context.setLineWidth(1);
    if (fillColor_) context.setFillColor(*fillColor_);
    context.fill(slot);
    // Set as the fill as well, but only after the slot is filled, because the knob below is filled
    // with whatever colour is current.
    if (frameColor_) {
        context.setStrokeColor(*frameColor_);
        context.setFillColor(*frameColor_);
    }
    context.stroke(slot);

    const gfx::Rect knobRect = rectForPart(kKnob);
    if (knobRect != gfx::Rect()) {
        gfx::Path knob = bezierpaths::roundRectPathInRect(knobRect.insetBy(2, 2), 3);
        knob.closePath();
        context.fill(knob);
    }

    if (arrowsPosition_ != kArrowsNone) {
        for (Part part : {kIncrementLine, kDecrementLine}) {
            gfx::Rect r = rectForPart(part);
            if (r == gfx::Rect()) continue;
            r = gfx::Rect(1, r.y(), r.width() - 2, r.width() - 2);
            // Set again for each arrow, since the knob or the triangle before it left the frame
            // colour as the fill.
            if (fillColor_) context.setFillColor(*fillColor_);
            context.fillRect(r);
            const gfx::Rect t = r.insetBy(1, 1);
            if (!(t.width() > 0 && t.height() > 0)) continue;
            gfx::Path triangle;
            if (part == kIncrementLine) {
                triangle.moveTo({t.x(), t.y() + 1});
                triangle.lineTo({t.maxX(), t.y() + 1});
                triangle.lineTo({t.midX(), t.maxY() + 1});
            } else {
                triangle.moveTo({t.x(), t.maxY() + 1});
                triangle.lineTo({t.maxX(), t.maxY() + 1});
                triangle.lineTo({t.midX(), t.y() + 1});
            }
            triangle.closePath();
            if (frameColor_) context.setFillColor(*frameColor_);
            context.fill(triangle);
        }
    }
    context.restoreGState();
}
