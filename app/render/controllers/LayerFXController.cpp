/*
 * Runs a layer's effects over its frames, or those of the main output when no layer was given, and
 * keeps the controls that load, save and recall them. A frame passes through the effect chain
 * first and then through a list of plain function effects. Library assets are appended to the
 * chain, while snapshots and local presets load their content into it, presets by way of the main
 * queue. One lock guards the function list, layer name and tab title, and the last loaded chain
 * name has its own. Entry points check objectDeleted, since calls and queued blocks can arrive
 * after teardown.
 */
#include "app/render/controllers/LayerFXController.h"

#include <ctime>
#include <utility>

#include "app/assets/AssetButtonController.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/elements/node/OSCNodeElement.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "app/elements/taps/TapElement.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/render/controllers/PanelRestore.h"
#include "app/render/controllers/VidFXMixCompositor.h"
#include "app/render/taps/VidFXTapPublisher.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Must equal what updateControllerTabTitle builds without a layer, "Canvas/Main Output" + " FX",
// because showAssetsClicked recognises the main output by comparing titles.
constexpr const char* kMasterTabTitle = "Canvas/Main Output FX";

// The current date as a date's description shows it: "2026-12-19 20:39:03 +0000".
std::string currentDateDescription() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

// A chosen node, a listened-to audio input or a picked tap of the panel.
bool readsLiveInputs(const UIBuilder& panel) {
    using K = UIBuilder::Kind;
    // An OSC node item counts once an address has been chosen for it; an item left unset reads
    // nothing live.
    for (const std::string& key : panel.keysOfKind(K::OSCNode))
        if (const Ref<OSCNodeElement> node = panel.oscNodeElementForKey(key); node && node->chosenNodeAddress())
            return true;
    for (const std::string& key : panel.keysOfKind(K::AudioSpectrum))
        if (const Ref<KXAudioSpectrumReceiver> spectrum = panel.audioSpectrumReceiverForKey(key);
            spectrum && spectrum->inputDevice())
            return true;
    // The three tap kinds share one test: the element needs a receiver, and that receiver needs a
    // tap name.
    for (const K kind : {K::TapInput, K::AudioInput, K::AudioFFTInput})
        for (const std::string& key : panel.keysOfKind(kind))
            if (const Ref<TapElement> tap = panel.tapElementForKey(key);
                tap && tap->receiver() && tap->receiver()->tapName())
                return true;
    return false;
}

// Trailing slashes are dropped first, so "/shows/tour/" gives "tour". A lone "/" stays as it is,
// and a path without a slash comes back whole.
std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::string::size_type slash = p.rfind('/');
    return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

}  // namespace

Hook<bool()> LayerFXController::presentVidFXAssets{"LayerFXController::presentVidFXAssets", false};
Hook<std::string()> LayerFXController::openProjectPath{"LayerFXController::openProjectPath"};

Ref<LayerFXController> LayerFXController::initWithLayer(const Ref<Layer>& layer) {
    // The mixer and tap hooks are installed for the whole process, so this runs for the first
    // controller alone; a controller being made on another thread at that moment waits until they
    // are in place.
    static std::once_flag mixer;
    std::call_once(mixer, [] {
        VidFXMixCompositor::installAsEffectMixer();
        VidFXTapReceiver::installAsEffectTapInputs();
        VidFXTapPublisher::installAsEffectTapOutputs();
    });
    // The actions are bound here and not in the constructor because bindModelAction needs a Ref to
    // the finished object.
    Ref<LayerFXController> controller = makeObject<LayerFXController>(layer);
    controller->assetPopUpButton_ = PopUpButtonUIObject::make();
    bindModelAction(controller->assetPopUpButton_, controller,
                    [](LayerFXController& self, PopUpButtonUIObject& sender) { self.assetPopUpButtonUsed(&sender); });
    controller->assetButtonController_ = VidFXButtonController::make();
    controller->assetButtonController_->setPopUpButton(controller->assetPopUpButton_);
    // Pairs each button's member slot with the method its click calls, so both are created and
    // bound by the same loop.
    const std::pair<Ref<ButtonUIObject>*, void (LayerFXController::*)(Object*)> buttons[] = {
        {&controller->showAssetsButton_, &LayerFXController::showAssetsClicked},
        {&controller->saveAssetButton_, &LayerFXController::saveAssetButtonUsed}};
    for (const auto& [slot, action] : buttons) {
        *slot = ButtonUIObject::make();
        bindModelAction(*slot, controller,
                        [action](LayerFXController& self, ButtonUIObject& sender) { (self.*action)(&sender); });
    }
    controller->setUpLocalPresets();
    return controller;
}

// hadLayer_ records whether a layer was given. The tab title, the asset source and the saved
// description choose between layer and main output by it, without looking at layer_ again.
LayerFXController::LayerFXController(const Ref<Layer>& layer)
    : layer_(layer), hadLayer_(layer != nullptr), chain_(VidFXChainManager::mainManager()->createVidFXChain()) {}

void LayerFXController::processFrame(const Ref<KXFrame>& frame) {
    if (!frame || objectDeleted()) return;
    // The state is noted before the effects run. A setting changed while this frame is being
    // rendered therefore still differs from the note, and effectsChangedSinceLastFrame reports it.
    lastFrameEffects_.set(currentEffects());
    if (chain_) chain_->passPtrThruChain(frame.get());
    EffectList effects;
    {
        // Only the shared pointer is copied under the lock. The effects then run unlocked on a
        // list that addEffect never alters in place, so an effect may itself add or clear effects
        // without deadlock.
        std::lock_guard lock(lock_);
        effects = effects_;
    }
    if (effects)
        for (const auto& effect : *effects) effect(frame);
}

// Describes the effects in chain order as pairs of object address and settings generation, so
// adding, removing, reordering or editing an effect makes two results differ. Chain entries that
// are not VidFXObjects carry generation 0.
LayerFXController::EffectStates LayerFXController::currentEffects() const {
    EffectStates elements;
    if (chain_)
        chain_->itemArray()->lockForEach([&](const Ref<ObjectChainObject>& e) {
            const auto* effect = dynamic_cast<const VidFXObject*>(e.get());
            elements.emplace_back(e.get(), effect ? effect->settingsGeneration() : 0);
        });
    std::lock_guard lock(lock_);
    // The function list is one entry, compared by its address and not by its contents.
    elements.emplace_back(effects_.get(), 0);
    return elements;
}

bool LayerFXController::effectsChangedSinceLastFrame() const {
    return !objectDeleted() && currentEffects() != lastFrameEffects_.get();
}

// Chain entries count here even when they are disabled, unlike in effectsReadLiveInputs.
bool LayerFXController::hasEffects() const {
    if (chain_ && chain_->itemArray()->lockCount() > 0) return true;
    std::lock_guard lock(lock_);
    return effects_ && !effects_->empty();
}

// Looks at the chain's enabled effects; the plain functions given to addEffect have no panel to
// inspect and are not considered.
bool LayerFXController::effectsReadLiveInputs() const {
    if (objectDeleted() || !chain_) return false;
    bool live = false;
    chain_->itemArray()->lockForEach([&](const Ref<ObjectChainObject>& e) {
        const auto* effect = dynamic_cast<const VidFXObject*>(e.get());
        const Ref<UIBuilder> panel = effect && effect->enableState() ? effect->parameterPanel() : nullptr;
        // live is overwritten for each entry, so the walk has to end at the first hit. Returning
        // false asks for that; otherwise a later effect without live inputs would hide it.
        live = panel && readsLiveInputs(*panel);
        return !live;
    });
    return live;
}

// The view is made on the first request and kept. Until someone has asked for it, scrollChainView
// has nothing to scroll and does nothing.
Ref<VidFXScrollView> LayerFXController::scrollView() {
    if (scrollView_ || objectDeleted() || !chain_) return scrollView_;
    scrollView_ = VidFXScrollView::initWithFrame(gfx::Rect(0, 0, 300, 400));
    scrollView_->setChainDocumentView(ObjectChainView::createForChain(chain_));
    return scrollView_;
}

void LayerFXController::addEffect(Effect effect) {
    if (!effect) return;
    EffectList old;  // destroyed after the lock is released
    std::lock_guard lock(lock_);
    // Builds a new list instead of appending to the current one, because processFrame may be
    // walking the current one without the lock.
    auto next = effects_ ? std::make_shared<std::vector<Effect>>(*effects_) : std::make_shared<std::vector<Effect>>();
    next->push_back(std::move(effect));
    old = std::exchange(effects_, std::move(next));
}

void LayerFXController::clearEffects() {
    EffectList old;  // destroyed after the lock is released
    std::lock_guard lock(lock_);
    old.swap(effects_);
}

// Clears both kinds of effect, whereas resetToDefault empties the chain and leaves the function
// list in place.
void LayerFXController::removeAllEffects() {
    clearEffects();
    resetToDefault();
}

void LayerFXController::resetToDefault() {
    if (chain_ && !objectDeleted()) chain_->prepAndRemoveAllObjects();
}

void LayerFXController::setLayerFilePath(const std::string& path) {
    if (chain_ && !objectDeleted()) chain_->setLayerFilePath(path);
}

// Appends the asset's effects behind those already in the chain and replaces nothing. An asset
// that yields no effect array adds nothing.
void LayerFXController::loadEffectAsset(const VidFXAssetRef& asset) {
    if (objectDeleted() || !chain_) return;
    setLastFXChainName(asset.name);
    std::optional<std::vector<Ref<VidFXObject>>> effects =
        VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
    if (effects)
        for (const Ref<VidFXObject>& effect : *effects) chain_->addObject(effect);
    updateControllerTabTitle();
}

void LayerFXController::refreshAssetPopUp() {
    if (!objectDeleted() && assetButtonController_) assetButtonController_->updatePopUpButton();
}

void LayerFXController::assetPopUpButtonUsed(Object*) {
    if (objectDeleted() || !chain_ || !assetPopUpButton_) return;
    Ref<KXMenuItemRep> item = assetPopUpButton_->selectedItem();
    auto asset = item ? std::dynamic_pointer_cast<AssetRefVidFXChain>(item->representedObject()) : nullptr;
    if (!asset) return;
    // The count before and after tells whether the asset added anything. If it did not, the pop-up
    // keeps its selection and the view does not move.
    const size_t before = size_t(chain_->count());
    loadEffectAsset(asset->vidFXAssetRef());
    if (size_t(chain_->count()) == before) return;
    scrollChainView(true);
    assetPopUpButton_->selectItem(nullptr, false);
}

void LayerFXController::showAssetsClicked(Object*) {
    if (objectDeleted()) return;
    std::string source;
    if (hadLayer_) {
        // The lock is confined to this branch because the other one calls controllerTabTitle,
        // which takes the same lock.
        std::lock_guard lock(lock_);
        source = layerName_;
    } else if (controllerTabTitle() == kMasterTabTitle) {
        source = "Main Output";
    } else {
        // A controller without a layer whose title is not the main output's has no source to name,
        // so the library is not opened.
        return;
    }
    presentVidFXAssets();
    AssetRefVidFXChain::inspectorInstance()->filePlayerShouldUseSourceNamed(source);
    if (Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance()) library->makeSureAtLeastOneFXIsInspected();
}

void LayerFXController::saveAssetButtonUsed(Object*) {
    if (objectDeleted() || !chain_) return;
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    if (!library) return;
    presentVidFXAssets();
    Ref<AssetRefVidFXChain> asset = library->_createNewChain();
    if (!asset) return;
    std::string layerName;
    if (hadLayer_) {
        // The name is copied out so that the lock is not held during the calls into the library
        // and the chain.
        std::lock_guard lock(lock_);
        layerName = layerName_;
    }
    const std::string project = openProjectPath();
    // For layer "Cam 1" and project "/shows/tour.prj" the text after the date reads "on layer: Cam
    // 1 in project: tour.prj". "(null)" takes the place of a missing layer or an empty project
    // path.
    asset->setFxDescription("Created on " + currentDateDescription() +
                            "\ron layer: " + (hadLayer_ ? layerName : "(null)") +
                            " in project: " + (project.empty() ? "(null)" : lastPathComponent(project)));
    asset->setDeletable(true);
    asset->setAssetSnapDict(chain_->createSnapshot());
    // Everything is uninspected first and the new asset inspected last, after the library has been
    // repopulated and the list change posted, so listeners have handled the new list before it is
    // shown.
    AssetRefVidFXChain::uninspectAll();
    library->populateAssetsInCat();
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
    AssetRefVidFXChain::inspectThisObject(asset);
}

// The jump to the end follows an append, the jump to the top a replaced chain. The block may run
// later, so it holds the controller weakly and checks deletion and the view again.
void LayerFXController::scrollChainView(bool toLastElement) {
    WeakRef<LayerFXController> weak = selfRef<LayerFXController>();
    dispatch::asyncMainOrNow([weak, toLastElement] {
        Ref<LayerFXController> self = weak.lock();
        if (!self || self->objectDeleted() || !self->scrollView_) return;
        if (toLastElement)
            self->scrollView_->scrollToShowLastElement();
        else
            self->scrollView_->scrollToTop();
    });
}

// Controls at their default are left out, and a controller with nothing to store gives an empty
// Value instead of an empty dictionary. loadSnapshot relies on this when it resets controls that
// have no entry.
Value LayerFXController::createSnapshot() {
    if (objectDeleted() || !chain_) return Value();
    Value snap = Value::dictionary();
    if (Value chainSnap = chain_->createSnapshot(); chainSnap.isDictionary() && !chainSnap.empty())
        snap.set("fxChainSnap", std::move(chainSnap));
    if (assetPopUpButton_ && !assetPopUpButton_->defaultState())
        snap.set("fxPopUp", assetPopUpButton_->createSnapshot());
    if (!localPresetItem_->defaultState()) snap.set("lclPrsts", localPresetItem_->createSnapshot());
    if (saveAssetButton_ && !saveAssetButton_->defaultState())
        snap.set("saveAsset", saveAssetButton_->createSnapshot());
    if (showAssetsButton_ && !showAssetsButton_->defaultState())
        snap.set("showAssets", showAssetsButton_->createSnapshot());
    return snap.empty() ? Value() : snap;
}

void LayerFXController::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !chain_ || !snap.isDictionary()) return;
    // A window-only restore (a master preset's choice) keeps the chain and its controls.
    if (!panelrestore::restoresContent(snap)) return;
    const Value& chainSnap = snap["fxChainSnap"];
    if (chainSnap.isDictionary()) chain_->loadSnapshot(chainSnap);
    if (assetPopUpButton_) {
        // No entry means the pop-up was at its default when the snapshot was made, so it is reset
        // instead of keeping its present choice. The two buttons below follow the same rule.
        if (const Value& popUp = snap["fxPopUp"]; popUp.isDictionary())
            assetPopUpButton_->loadSnapshotAndOutput(popUp, false);
        else
            assetPopUpButton_->resetToDefaultAndOutput(false);
    }
    if (snap.has("lclPrsts")) loadLocalPresetItem(snap["lclPrsts"]);
    for (const auto& [key, button] : {std::pair{"saveAsset", saveAssetButton_}, {"showAssets", showAssetsButton_}}) {
        if (!button) continue;
        if (const Value& stored = snap[key]; stored.isDictionary())
            button->loadSnapshotAndOutput(stored, false);
        else
            button->resetToDefaultAndOutput(false);
    }
    scrollChainView(false);
}

// A local preset carries the chain alone; the buttons, the pop-up and the preset list belong to
// createSnapshot.
Value LayerFXController::createLocalPresetSnapshot() {
    if (objectDeleted() || !chain_) return Value();
    // An empty chain still saves a dictionary, so that recalling it empties the chain.
    Value chainSnap = chain_->createSnapshot();
    return Value::dictionary({{"fxChainSnap", chainSnap.isDictionary() ? std::move(chainSnap) : Value::dictionary()}});
}

// The chain is replaced through the main queue, so it may still hold its old content when this
// returns. A dictionary without a chain entry changes nothing.
void LayerFXController::loadLocalPresetSnapshot(const Value& snap) {
    if (objectDeleted() || !chain_ || !snap.isDictionary()) return;
    if (const Value& chainSnap = snap["fxChainSnap"]; chainSnap.isDictionary()) replaceChainContent(chainSnap);
}

// A known name has its preset overwritten in place; a new name adds a preset. An empty name is
// refused.
bool LayerFXController::saveLocalPreset(const std::string& name) {
    if (objectDeleted() || name.empty()) return false;
    const Ref<LocalPresetUIObject>& list = localPresetItem_;
    if (Ref<KXUIObjectPreset> preset = list->presetAtIndex(list->indexOfPresetNamed(name))) {
        preset->setSnap(list->createLocalSnapshot());
        return true;
    }
    Ref<KXUIObjectPreset> preset = list->createNewPreset();
    if (!preset) return false;
    preset->setSnap(list->createLocalSnapshot());
    // The new preset is taken to be the last in the list: with three presets before, the count is
    // now 4 and index 3 is renamed. The result is that of the renaming.
    return list->renamePresetAtIndex(list->presetArrayCount() - 1, name);
}

// False means that no preset has this name or that it has no stored content. True says the preset
// was triggered, not that the chain already holds its effects.
bool LayerFXController::recallLocalPreset(const std::string& name) {
    if (objectDeleted()) return false;
    Ref<KXUIObjectPreset> preset = localPresetItem_->presetAtIndex(localPresetItem_->indexOfPresetNamed(name));
    if (!preset || !preset->hasSnap()) return false;
    localPresetItem_->presetTriggered(preset);
    return true;
}

bool LayerFXController::renameLocalPreset(const std::string& from, const std::string& to) {
    const long index = localPresetItem_->indexOfPresetNamed(from);
    return !objectDeleted() && index != kNotFound && localPresetItem_->renamePresetAtIndex(index, to);
}

bool LayerFXController::deleteLocalPreset(const std::string& name) {
    const long index = localPresetItem_->indexOfPresetNamed(name);
    if (objectDeleted() || index == kNotFound) return false;
    localPresetItem_->deletePresetAtIndex(int32_t(index));
    return true;
}

std::vector<std::string> LayerFXController::localPresetNames() const { return localPresetItem_->presetNames(); }

Value LayerFXController::valueForAttributeKey(const std::string& key) {
    if (objectDeleted() || !chain_ || key != "FXChain") return Value();
    return chain_->createSnapshot();
}

// "FXChain" is the single key handled here, and valueForAttributeKey returns the chain snapshot
// under the same key. Other keys and values that are not dictionaries are ignored.
void LayerFXController::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (objectDeleted() || !chain_ || key != "FXChain" || !value.isDictionary()) return;
    replaceChainContent(value);
}

// Callers check chain_ beforehand. The block captures its own Value because it may run after the
// caller's reference has gone.
void LayerFXController::replaceChainContent(const Value& chainSnap) {
    WeakRef<LayerFXController> weak = selfRef<LayerFXController>();
    dispatch::asyncMainOrNow([weak, chainSnap] {
        if (Ref<LayerFXController> self = weak.lock(); self && !self->objectDeleted()) {
            self->chain_->loadSnapshot(chainSnap);
            self->scrollChainView(false);
        }
    });
}

// Counts the plain function effects and not the entries of the chain, so it can be 0 while
// hasEffects is true.
size_t LayerFXController::effectCount() const {
    std::lock_guard lock(lock_);
    return effects_ ? effects_->size() : 0;
}

// A title set here lasts until the next updateControllerTabTitle, which loadEffectAsset also
// calls.
void LayerFXController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

void LayerFXController::updateControllerTabTitle() {
    std::lock_guard lock(lock_);
    const std::string name = hadLayer_ ? layerName_ : "Canvas/Main Output";
    tabTitle_ = (name.empty() ? "???" : name) + " FX";
}

std::string LayerFXController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

void LayerFXController::setLastFXChainName(const std::string& name) {
    std::lock_guard lock(lastFXChainNameLock_);
    lastFXChainName_ = name;
}

std::string LayerFXController::lastFXChainName() const {
    std::lock_guard lock(lastFXChainNameLock_);
    return lastFXChainName_;
}

// With the title "Cam 1 FX" and the last loaded chain "Glow" this gives "Cam 1 FX: Glow". The two
// getters lock one after the other, so neither lock is held while the other is taken.
std::string LayerFXController::controllerWindowTitle() const {
    const std::string title = controllerTabTitle(), last = lastFXChainName();
    return last.empty() ? title : title + ": " + last;
}

// Stores the name first and releases the lock before calling into the chain and the controls. The
// tab title keeps the old name until updateControllerTabTitle runs.
void LayerFXController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    {
        std::lock_guard lock(lock_);
        layerName_ = name;
    }
    if (chain_) chain_->setUIItemDescription(name);
    const std::string description = "Layer '" + name + "' FX Controls";
    for (const Ref<ButtonUIObject>& button : {showAssetsButton_, saveAssetButton_})
        if (button) button->setUIItemDescription(description);
    if (assetPopUpButton_) assetPopUpButton_->setUIItemDescription(description + ", Load Asset");
}

void LayerFXController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The button controller goes before the pop-up it was given, so it is already shut down when
    // its pop-up is torn down.
    if (assetButtonController_) assetButtonController_->prepareToBeDeleted();
    if (assetPopUpButton_) assetPopUpButton_->prepareToBeDeleted();
    for (const Ref<ButtonUIObject>& button : {showAssetsButton_, saveAssetButton_})
        if (button) button->prepareToBeDeleted();
    clearEffects();
    if (chain_) chain_->prepareToBeDeleted();
    if (localPresetItem_) localPresetItem_->prepareToBeDeleted();
    // Moving the view out leaves scrollView_ empty, so a scroll still queued finds nothing to act
    // on. The block keeps the view alive until its teardown has run on the main queue.
    if (Ref<VidFXScrollView> view = std::move(scrollView_))
        dispatch::asyncMainOrNow([view] { view->prepareToBeDeleted(); });
    Object::prepareToBeDeleted();
}
