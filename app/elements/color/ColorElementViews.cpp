/*
 * Lays out the controls of the two colour elements inside an element box view and ties each
 * control to a model the element owns. Buttons, swatch and wheel get their model on creation,
 * while a slider is made from a frame alone and joined to its model through addView. rgbViewsOf
 * goes the other way and recovers the controls of an existing box by comparing those models.
 * Without a matching element the result holds only null references.
 */
#include "app/elements/color/ColorElementViews.h"

#include <cmath>

namespace colorelementviews {

RGBViews makeRGBView(const gfx::Rect& frame, const Ref<ColorElementRGB>& element) {
    RGBViews v;
    if (!element) return v;
    v.box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = v.box->contentView();
    const double W = content->frame().width(), H = content->frame().height();
    v.sample = ButtonUIObjectControl::initWithFrame(gfx::Rect(W - 52, H - 22, 50, 20), element->sampleButton());
    v.sample->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    v.hsv = ButtonUIObjectControl::initWithFrame(gfx::Rect(W - 52, 0, 50, 20), element->hsvToggle());
    v.hsv->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMaxYMargin);
    // With H = 100 the swatch covers 21 to 77, one unit clear of the HSV toggle ending at 20 and
    // the sample toggle starting at 78. The floor of 1 keeps the height positive when H is 44 or
    // less.
    v.swatch = ColorUIControl::initWithFrame(gfx::Rect(W - 52, 21, 50, std::max(H - 44, 1.0)), element->colorUI());
    v.swatch->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewHeightSizable);
    // Each slider takes a quarter of the height less a gap of 2: H = 100 gives h = 23 and rows at
    // y = 75, 50, 25 and 0.
    const double h = std::trunc(H * 0.25) - 2;
    const Ref<SliderUIObject> models[4] = {element->sliderA(), element->sliderB(), element->sliderC(),
                                           element->sliderD()};
    for (int i = 0; i < 4; ++i) {
        // Alpha at the bottom, red or hue on top.
        const double y = (3 - i) * (h + 2);
        v.sliders[size_t(i)] = SliderUIObjectControl::make(gfx::Rect(0, y, std::max(W - 54, 1.0), std::max(h, 1.0)));
        v.sliders[size_t(i)]->setAutoresizingMask(ui::kViewWidthSizable);
        models[i]->addView(v.sliders[size_t(i)]->viewLink());
    }
    for (const Ref<ui::View>& control :
         {Ref<ui::View>(v.sample), Ref<ui::View>(v.swatch), Ref<ui::View>(v.hsv), Ref<ui::View>(v.sliders[3]),
          Ref<ui::View>(v.sliders[2]), Ref<ui::View>(v.sliders[1]), Ref<ui::View>(v.sliders[0])})
        content->addSubview(control);
    return v;
}

RGBViews rgbViewsOf(const Ref<ElementBoxView>& box) {
    RGBViews v;
    auto element = box ? std::dynamic_pointer_cast<ColorElementRGB>(box->element()) : nullptr;
    if (!element) return v;
    v.box = box;
    const Ref<SliderUIObject> models[4] = {element->sliderA(), element->sliderB(), element->sliderC(),
                                           element->sliderD()};
    // Controls are told apart by the model they show, not by their place among the subviews. One
    // that is not found stays null.
    for (const Ref<ui::View>& sub : box->contentView()->subviews()) {
        if (auto s = std::dynamic_pointer_cast<ColorUIControl>(sub)) v.swatch = s;
        if (auto b = std::dynamic_pointer_cast<ButtonUIObjectControl>(sub)) {
            if (b->myObject() == element->sampleButton()) v.sample = b;
            if (b->myObject() == element->hsvToggle()) v.hsv = b;
        }
        if (auto s = std::dynamic_pointer_cast<SliderUIObjectControl>(sub))
            for (size_t i = 0; i < 4; ++i)
                if (s->myObject() == models[i]) v.sliders[i] = s;
    }
    return v;
}

HSVViews makeHSVView(const gfx::Rect& frame, const Ref<ColorElementHSV>& element) {
    HSVViews v;
    if (!element) return v;
    v.box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = v.box->contentView();
    const gfx::Rect c = content->frame();
    const ColorElementHSV::Frames f = ColorElementHSV::framesFor(c.width(), c.height());
    v.wheel = ColorWheelControl::initWithFrame(f.wheel, element->colorUI());
    content->addSubview(v.wheel);
    // The toggle is a subview of the box, not of the content, so the content's origin is added in:
    // content at (2, 2) sized 200 x 150 puts it at x = 138, y = 153, just above the content.
    v.xy = ButtonUIObjectControl::initWithFrame(gfx::Rect(c.x() + c.width() - 64, c.y() + c.height() + 1, 64, 11),
                                                element->xyButton());
    v.xy->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    v.box->addSubview(v.xy);
    const Ref<SliderUIObject> models[4] = {element->sliderA(), element->sliderB(), element->sliderC(),
                                           element->sliderD()};
    // The index is unsigned, so it is tested before it is decremented: the body runs for 3, 2, 1,
    // 0 and then stops.
    for (size_t i = 4; i-- > 0;) {
        v.sliders[i] = SliderUIObjectControl::make(f.sliders[i]);
        models[i]->addView(v.sliders[i]->viewLink());
        content->addSubview(v.sliders[i]);
    }
    return v;
}

}  // namespace colorelementviews
