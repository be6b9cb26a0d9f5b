#pragma once
// The controls of a position element inside its element box's content view: the pad and the
// x and y slider controls of the element's slider models, laid out again whenever the view's
// size changes. A wide, tall or low area (width / height above 3 or below 1/3, or under 75
// points high) gets the compact form: the pad a fifth of the width on the left, the y slider
// below the x slider right of it. Otherwise the square form: the x slider along the top, the
// y slider up the right side, the pad in the rest. Main thread.

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/position/PositionUI.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"

class PositionElementControls : public ui::View {
    friend struct ::ObjectFactory;

public:
    struct Layout {
        gfx::Rect pad, xSlider, ySlider;
        bool compact = false;
    };
    static Layout layoutForFrame(const gfx::Rect& frame);

    // Fills the box's content view; nullptr without a box or an element.
    static Ref<PositionElementControls> initInBox(const Ref<ElementBoxView>& box, const Ref<PositionElement>& element);
    void prepareToBeDeleted() override;

    const Ref<PositionUI>& pad() const { return pad_; }
    const Ref<SliderUIObjectControl>& xSliderControl() const { return xSlider_; }
    const Ref<SliderUIObjectControl>& ySliderControl() const { return ySlider_; }
    void setFrame(const gfx::Rect& frame) override;
    void repositionElements();

protected:
    explicit PositionElementControls(const gfx::Rect& frame) : ui::View(frame) {}

private:
    Ref<PositionUI> pad_;
    Ref<SliderUIObjectControl> xSlider_, ySlider_;
};
