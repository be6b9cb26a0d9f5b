#include "app/render/taps/VidFXTapReceiver.h"

Ref<VidFXTapReceiver> VidFXTapReceiver::make() { return makeObject<VidFXTapReceiver>(); }

void VidFXTapReceiver::installAsEffectTapInputs() {
    vidfxservices::makeTapInput.install([]() -> Ref<VidFXTapInput> { return make(); });
}

void VidFXTapReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    receiver_->prepareToBeDeleted();
    VidFXTapInput::prepareToBeDeleted();
}
