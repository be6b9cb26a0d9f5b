#pragma once
// The view of a rectangle element: its element box with the top and bottom edge sliders along
// the content's top and bottom, the left and right ones up its sides, and the preview of canvas
// and rectangle (RectangleUI) centred between them. Main thread.

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/rectangle/RectangleUI.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"

namespace rectangleviews {
struct Views {
    Ref<ElementBoxView> box;
    Ref<SliderUIObjectControl> left, bottom, right, top;
    Ref<RectangleUI> preview;
};
Views makeRectangleView(const gfx::Rect& frame, const Ref<RectangleElement>& element);
// The frames of the four sliders and the preview in a content view of W x H (y up).
struct Frames {
    gfx::Rect top, bottom, left, right, preview;
};
Frames framesFor(double W, double H);
}  // namespace rectangleviews
