// The row of a pop-up element: the element's box with the pop-up model's own control in its
// content view, so a choice reaches the panel through the element.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/base/ElementBoxView.h"

Ref<ui::View> UIBuilderView::makePopUpView(const Ref<UIBuilder>& panel, const std::string& key,
                                           const gfx::Rect& frame) {
    Ref<PopUpElement> element = panel->popUpElementForKey(key);
    if (!element) return nullptr;
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = box->contentView();
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(content->bounds());
    control->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    element->popUpButton()->addView(control->viewLink());
    content->addSubview(control);
    return box;
}

Ref<PopUpButtonUIObjectControl> UIBuilderView::popUpForKey(const std::string& key) const {
    auto box = std::dynamic_pointer_cast<ElementBoxView>(controlForKey(key));
    if (!box || !box->contentView() || box->contentView()->subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(box->contentView()->subviews().front());
}
