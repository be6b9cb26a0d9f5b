/*
 * Gives each effect output a plug-in tap of its own and installs itself as the factory for such
 * outputs. Teardown ends the tap before the base class, and a repeated call does nothing.
 */
#include "app/render/taps/VidFXTapPublisher.h"

Ref<VidFXTapPublisher> VidFXTapPublisher::initWithName(const std::string& name, const Ref<Object>& owner) {
    Ref<KXTapSend> tap = KXTapSend::initWithNamePluginPtr(name, owner);
    return tap ? makeObject<VidFXTapPublisher>(std::move(tap)) : nullptr;
}

void VidFXTapPublisher::installAsEffectTapOutputs() {
    vidfxservices::makeTapOutput.install([](const std::string& name, const Ref<Object>& owner) -> Ref<VidFXTapOutput> {
        return initWithName(name, owner);
    });
}

void VidFXTapPublisher::prepareToBeDeleted() {
    if (objectDeleted()) return;
    tap_->prepareToBeDeleted();
    VidFXTapOutput::prepareToBeDeleted();
}
