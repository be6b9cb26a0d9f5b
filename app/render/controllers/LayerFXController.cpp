#include "app/render/controllers/LayerFXController.h"

Ref<LayerFXController> LayerFXController::initWithLayer(const Ref<Layer>& layer) {
    return makeObject<LayerFXController>(layer);
}

void LayerFXController::processFrame(const Ref<KXFrame>& frame) {
    if (!frame || objectDeleted()) return;
    std::vector<Effect> effects;
    {
        std::lock_guard lock(lock_);
        effects = effects_;
    }
    for (const auto& effect : effects) effect(frame);
}

void LayerFXController::addEffect(Effect effect) {
    if (!effect) return;
    std::lock_guard lock(lock_);
    effects_.push_back(std::move(effect));
}

void LayerFXController::removeAllEffects() {
    std::vector<Effect> old;
    std::lock_guard lock(lock_);
    old.swap(effects_);
}

size_t LayerFXController::effectCount() const {
    std::lock_guard lock(lock_);
    return effects_.size();
}

void LayerFXController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

void LayerFXController::updateControllerTabTitle() {
    std::lock_guard lock(lock_);
    tabTitle_ = layerName_ + " FX";
}

std::string LayerFXController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

void LayerFXController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    std::lock_guard lock(lock_);
    layerName_ = name;
}

void LayerFXController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    removeAllEffects();
    Object::prepareToBeDeleted();
}
