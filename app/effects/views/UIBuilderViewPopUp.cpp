// The rows of a pop-up element and of a clock element: the element's box with the pop-up model's
// own control in its content view, so a choice reaches the panel through the element.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/elements/clocks/ClockElements.h"

Ref<ui::View> UIBuilderView::makePopUpView(const Ref<UIBuilder>& panel, const std::string& key,
                                           const gfx::Rect& frame) {
    Ref<PopUpElement> element = panel->popUpElementForKey(key);
    return element ? boxWithPopUp(frame, element, element->popUpButton()) : nullptr;
}

// Unlike the pop-up and clock rows, this one has no element box: the control takes the whole frame
// and is itself the returned view, linked straight to the panel's model.
Ref<ui::View> UIBuilderView::makePopUpButtonView(const Ref<UIBuilder>& panel, const std::string& key,
                                                 const gfx::Rect& frame) {
    Ref<PopUpButtonUIObject> model = panel->popUpButtonForKey(key);
    if (!model) return nullptr;
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(frame);
    model->addView(control->viewLink());
    return control;
}

Ref<ui::View> UIBuilderView::makeClockView(const Ref<UIBuilder>& panel, const std::string& key,
                                           const gfx::Rect& frame) {
    Ref<ClockElement> element = panel->clockElementForKey(key);
    return element ? boxWithPopUp(frame, element, element->popUpButton()) : nullptr;
}

// Shared by the pop-up and clock rows, which have already checked element. popUp is used without a
// test, so it must not be null.
Ref<ui::View> UIBuilderView::boxWithPopUp(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                          const Ref<PopUpButtonUIObject>& popUp) {
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = box->contentView();
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(content->bounds());
    // The control starts at the content view's full size, and this mask keeps it filling that view
    // when the box is resized.
    control->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    popUp->addView(control->viewLink());
    // popUpForKey looks for the control as the first subview of the content view, so nothing may
    // be added ahead of it here.
    content->addSubview(control);
    return box;
}

// Undoes both row shapes: a bare control from makePopUpButtonView is returned as it is, while a
// box from boxWithPopUp is opened and its first content subview taken. A key whose view is neither
// gives nullptr.
Ref<PopUpButtonUIObjectControl> UIBuilderView::popUpForKey(const std::string& key) const {
    if (auto own = std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(controlForKey(key))) return own;
    auto box = std::dynamic_pointer_cast<ElementBoxView>(controlForKey(key));
    if (!box || !box->contentView() || box->contentView()->subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(box->contentView()->subviews().front());
}
