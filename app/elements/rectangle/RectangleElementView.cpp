/*
 * Builds the views of a rectangle element at frames worked out once from the content view's size.
 * Each slider control is linked to its edge model in the element, while the preview is handed the
 * element itself. Later size changes are left to the autoresizing masks.
 */
#include "app/elements/rectangle/RectangleElementView.h"

#include <algorithm>
#include <cmath>

namespace rectangleviews {

// The sliders are laid out like a pinwheel, each leaving one corner to its neighbour. For 200 x
// 120 the top is (0, 100, 179, 20), the right (180, 21, 20, 99) and the preview a 78-point square
// at (61, 21). The floor of 1 keeps lengths positive in tiny views.
Frames framesFor(double W, double H) {
    Frames f;
    f.top = gfx::Rect(0, H - 20, std::max(W - 21, 1.0), 20);
    f.bottom = gfx::Rect(21, 0, std::max(W - 21, 1.0), 20);
    f.left = gfx::Rect(0, 0, 20, std::max(H - 21, 1.0));
    f.right = gfx::Rect(W - 20, 21, 20, std::max(H - 21, 1.0));
    const double e = std::max(std::min(W, H) - 42, 1.0);
    f.preview = gfx::Rect(std::trunc((W - e) * 0.5), std::trunc((H - e) * 0.5), e, e);
    return f;
}

Views makeRectangleView(const gfx::Rect& frame, const Ref<RectangleElement>& element) {
    Views v;
    // Without an element every member stays null.
    if (!element) return v;
    v.box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = v.box->contentView();
    const Frames f = framesFor(content->frame().width(), content->frame().height());
    v.preview = RectangleUI::initWithFrame(f.preview, element);
    v.preview->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMaxXMargin | ui::kViewMinYMargin |
                                   ui::kViewMaxYMargin);
    content->addSubview(v.preview);
    auto slider = [&](const gfx::Rect& r, const Ref<SliderUIObject>& model, unsigned mask) {
        Ref<SliderUIObjectControl> s = SliderUIObjectControl::make(r);
        s->setAutoresizingMask(mask);
        model->addView(s->viewLink());
        content->addSubview(s);
        return s;
    };
    v.top = slider(f.top, element->topSlider(), ui::kViewWidthSizable | ui::kViewMinYMargin);
    v.right = slider(f.right, element->rightSlider(), ui::kViewHeightSizable | ui::kViewMinXMargin);
    v.bottom = slider(f.bottom, element->bottomSlider(), ui::kViewWidthSizable | ui::kViewMaxYMargin);
    v.left = slider(f.left, element->leftSlider(), ui::kViewHeightSizable | ui::kViewMaxXMargin);
    return v;
}

}  // namespace rectangleviews
