/*
 * Turns a proportion and a position, both held in 0..1, into a knob rectangle, and turns presses
 * and drags back into a position. Hit testing and dragging both go through rectForPart, so a
 * subclass that lays the parts out differently changes them too. A press stores the hit part and
 * the grab offset, drags use them, and release clears the part. The action runs from presses and
 * drags, not from the setters.
 */
#include "platform/ui/Scroller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"

namespace ui {
Ref<Scroller> Scroller::initWithFrame(const gfx::Rect& frame) { return makeObject<Scroller>(frame); }

Scroller::Scroller(const gfx::Rect& frame) : View(frame) {}

void Scroller::setKnobProportion(double proportion) {
    // NaN or infinity becomes 1, which hides the knob; std::clamp alone would let NaN through.
    knobProportion_ = std::isfinite(proportion) ? std::clamp(proportion, 0.0, 1.0) : 1.0;
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double value) {
    doubleValue_ = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    setNeedsDisplay(true);
}

gfx::Rect Scroller::rectForPart(Part part) const {
    const gfx::Rect b = bounds();
    const bool vertical = isVertical();
    const double thickness = vertical ? b.width() : b.height();
    const double length = vertical ? b.height() : b.width();
    switch (part) {
        case kKnobSlot: return b;
        case kKnob: {
            if (knobProportion_ <= 0 || knobProportion_ >= 1 || length <= 0) return gfx::Rect();
            // The knob is at least as long as the bar is thick, but not longer than the slot. In a
            // bar 15 wide and 200 high, a proportion of 0.05 gives 10, raised to 15; at value 0.5
            // it starts at (200 - 15) * 0.5 = 92.5.
            const double knob = std::max(length * knobProportion_, std::min(length, thickness));
            const double start = (length - knob) * doubleValue_;
            return vertical ? gfx::Rect(b.x(), b.y() + length - start - knob, thickness, knob)
                            : gfx::Rect(b.x() + start, b.y(), knob, thickness);
        }
        default: return gfx::Rect();
    }
}

double Scroller::along(gfx::Point p) const {
    const gfx::Rect slot = rectForPart(kKnobSlot);
    return isVertical() ? slot.maxY() - p.y : p.x - slot.minX();
}

Scroller::Part Scroller::testPart(gfx::Point p) const {
    for (Part part : {kKnob, kDecrementLine, kIncrementLine}) {
        const gfx::Rect r = rectForPart(part);
        if (!r.isEmpty() && r.containsPoint(p)) return part;
    }
    const gfx::Rect slot = rectForPart(kKnobSlot);
    if (slot.isEmpty() || !slot.containsPoint(p)) return kNoPart;
    const gfx::Rect knob = rectForPart(kKnob);
    if (knob.isEmpty()) return kNoPart;
    const double knobStart = isVertical() ? slot.maxY() - knob.maxY() : knob.minX() - slot.minX();
    return along(p) < knobStart ? kDecrementPage : kIncrementPage;
}

void Scroller::mouseDown(const Event& e) {
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    hitPart_ = testPart(p);
    if (hitPart_ == kNoPart) return;
    if (hitPart_ == kKnob) {
        const gfx::Rect knob = rectForPart(kKnob), slot = rectForPart(kKnobSlot);
        // Keeps the distance from the knob's start to the pointer, so that the first drag does not
        // make the knob jump.
        grabOffset_ = along(p) - (isVertical() ? slot.maxY() - knob.maxY() : knob.minX() - slot.minX());
        return;
    }
    if (action_) action_(this);
}

void Scroller::mouseDragged(const Event& e) {
    if (hitPart_ != kKnob) return;
    const gfx::Rect knob = rectForPart(kKnob), slot = rectForPart(kKnobSlot);
    const double travel = (isVertical() ? slot.height() - knob.height() : slot.width() - knob.width());
    if (travel <= 0) return;
    const double start = along(convertPointFromView(e.locationInWindow, nullptr)) - grabOffset_;
    const double before = doubleValue_;
    setDoubleValue(start / travel);
    // Past either end the clamped value stays the same, so the action is not repeated.
    if (doubleValue_ != before && action_) action_(this);
}

void Scroller::mouseUp(const Event&) { hitPart_ = kNoPart; }
}  // namespace ui
