/*
 * Builds the pad and two slider controls for a position element and places them in the box's
 * content view. initInBox links each control to its slider model, and both it and setFrame go
 * through repositionElements. That hands the view's bounds to layoutForFrame, which only computes
 * rectangles and touches no view.
 */
#include "app/elements/position/PositionElementControls.h"

#include <cmath>

namespace {
gfx::Rect integral(const gfx::Rect& r) {
    const double x0 = std::floor(r.x()), y0 = std::floor(r.y());
    return {x0, y0, std::ceil(r.x() + r.width()) - x0, std::ceil(r.y() + r.height()) - y0};
}
}  // namespace

PositionElementControls::Layout PositionElementControls::layoutForFrame(const gfx::Rect& frame) {
    const double x0 = frame.x(), y0 = frame.y(), w = frame.width(), h = frame.height();
    Layout layout;
    // Avoids dividing by a zero height, which is compact anyway.
    const double ratio = h > 0 ? w / h : 0;
    layout.compact = h <= 0 || ratio > 3 || ratio < 1.0 / 3 || h < 75;
    if (layout.compact) {
        layout.pad = integral(gfx::Rect(0, 0, w / 5, h));
        const double m = layout.pad.x() + layout.pad.width();
        // Two rows of this height and a gap of 2 fit the pad's height. An area of 300 x 60 gives a
        // 60 x 60 pad and rows 29 high at y 0 and 31.
        const double s = std::trunc(layout.pad.height() / 2 - 1);
        layout.ySlider = gfx::Rect(m, layout.pad.y(), w - m - 2, s);
        layout.xSlider = gfx::Rect(m, layout.pad.y() + s + 2, w - m - 2, s);
    } else {
        const double top = y0 + h;
        // An area of 200 x 100 gives an x slider of 183 x 17 at y 83, a y slider of 17 x 83 at x
        // 183 and a pad of 181 x 81.
        layout.xSlider = integral(gfx::Rect(x0, top - 17, w - 17, 17));
        layout.ySlider = integral(gfx::Rect(layout.xSlider.x() + layout.xSlider.width(), y0, 17, h - 17));
        layout.pad = gfx::Rect(x0, y0, layout.ySlider.x() - 2 - x0, layout.xSlider.y() - 2 - y0);
    }
    return layout;
}

Ref<PositionElementControls> PositionElementControls::initInBox(const Ref<ElementBoxView>& box,
                                                                const Ref<PositionElement>& element) {
    if (!box || !element) return nullptr;
    const Ref<ui::View>& content = box->contentView();
    Ref<PositionElementControls> controls =
        makeObject<PositionElementControls>(gfx::Rect(gfx::Point{0, 0}, content->bounds().size));
    controls->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    controls->pad_ = PositionUI::initWithFrame({}, element);
    controls->xSlider_ = SliderUIObjectControl::make({});
    controls->ySlider_ = SliderUIObjectControl::make({});
    element->xSlider()->addView(controls->xSlider_->viewLink());
    element->ySlider()->addView(controls->ySlider_->viewLink());
    controls->addSubview(controls->pad_);
    controls->addSubview(controls->xSlider_);
    controls->addSubview(controls->ySlider_);
    // The frame given at construction does not pass through the setFrame override, so the first
    // layout is asked for here, before the view is shown.
    controls->repositionElements();
    content->addSubview(controls);
    return controls;
}

void PositionElementControls::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Takes the pad out of the list the render pass walks.
    if (pad_) pad_->prepareToBeDeleted();
    ui::View::prepareToBeDeleted();
}

void PositionElementControls::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    repositionElements();
}

void PositionElementControls::repositionElements() {
    // pad_ is empty until initInBox has made it, so an earlier resize does nothing.
    if (objectDeleted() || !pad_) return;
    const Layout layout = layoutForFrame(bounds());
    pad_->setFrame(layout.pad);
    xSlider_->setFrame(layout.xSlider);
    ySlider_->setFrame(layout.ySlider);
    pad_->setNeedsDisplay(true);
}
