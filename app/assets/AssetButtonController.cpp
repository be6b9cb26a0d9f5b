/*
 * Fills a pop-up from an asset library and fills it again when the library posts that its list
 * changed. A maker builds the controller and then calls observe, whose callback moves to the main
 * thread and reaches updatePopUpButton; setPopUpButton calls the same method for a newly given
 * pop-up. There the held control or model is resolved to its model and handed to the subclass's
 * fill. The reference is weak and guarded by a lock, and a pop-up that is gone is skipped.
 */
#include "app/assets/AssetButtonController.h"

#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// The model a pop-up control shows, or the model itself.
Ref<PopUpButtonUIObject> modelOf(const Ref<Object>& object) {
    if (auto control = std::dynamic_pointer_cast<KXPopUpButton>(object)) return control->popUp();
    return std::dynamic_pointer_cast<PopUpButtonUIObject>(object);
}
bool isPopUp(const Ref<Object>& object) {
    return std::dynamic_pointer_cast<KXPopUpButton>(object) || std::dynamic_pointer_cast<PopUpButtonUIObject>(object);
}
}  // namespace

void AssetButtonController::observe(const char* notification) {
    // Weak, so that the registered block does not keep the controller alive; it is locked again on
    // the main thread, because the controller can go while the block waits there.
    WeakRef<AssetButtonController> weak = selfRef<AssetButtonController>();
    // The library posts from its scanning thread.
    listToken_ = NotificationCenter::defaultCenter().addObserver(notification, nullptr, [weak](const Notification&) {
        dispatch::asyncMainOrNow([weak] {
            if (Ref<AssetButtonController> self = weak.lock()) self->updatePopUpButton();
        });
    });
}

void AssetButtonController::setPopUpButton(const Ref<Object>& popUp) {
    if (objectDeleted()) return;
    if (popUp && !isPopUp(popUp)) {
        refused(popUp);
        return;
    }
    {
        // The scope releases the lock before updatePopUpButton runs: that method calls
        // popUpButton(), which takes the same non-recursive mutex and would deadlock.
        std::lock_guard lock(lock_);
        if (popUp == popUpButton_.lock()) return;
        popUpButton_ = popUp;
    }
    if (popUp) updatePopUpButton();
}

Ref<Object> AssetButtonController::popUpButton() const {
    std::lock_guard lock(lock_);
    return popUpButton_.lock();
}

void AssetButtonController::updatePopUpButton() {
    if (objectDeleted()) return;
    if (Ref<PopUpButtonUIObject> model = modelOf(popUpButton())) fill(*model);
}

void AssetButtonController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (listToken_) NotificationCenter::defaultCenter().removeObserver(listToken_);
    Object::prepareToBeDeleted();
}

Ref<VidFXButtonController> VidFXButtonController::make() {
    Ref<VidFXButtonController> controller = makeObject<VidFXButtonController>();
    controller->observe(kVidFXListChangedNotification);
    return controller;
}

void VidFXButtonController::refused(const Ref<Object>&) {
    KXLog("\t\terr: tried to connect button to non-KX button %s", "-[VidFXButtonController setPopUpButton:]");
}

void VidFXButtonController::fill(PopUpButtonUIObject& popUp) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    Ref<KXMenuRep> menu = library ? library->sharedMenuRepForAssets() : nullptr;
    // Without a library or a menu the pop-up keeps the entries it has.
    if (!menu) return;
    if (popUp.buttonMenuRep())
        popUp.updateButtonMenuRepWithContentsOfMenuRep(menu);
    else
        popUp.setButtonMenuWithMenuRep(menu);
}

Ref<NumFXButtonController> NumFXButtonController::make() {
    Ref<NumFXButtonController> controller = makeObject<NumFXButtonController>();
    controller->observe(kNumFXListChangedNotification);
    return controller;
}

void NumFXButtonController::fill(PopUpButtonUIObject& popUp) {
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    if (!library) return;
    // Taken before removeAllItems drops the entries the choice refers to, and loaded once the new
    // menu is in place; a null snapshot is skipped.
    const Value snap = popUp.createLocalSnapshot();
    popUp.removeAllItems();
    popUp.setButtonMenuWithMenuRep(library->createMenuForAssets());
    if (!snap.isNull()) popUp.loadLocalSnapshotAndOutput(snap, false);
}
