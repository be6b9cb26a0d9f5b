/*
 * Keeps a pop-up's menu in step with the composition-mode library. make() subscribes to list
 * changes, setPopUpButton() stores the pop-up and fills it, and both paths end in
 * updatePopUpButton(), which builds a new menu. lock_ covers just the weak pop-up reference, so
 * menus are built unlocked.
 */
#include "app/assets/CompModeButtonController.h"

#include "app/assets/AssetMgrCompModes.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

Ref<CompModeButtonController> CompModeButtonController::make() {
    Ref<CompModeButtonController> controller = makeObject<CompModeButtonController>();
    // The observer captures a weak reference, since a strong one would keep the controller alive
    // for as long as it is registered.
    WeakRef<CompModeButtonController> weak = controller;
    controller->listToken_ = NotificationCenter::defaultCenter().addObserver(
        kCompModeListChangedNotification, nullptr, [weak](const Notification&) {
            if (Ref<CompModeButtonController> self = weak.lock()) self->updatePopUpButton();
        });
    return controller;
}

void CompModeButtonController::installEffectViewSeam() {
    VidFXObjectView::compModeMenuFiller.install([](const Ref<PopUpButtonUIObject>& popUp) {
        Ref<CompModeButtonController> controller = make();
        controller->setPopUpButton(popUp);
        // This is the last strong reference here, so the controller lives only while the receiver
        // keeps it.
        return Ref<Object>(controller);
    });
}

void CompModeButtonController::setPopUpButton(const Ref<Object>& object) {
    if (objectDeleted()) return;
    Ref<PopUpButtonUIObject> popUp = std::dynamic_pointer_cast<PopUpButtonUIObject>(object);
    // An object of another type leaves the held pop-up in place, while null passes on and clears
    // it.
    if (object && !popUp) return;
    {
        std::lock_guard lock(lock_);
        if (popUp == popUpButton_.lock()) return;
        popUpButton_ = popUp;
    }
    // Runs after the lock is released because updatePopUpButton() takes lock_ again through
    // popUpButton().
    if (popUp) updatePopUpButton();
}

Ref<PopUpButtonUIObject> CompModeButtonController::popUpButton() const {
    std::lock_guard lock(lock_);
    return popUpButton_.lock();
}

void CompModeButtonController::updatePopUpButton() {
    if (objectDeleted()) return;
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (!popUp) return;
    Ref<KXMenuRep> menu =
        AssetMgrCompModes::mainInstance()->createMenuRepForAssetsWithTarget(nullptr, displayQuadDeform());
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

void CompModeButtonController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (listToken_) NotificationCenter::defaultCenter().removeObserver(listToken_);
    Object::prepareToBeDeleted();
}
