#pragma once
// A scroll bar drawn as a rounded slot, a rounded knob and, with arrows, two square arrow
// buttons, in the colours of the nearest format supplier (its background fills the slot,
// the table frame colour outlines it and paints the knob). Main thread.

#include <optional>

#include "app/foundation/windows/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class KXScroller : public ui::View, public FormatSupplierConsumer {
public:
    enum Part { kNoPart, kKnob, kKnobSlot, kDecrementLine, kIncrementLine };
    enum ArrowsPosition { kArrowsDefault = 0, kArrowsNone = 2 };
    enum ControlSize { kRegularControlSize = 0, kSmallControlSize = 1 };

    static Ref<KXScroller> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    // The colour pass: the supplier's background and table frame colour. Leaves needsColors
    // set (and the colours as they were) when there is no supplier or no table attributes.
    void tableRedrawNotification();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& context) override;
    bool needsColors() const { return needsColors_; }
    void setNeedsColors(bool flag) { needsColors_ = flag; }
    std::optional<ui::Color> fillColor() const { return fillColor_; }
    std::optional<ui::Color> frameColor() const { return frameColor_; }

    // The scroll bar's state: the knob's share of the slot (0..1, 1 or more: no knob) and its
    // position (0 at the top or left end).
    double knobProportion() const { return knobProportion_; }
    void setKnobProportion(double proportion);
    double doubleValue() const { return doubleValue_; }
    void setDoubleValue(double value);
    int arrowsPosition() const { return arrowsPosition_; }
    void setArrowsPosition(int position);
    int controlSize() const { return controlSize_; }
    void setControlSize(int size) { controlSize_ = size; }
    bool isVertical() const { return frame().height() >= frame().width(); }
    // Arrow squares sit at the bottom (vertical) or right (horizontal) end; the zero
    // rectangle for a part that is not shown.
    gfx::Rect rectForPart(Part part) const;

protected:
    explicit KXScroller(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void generalInit();

private:
    bool needsColors_ = true;
    std::optional<ui::Color> fillColor_;
    std::optional<ui::Color> frameColor_;
    double knobProportion_ = 1;
    double doubleValue_ = 0;
    int arrowsPosition_ = kArrowsDefault;
    int controlSize_ = kRegularControlSize;
    NotificationToken redrawObserver_;
};
