#include "app/render/controllers/LayerFXController.h"

#include "app/effects/factory/VidFXChainManager.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/render/controllers/VidFXMixCompositor.h"
#include "platform/foundation/Dispatch.h"

Ref<LayerFXController> LayerFXController::initWithLayer(const Ref<Layer>& layer) {
    static std::once_flag mixer;
    std::call_once(mixer, [] { VidFXMixCompositor::installAsEffectMixer(); });
    return makeObject<LayerFXController>(layer);
}

LayerFXController::LayerFXController(const Ref<Layer>& layer)
    : layer_(layer), chain_(VidFXChainManager::mainManager()->createVidFXChain()) {}

void LayerFXController::processFrame(const Ref<KXFrame>& frame) {
    if (!frame || objectDeleted()) return;
    if (chain_) chain_->passPtrThruChain(frame.get());
    std::vector<Effect> effects;
    {
        std::lock_guard lock(lock_);
        effects = effects_;
    }
    for (const auto& effect : effects) effect(frame);
}

Ref<VidFXScrollView> LayerFXController::scrollView() {
    if (scrollView_ || objectDeleted() || !chain_) return scrollView_;
    scrollView_ = VidFXScrollView::initWithFrame(gfx::Rect(0, 0, 300, 400));
    scrollView_->setChainDocumentView(ObjectChainView::createForChain(chain_));
    return scrollView_;
}

void LayerFXController::addEffect(Effect effect) {
    if (!effect) return;
    std::lock_guard lock(lock_);
    effects_.push_back(std::move(effect));
}

void LayerFXController::removeAllEffects() {
    {
        std::vector<Effect> old;
        std::lock_guard lock(lock_);
        old.swap(effects_);
    }
    resetToDefault();
}

void LayerFXController::resetToDefault() {
    if (chain_ && !objectDeleted()) chain_->prepAndRemoveAllObjects();
}

void LayerFXController::setLayerFilePath(const std::string& path) {
    if (chain_ && !objectDeleted()) chain_->setLayerFilePath(path);
}

Value LayerFXController::createSnapshot() {
    if (objectDeleted() || !chain_) return Value();
    Value chainSnap = chain_->createSnapshot();
    if (!chainSnap.isDictionary() || chainSnap.empty()) return Value();
    return Value::dictionary({{"fxChainSnap", std::move(chainSnap)}});
}

void LayerFXController::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !chain_ || !snap.isDictionary()) return;
    const Value& chainSnap = snap["fxChainSnap"];
    if (chainSnap.isDictionary()) chain_->loadSnapshot(chainSnap);
}

Value LayerFXController::valueForAttributeKey(const std::string& key) {
    if (objectDeleted() || !chain_ || key != "FXChain") return Value();
    return chain_->createSnapshot();
}

void LayerFXController::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (objectDeleted() || !chain_ || key != "FXChain" || !value.isDictionary()) return;
    WeakRef<LayerFXController> weak = selfRef<LayerFXController>();
    dispatch::asyncMainOrNow([weak, value] {
        if (Ref<LayerFXController> self = weak.lock(); self && !self->objectDeleted())
            self->chain_->loadSnapshot(value);
    });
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
    {
        std::lock_guard lock(lock_);
        layerName_ = name;
    }
    if (chain_) chain_->setUIItemDescription(name);
}

void LayerFXController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::vector<Effect> old;
        std::lock_guard lock(lock_);
        old.swap(effects_);
    }
    if (chain_) chain_->prepareToBeDeleted();
    if (Ref<VidFXScrollView> view = std::move(scrollView_))
        dispatch::asyncMainOrNow([view] { view->prepareToBeDeleted(); });
    Object::prepareToBeDeleted();
}
