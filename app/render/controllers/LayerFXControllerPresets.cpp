// LayerFXController: its local preset list (the chain under "fxChain") and the older form of the
// presets in snapshots.

#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LocalPresetList.h"

// The controller's side of the list: its target and its delegate, holding the controller
// weakly. A trigger that loaded the chain makes the preset's name the last chain name.
struct LayerFXController::PresetLink : public Object,
                                       public LocalPresetTargetProtocol,
                                       public LocalPresetDelegateProtocol {
    friend struct ::ObjectFactory;
    WeakRef<LayerFXController> controller;
    bool loaded = false;  // main thread: the list applies on the main thread

    Ref<LayerFXController> live() const {
        Ref<LayerFXController> c = controller.lock();
        return c && !c->objectDeleted() ? c : nullptr;
    }
    Value createLocalPresetSnapshot() override {
        Ref<LayerFXController> c = live();
        return c ? c->createLocalPresetSnapshot() : Value();
    }
    void loadLocalPresetSnapshot(const Value& snap) override {
        if (Ref<LayerFXController> c = live()) {
            c->loadLocalPresetSnapshot(snap);
            loaded = true;
        }
    }
    void localPresetTriggered(LocalPresetUIObject* list) override {
        Ref<LayerFXController> c = live();
        if (!c || !std::exchange(loaded, false)) return;
        c->setLastFXChainName(list->lastTriggeredPresetName().value_or(""));
        c->updateControllerTabTitle();
    }

protected:
    explicit PresetLink(const Ref<LayerFXController>& c) : controller(c) {}
};

void LayerFXController::setUpLocalPresets() {
    presetLink_ = makeObject<PresetLink>(selfRef<LayerFXController>());
    localPresetItem_ = LocalPresetUIObject::make();
    localPresetItem_->addPresetTarget(presetLink_, "fxChain");
    localPresetItem_->setPresetTypeString("LFX");
    localPresetItem_->setTriggerOnMain(true);
    localPresetItem_->setDelegate(presetLink_);
}

Ref<LocalPresetUIObject> LayerFXController::localPresetItem() const {
    return objectDeleted() ? nullptr : localPresetItem_;
}

void LayerFXController::loadLocalPresetItem(const Value& snap) {
    if (!snap.isDictionary()) return;
    if (snap.has("prsts") || !snap.has("presets")) {
        localPresetItem_->loadSnapshot(snap);
        return;
    }
    // The older form: named chains; an unreadable list keeps the presets.
    const Value converted =
        LocalPresetList::convertToLocalPresetItem(snap, "fxChain", "-[LayerFXController loadSnapshot:]");
    if (converted.isDictionary()) localPresetItem_->loadSnapshot(converted);
}
