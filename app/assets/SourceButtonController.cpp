/*
 * Fills a pop-up's menu from the text and image source library, once when the pop-up is connected
 * and again whenever the library's list changes. A controller leaves make() already observing, so
 * a notification may come before a pop-up is set; updatePopUpButton then finds none and returns.
 * The lock covers just the weak pop-up pointer, while the menu is built and handed over outside
 * it.
 */
#include "app/assets/SourceButtonController.h"

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"

Ref<TXTButtonController> TXTButtonController::make() {
    Ref<TXTButtonController> controller = makeObject<TXTButtonController>();
    controller->observe();
    return controller;
}

Ref<IMGButtonController> IMGButtonController::make() {
    Ref<IMGButtonController> controller = makeObject<IMGButtonController>();
    controller->observe();
    return controller;
}

void SourceButtonController::observe() {
    // The block holds the controller weakly, so the registration does not keep it alive and a
    // notification after its release does nothing.
    WeakRef<SourceButtonController> weak = selfRef<SourceButtonController>();
    listToken_ = NotificationCenter::defaultCenter().addObserver(kTXTIMGListChangedNotification, nullptr,
                                                                 [weak](const Notification&) {
                                                                     if (Ref<SourceButtonController> self = weak.lock())
                                                                         self->updatePopUpButton();
                                                                 });
}

void SourceButtonController::setPopUpButton(const Ref<Object>& object) {
    if (objectDeleted()) return;
    Ref<PopUpButtonUIObject> popUp = std::dynamic_pointer_cast<PopUpButtonUIObject>(object);
    if (object && !popUp) {
        KXLog("\t\terr: tried to connect button to non-KX button %s", setMethod_);
        return;
    }
    {
        std::lock_guard lock(lock_);
        // nullptr also ends here when no pop-up is held or the held one is gone.
        if (popUp == popUpButton_.lock()) return;
        popUpButton_ = popUp;
    }
    // Runs after the lock is released, because updatePopUpButton takes lock_ again through
    // popUpButton() and a std::mutex is not recursive.
    if (popUp) updatePopUpButton();
}

Ref<PopUpButtonUIObject> SourceButtonController::popUpButton() const {
    std::lock_guard lock(lock_);
    return popUpButton_.lock();
}

void SourceButtonController::updatePopUpButton() {
    if (objectDeleted()) return;
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (!popUp) return;
    Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance();
    popUp->updateButtonMenuRepWithContentsOfMenuRep(text_ ? library->createMenuRepForTXTAssets()
                                                          : library->createMenuRepForIMGAssets());
}

void SourceButtonController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (listToken_) NotificationCenter::defaultCenter().removeObserver(listToken_);
    Object::prepareToBeDeleted();
}
