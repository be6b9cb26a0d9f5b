/*
 * Wraps a single control in an element's box so that it fills the content view and resizes with
 * it. boxWithPopUp builds on boxWithControl, and popUpOfBox finds the control again by its
 * position among the subviews.
 */
#include "app/elements/taps/TapElementView.h"

namespace elementviews {
Ref<ElementBoxView> boxWithControl(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                   const Ref<ui::View>& control) {
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    if (!box || !control) return box;
    const Ref<ui::View>& content = box->contentView();
    control->setFrame(content->bounds());
    control->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(control);
    return box;
}

Ref<ElementBoxView> boxWithPopUp(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                 const Ref<PopUpButtonUIObject>& model) {
    // The 1 x 1 frame is a placeholder; boxWithControl replaces it with the content bounds.
    Ref<PopUpButtonUIObjectControl> popUp = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(0, 0, 1, 1));
    if (model) model->addView(popUp->viewLink());
    return boxWithControl(frame, element, popUp);
}

Ref<PopUpButtonUIObjectControl> popUpOfBox(const Ref<ElementBoxView>& box) {
    if (!box || box->contentView()->subviews().empty()) return nullptr;
    // Relies on the control being the first subview; a first subview of another type gives nullptr
    // through the cast.
    return std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(box->contentView()->subviews().front());
}
}  // namespace elementviews
