/*
 * Builds the view in code, shows the filter's enable state once at creation and hands later
 * presses of the checkbox to the inherited enableSwitchUsed.
 */
#include "app/control/inspectors/NumFXObjectView.h"

Ref<NumFXObjectView> NumFXObjectView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeView<NumFXObjectView>(frame);
    view->addEnableButton();
    return view;
}

void NumFXObjectView::addEnableButton() {
    enableButton = ui::Button::checkboxWithTitle(
        "On", ui::Action::bind(selfRef<NumFXObjectView>(), &NumFXObjectView::enableButtonUsed));
    enableButton->setFrame(gfx::Rect(6, 4, 60, 18));
    addSubview(enableButton);
}

Ref<NumFXObjectView> NumFXObjectView::createForElement(const Ref<NumFXObject>& element) {
    if (!element) return nullptr;
    auto view = initWithFrame(defaultFrame());
    view->attachElement(element);
    // Read once here; a later change of the filter does not reach the checkbox through this code.
    view->enableButton->setState(element->enabled() ? ui::ControlState::On : ui::ControlState::Off);
    return view;
}

void NumFXObjectView::enableButtonUsed(Object*) {
    if (enableButton) enableSwitchUsed(enableButton->state() == ui::ControlState::On);
}

void NumFXObjectView::setElementEnabled(ObjectChainObject& element, bool on) {
    // An element of another class, or a filter without an enable model, is left unchanged.
    auto* filter = dynamic_cast<NumFXObject*>(&element);
    if (auto model = filter ? filter->enableButton() : nullptr) model->setBoolValue(on, true);
}
