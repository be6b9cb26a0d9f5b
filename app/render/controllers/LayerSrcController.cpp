#include "app/render/controllers/LayerSrcController.h"

namespace {
// Made at load time, so the hook is known before anyone calls it.
Hook<Ref<LayerFrameSource>(const Ref<LayerSrcController>&)> playerMaker("LayerSrcController::filePlayerMaker", nullptr);
}  // namespace

Hook<Ref<LayerFrameSource>(const Ref<LayerSrcController>&)>& LayerSrcController::filePlayerMaker() {
    return playerMaker;
}

Ref<LayerSrcController> LayerSrcController::initWithLayer(const Ref<Layer>& layer) {
    Ref<LayerSrcController> controller = makeObject<LayerSrcController>(layer);
    if (Ref<LayerFrameSource> player = filePlayerMaker()(controller)) controller->setFilePlayer(player);
    return controller;
}

void LayerSrcController::setLayerHandlers(std::function<void(gfx::Size)> resize, std::function<std::string()> name) {
    std::lock_guard lock(lock_);
    resizeLayer_ = std::move(resize);
    nameOfLayer_ = std::move(name);
}

void LayerSrcController::filePlayerSizeChanged(LayerFrameSource& player) {
    const gfx::Size size = player.playerSize();
    std::function<void(gfx::Size)> resize;
    {
        std::lock_guard lock(lock_);
        resize = resizeLayer_;
    }
    if (resize && size.width >= 1 && size.height >= 1) resize(size);
}

std::string LayerSrcController::layerName() {
    std::function<std::string()> name;
    {
        std::lock_guard lock(lock_);
        name = nameOfLayer_;
    }
    return name ? name() : std::string();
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
