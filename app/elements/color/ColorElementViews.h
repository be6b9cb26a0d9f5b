#pragma once
// The views of the colour elements: an element box view whose content holds the element's
// controls, laid out for the content's size (and following it). Main thread.

#include <array>

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheelControl.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"

namespace colorelementviews {
struct RGBViews {
    Ref<ElementBoxView> box;
    Ref<ColorUIControl> swatch;
    Ref<ButtonUIObjectControl> sample, hsv;
    std::array<Ref<SliderUIObjectControl>, 4> sliders;  // A (red or hue) ... D (alpha)
};
// The sample toggle at the upper right, the HSV toggle at the lower right, the swatch between
// them, and the four sliders down the rest, red or hue on top and alpha at the bottom.
RGBViews makeRGBView(const gfx::Rect& frame, const Ref<ColorElementRGB>& element);
// The controls of a view made by makeRGBView (found among its content's subviews).
RGBViews rgbViewsOf(const Ref<ElementBoxView>& box);

struct HSVViews {
    Ref<ElementBoxView> box;
    Ref<ColorWheelControl> wheel;
    Ref<ButtonUIObjectControl> xy;
    std::array<Ref<SliderUIObjectControl>, 4> sliders;  // Hue (or X) ... Alpha
};
// The wheel with the four sliders laid out by the content's shape (ColorElementHSV::framesFor)
// and the mode toggle at the right end of the title strip.
HSVViews makeHSVView(const gfx::Rect& frame, const Ref<ColorElementHSV>& element);
}  // namespace colorelementviews
