// The row of a pop-up element: the element's box with the pop-up model's own control in its
// content view, so a choice reaches the panel through the element.

#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/base/ElementBoxView.h"

FXParameterPanelView::Row FXParameterPanelView::makePopUpRow(const Ref<FXParameterPanel>& panel, const std::string& key,
                                                             const gfx::Rect& frame) {
    Ref<PopUpElement> element = panel->popUpElementForKey(key);
    if (!element) return {};
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    const Ref<ui::View>& content = box->contentView();
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(content->bounds());
    control->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    element->popUpButton()->addView(control->viewLink());
    content->addSubview(control);
    return {box, {}};
}

Ref<PopUpButtonUIObjectControl> FXParameterPanelView::popUpForKey(const std::string& key) const {
    auto box = std::dynamic_pointer_cast<ElementBoxView>(controlForKey(key));
    if (!box || !box->contentView() || box->contentView()->subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(box->contentView()->subviews().front());
}
