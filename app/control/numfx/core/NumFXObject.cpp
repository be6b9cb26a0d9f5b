/*
 * Holds a filter's controls and wraps its arithmetic. processPassedPtr() checks the filter's
 * state, reads the holder's value, hands it to the subclass's process() and writes back the result
 * if there is one. The actions that connectControls() sets on the controls lead back here and ask
 * the chain for another pass. controlsLock_ guards the slider map and the button; the accessors
 * hold it just long enough to copy out a Ref.
 */
#include "app/control/numfx/core/NumFXObject.h"

#include <cmath>

#include "app/control/ground/SliderModelProtocol.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_KIND(NumFXObject, "ObjectChainObject", nullptr, (ClassRegistry::Kind{}))

Hook<Ref<SliderControlModel>(const NumFXObject::SliderSpec&)> NumFXObject::sliderModelMaker{
    "NumFXObject::sliderModelMaker", nullptr};
Hook<Ref<ToggleButtonModel>(bool)> NumFXObject::enableButtonMaker{"NumFXObject::enableButtonMaker", nullptr};

NumFXObject::NumFXObject(std::vector<SliderSpec> sliders) : specs_(std::move(sliders)) {}

void NumFXObject::connectControls() {
    // The filter owns its controls and they own these actions, so a strong reference here would
    // form a cycle that keeps both alive.
    WeakRef<NumFXObject> weak = selfRef<NumFXObject>();
    std::lock_guard lk(controlsLock_);
    for (const auto& spec : specs_) {
        auto& slider = sliders_[spec.key];
        // A slider that is already connected is kept. Otherwise the hook is asked first, and a
        // plain model fills in when it gives none, so the action below has a slider to go on.
        if (!slider) slider = sliderModelMaker(spec);
        if (!slider) slider = SliderControlModel::make(spec.minRange, spec.maxRange, spec.defaultRanged);
        slider->setAction([weak](SliderControlModel& sender) {
            if (auto self = weak.lock()) self->sliderUsed(sender);
        });
    }
    if (!enableButton_) enableButton_ = enableButtonMaker(true);
    if (!enableButton_) enableButton_ = ToggleButtonModel::make(true);
    enableButton_->setAction([weak](ToggleButtonModel& sender) {
        if (auto self = weak.lock()) self->enableButtonUsed(sender);
    });
}

Ref<SliderControlModel> NumFXObject::slider(const std::string& key) const {
    std::lock_guard lk(controlsLock_);
    auto it = sliders_.find(key);
    return it == sliders_.end() ? nullptr : it->second;
}

void NumFXObject::setSlider(const std::string& key, const Ref<SliderControlModel>& slider) {
    std::lock_guard lk(controlsLock_);
    sliders_[key] = slider;
}

Ref<ToggleButtonModel> NumFXObject::enableButton() const {
    std::lock_guard lk(controlsLock_);
    return enableButton_;
}

void NumFXObject::setEnableButton(const Ref<ToggleButtonModel>& button) {
    std::lock_guard lk(controlsLock_);
    enableButton_ = button;
}

bool NumFXObject::hasControls() const {
    std::lock_guard lk(controlsLock_);
    for (const auto& spec : specs_) {
        // A filter without specs, such as Crop, passes this check trivially. The enable button is
        // not part of it.
        auto it = sliders_.find(spec.key);
        if (it == sliders_.end() || !it->second || it->second->objectDeleted()) return false;
    }
    return true;
}

double NumFXObject::doubleValueOf(const std::string& key) const {
    auto s = slider(key);
    return s ? s->doubleValue() : 0.0;
}

double NumFXObject::rangedValueOf(const std::string& key) const {
    auto s = slider(key);
    return s ? s->rangedValue() : 0.0;
}

bool NumFXObject::enabled() const {
    if (deleted() || objectDeleted()) return false;
    auto button = enableButton();
    return button && button->boolValue();
}

void NumFXObject::processPassedPtr(void* ptr) {
    if (deleted() || objectDeleted() || bypass() || !ptr || !hasControls()) return;
    // A void pointer carries no type, so the caller must have converted it from exactly
    // NumFXPassedPtrProtocol*; a pointer to the derived holder could have another address.
    auto& holder = *static_cast<NumFXPassedPtrProtocol*>(ptr);
    double v = holder.persistentNumFXVal();
    if (!std::isfinite(v)) return;  // no filter makes sense of NaN or infinity
    if (auto out = process(holder, v)) holder.setPersistentNumFXVal(*out);
}

void NumFXObject::sliderUsed(SliderControlModel&) {
    if (auto fxChain = std::dynamic_pointer_cast<NumFXChain>(chain())) fxChain->setNeedsEval(true);
}

void NumFXObject::enableButtonUsed(ToggleButtonModel& sender) {
    if (deleted()) return;
    setBypass(!sender.boolValue());
    // A filter outside a chain gets null here and has nothing to notify. Inside one, switching a
    // filter such as Fall on or off can change whether the chain runs on every tick, so that flag
    // is worked out again before the pass is requested.
    if (auto fxChain = std::dynamic_pointer_cast<NumFXChain>(chain())) {
        fxChain->updateEvalConsistently();
        fxChain->setNeedsEval(true);
    }
}

SliderModelProtocol* NumFXObject::owningSlider(NumFXPassedPtrProtocol& holder, Ref<Object>& keepAlive) {
    if (auto* slider = dynamic_cast<SliderModelProtocol*>(&holder)) return slider;
    // The returned pointer is raw, so the caller must hold keepAlive for as long as it uses the
    // slider. It stays untouched when the holder is the slider itself.
    keepAlive = holder.delegate();
    return dynamic_cast<SliderModelProtocol*>(keepAlive.get());
}

Value NumFXObject::createSnapshot() {
    Value snap = ObjectChainObject::createSnapshot();
    if (auto button = enableButton()) snap.set("enableButton", button->createSnapshot());
    for (const auto& spec : specs_) {
        if (auto s = slider(spec.key)) snap.set(spec.key, s->createSnapshot());
    }
    addControlSnapshots(snap);
    return snap;
}

void NumFXObject::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    ObjectChainObject::loadSnapshot(snap);
    if (auto button = enableButton(); button && snap.has("enableButton")) button->loadSnapshot(snap["enableButton"]);
    for (const auto& spec : specs_) {
        // A key absent from the snapshot leaves its slider at the present value.
        if (auto s = slider(spec.key); s && snap.has(spec.key)) s->loadSnapshot(snap[spec.key]);
    }
    loadControlSnapshots(snap);
}

void NumFXObject::setUIItemDescription(const std::string& description) {
    // With the name "Crop", the description "Fader" becomes "Fader -> Num. FX 'Crop'", and an
    // empty one becomes "Num. FX 'Crop'".
    std::string text = description.empty() ? "Num. FX '" + name() + "'" : description + " -> Num. FX '" + name() + "'";
    ObjectChainObject::setUIItemDescription(text);
    if (auto button = enableButton()) button->setUIItemDescription(text);
    for (const auto& spec : specs_) {
        if (auto s = slider(spec.key)) s->setUIItemDescription(text);
    }
}

void NumFXObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Copied out so that the controls are torn down without controlsLock_ held: the mutex is not
    // recursive, and a control that called back into slider() or enableButton() would deadlock.
    std::map<std::string, Ref<SliderControlModel>> sliders;
    Ref<ToggleButtonModel> button;
    {
        std::lock_guard lk(controlsLock_);
        sliders = sliders_;
        button = enableButton_;
    }
    for (auto& [key, s] : sliders) {
        if (s) s->prepareToBeDeleted();
    }
    if (button) button->prepareToBeDeleted();
    prepareControlsToBeDeleted();
    ObjectChainObject::prepareToBeDeleted();
}
