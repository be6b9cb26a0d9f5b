#pragma once
// A scroll bar drawn as a rounded slot, a rounded knob and, with arrows, two square arrow
// buttons, in the colours of the nearest format supplier (its background fills the slot,
// the table frame colour outlines it and paints the knob). Main thread.

#include <optional>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Scroller.h"

class KXScroller : public ui::Scroller, public FormatSupplierConsumer {
public:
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

    int arrowsPosition() const { return arrowsPosition_; }
    void setArrowsPosition(int position);
    int controlSize() const { return controlSize_; }
    void setControlSize(int size) { controlSize_ = size; }
    double scrollerWidth() const override { return controlSize_ == kSmallControlSize ? 11 : 15; }
    // Arrow squares sit at the bottom (vertical) or right (horizontal) end; the zero
    // rectangle for a part that is not shown.
    gfx::Rect rectForPart(Part part) const override;

protected:
    explicit KXScroller(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    void generalInit();

private:
    bool needsColors_ = true;
    std::optional<ui::Color> fillColor_;
    std::optional<ui::Color> frameColor_;
    int arrowsPosition_ = kArrowsDefault;
    int controlSize_ = kRegularControlSize;
    NotificationToken redrawObserver_;
};
