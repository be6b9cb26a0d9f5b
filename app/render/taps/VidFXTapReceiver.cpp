/*
 * Gives effects tap inputs backed by one tap receiver each, and connects a pop-up model to it
 * through an adapter.
 */
#include "app/render/taps/VidFXTapReceiver.h"

#include "app/render/taps/PopUpModelTapPopUp.h"

Ref<VidFXTapReceiver> VidFXTapReceiver::make() { return makeObject<VidFXTapReceiver>(); }

void VidFXTapReceiver::installAsEffectTapInputs() {
    vidfxservices::makeTapInput.install([]() -> Ref<VidFXTapInput> { return make(); });
}

void VidFXTapReceiver::setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) {
    if (objectDeleted()) return;
    // A null model yields a null adapter, so the receiver then gets null, as in teardown.
    popUp_ = PopUpModelTapPopUp::initWithModel(popUp);
    receiver_->setPopUpButton(popUp_);
}

void VidFXTapReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    receiver_->setPopUpButton(nullptr);
    receiver_->prepareToBeDeleted();
    VidFXTapInput::prepareToBeDeleted();
}
