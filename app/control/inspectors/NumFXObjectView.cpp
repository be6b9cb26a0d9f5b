#include "app/control/inspectors/NumFXObjectView.h"

Ref<NumFXObjectView> NumFXObjectView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeView<NumFXObjectView>(frame);
    view->enableButton =
        ui::Button::checkboxWithTitle("On", ui::Action::bind(view, &NumFXObjectView::enableButtonUsed));
    view->enableButton->setFrame(gfx::Rect(6, 4, 60, 18));
    view->addSubview(view->enableButton);
    return view;
}

Ref<NumFXObjectView> NumFXObjectView::createForElement(const Ref<NumFXObject>& element) {
    if (!element) return nullptr;
    auto view = initWithFrame(gfx::Rect(0, 0, 280, 60));
    view->setObject(element);
    view->enableButton->setState(element->enabled() ? ui::ControlState::On : ui::ControlState::Off);
    element->setObjectView(view);
    return view;
}

void NumFXObjectView::prepareToBeDeleted() {
    viewDeleted_ = true;
    ObjectChainObjectView::prepareToBeDeleted();
}

void NumFXObjectView::enableButtonUsed(Object*) {
    if (viewDeleted_ || !enableButton) return;
    auto element = std::dynamic_pointer_cast<NumFXObject>(object());
    if (!element) return;
    if (auto model = element->enableButton()) model->setBoolValue(enableButton->state() == ui::ControlState::On, true);
}
