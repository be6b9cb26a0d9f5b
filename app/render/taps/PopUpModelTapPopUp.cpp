/*
 * Passes a tap receiver's menu, selection and snapshot calls on to a pop-up model, and runs the
 * receiver's stored action when the model fires its own. Each forwarding call first turns the weak
 * model reference into a strong one, so once the model is gone the calls do nothing and the
 * getters return null or an empty value.
 */
#include "app/render/taps/PopUpModelTapPopUp.h"

Ref<PopUpModelTapPopUp> PopUpModelTapPopUp::initWithModel(const Ref<PopUpButtonUIObject>& model) {
    if (!model) return nullptr;
    Ref<PopUpModelTapPopUp> popUp = makeObject<PopUpModelTapPopUp>();
    popUp->model_ = model;
    model->setTarget(popUp);
    model->setAction([](const Ref<Object>& target, const Ref<Object>&) {
        auto self = std::dynamic_pointer_cast<PopUpModelTapPopUp>(target);
        if (!self) return;
        // Copied under the lock but run after it is released, so the action may itself call
        // setPopUpAction without deadlocking.
        std::function<void()> action;
        {
            std::lock_guard lock(self->actionLock_);
            action = self->action_;
        }
        if (action) action();
    });
    return popUp;
}

void PopUpModelTapPopUp::updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) {
    if (Ref<PopUpButtonUIObject> m = model()) m->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

void PopUpModelTapPopUp::selectItemWithIndentedTitle(const std::string& title, bool output) {
    if (Ref<PopUpButtonUIObject> m = model()) m->selectItemWithIndentedTitle(title, output);
}

Ref<KXMenuItemRep> PopUpModelTapPopUp::selectedItem() {
    Ref<PopUpButtonUIObject> m = model();
    return m ? m->selectedItem() : nullptr;
}

void PopUpModelTapPopUp::setPopUpAction(std::function<void()> action) {
    std::lock_guard lock(actionLock_);
    action_ = std::move(action);
}

Value PopUpModelTapPopUp::createSnapshot() {
    Ref<PopUpButtonUIObject> m = model();
    return m ? m->createSnapshot() : Value();
}

void PopUpModelTapPopUp::loadSnapshot(const Value& snap, bool output) {
    if (Ref<PopUpButtonUIObject> m = model()) m->loadSnapshotAndOutput(snap, output);
}
