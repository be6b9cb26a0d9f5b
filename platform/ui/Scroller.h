#pragma once
// A scroll bar a scroll view can show in place of its own: knob proportion and position, the
// parts it is made of, and the tracking of presses and drags on them. Subclasses draw it and
// may lay out the parts differently (rectForPart). Main thread.

#include <functional>

#include "platform/ui/View.h"

namespace ui {
class Scroller : public View {
public:
    enum Part { kNoPart, kKnob, kKnobSlot, kDecrementLine, kIncrementLine, kDecrementPage, kIncrementPage };

    static Ref<Scroller> initWithFrame(const gfx::Rect& frame);

    // The knob's share of the slot (0..1; 1: the whole document shows, no knob) and its
    // position (0 at the top or left end, 1 at the other).
    double knobProportion() const { return knobProportion_; }
    virtual void setKnobProportion(double proportion);
    double doubleValue() const { return doubleValue_; }
    virtual void setDoubleValue(double value);
    bool isVertical() const { return frame().height() >= frame().width(); }
    // The bar's thickness when a scroll view tiles it.
    virtual double scrollerWidth() const { return 15; }

    // A part's rectangle in the bounds (the zero rectangle when not shown). The default: the
    // slot over the whole bounds, no arrows.
    virtual gfx::Rect rectForPart(Part part) const;
    // The part under a point of the bounds (pages for the slot either side of the knob).
    Part testPart(gfx::Point pointInView) const;
    // The part the user is working on during tracking.
    Part hitPart() const { return hitPart_; }
    // Runs after the user changed the value (knob drags) or asked for a line or page step.
    void setAction(std::function<void(Scroller*)> fn) { action_ = std::move(fn); }

    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;

protected:
    explicit Scroller(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    // Position along the slot from its top or left end.
    double along(gfx::Point p) const;
    double knobProportion_ = 1;
    double doubleValue_ = 0;
    Part hitPart_ = kNoPart;
    double grabOffset_ = 0;
    std::function<void(Scroller*)> action_;
};
}  // namespace ui
