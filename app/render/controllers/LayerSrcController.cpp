#include "app/render/controllers/LayerSrcController.h"

Ref<LayerSrcController> LayerSrcController::initWithLayer(const Ref<Layer>& layer) {
    return makeObject<LayerSrcController>(layer);
}

Ref<LayerFrameSource> LayerSrcController::filePlayer() const {
    std::lock_guard lock(lock_);
    return source_;
}

void LayerSrcController::setFilePlayer(const Ref<LayerFrameSource>& source) {
    Ref<LayerFrameSource> old;
    std::lock_guard lock(lock_);
    old = std::move(source_);
    source_ = source;
}

Ref<KXFrame> LayerSrcController::allocAndRenderFrame() {
    if (objectDeleted()) return nullptr;
    Ref<LayerFrameSource> source = filePlayer();
    return source ? source->allocAndRenderFrame() : nullptr;
}

void LayerSrcController::renderUpkeep() {
    if (Ref<LayerFrameSource> source = filePlayer()) source->renderUpkeep();
}

void LayerSrcController::eject() {
    if (Ref<LayerFrameSource> source = filePlayer()) source->eject();
}

void LayerSrcController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    std::lock_guard lock(lock_);
    layerName_ = name;
}

void LayerSrcController::updateControllerTabTitle() {
    std::lock_guard lock(lock_);
    tabTitle_ = layerName_ + " Source";
}

std::string LayerSrcController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

Value LayerSrcController::createSnapshot() {
    Ref<LayerFrameSource> source = filePlayer();
    Value snap = Value::dictionary();
    if (source) {
        Value player = source->createSnapshot();
        if (!player.isNull()) snap.set("player", player);
    }
    return snap;
}

void LayerSrcController::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (Ref<LayerFrameSource> source = filePlayer()) source->loadSnapshot(snap["player"]);
}

void LayerSrcController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    eject();
    setFilePlayer(nullptr);
    Object::prepareToBeDeleted();
}
