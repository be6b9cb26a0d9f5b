/*
 * Crossfades two layers, chosen through tap pop-ups, by driving each side's opacity and, if
 * wanted, movie volume. Cuts, timed fades and auto fades only move the crossfader; its action,
 * crossfadeSliderUsed, evaluates the two curves, sets the layers, publishes the values to OSC
 * nodes and updates the buttons. fadeLock_ guards the fade's timer, start and end as well as the
 * node references, and is released before sliders output or messages are sent. preventFade_ holds
 * crossfading back while a preset loads, and gone_ closes the entry points after deletion. Mixers
 * must come from make, which does the binding the constructor cannot.
 */
#include "app/plugins/utility/TwoChannelMixer.h"

#include <cmath>

#include "app/control/curves/KXWaveform.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/utility/TCMOptions.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/PopUpModelTapPopUp.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Timer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/InterfaceRegistry.h"

JEXO_REGISTER_KIND(
    TwoChannelMixer, "KXPlugin", [] { return TwoChannelMixer::make(); },
    (ClassRegistry::Kind{std::nullopt, 50, PluginKind{{{50, "Two Channel Mixer"}}}}))

namespace {
// Layer taps (2) and group taps (8) only.
constexpr int64_t kLayerTapsPopUpMode = 10;

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

Ref<KXWaveform> curve(double y0, double y1) {
    // Nodes at the two ends of the crossfader's travel: (1, 0) gives a side that is full at 0 and
    // out at 1, (0, 1) the reverse.
    Ref<KXWaveform> w = KXWaveform::make();
    w->addNodeAtPoint(0, y0);
    w->addNodeAtPoint(1, y1);
    return w;
}

// The side's opacity and movie volume.
void setSide(const Ref<Layer>& layer, double level, bool audio) {
    if (!layer) return;
    if (Ref<CompositeeController> comp = layer->compController())
        if (const Ref<SliderUIObject>& opacity = comp->alphaSlider()) opacity->setDoubleValue(level, true);
    // With audio off the volume is left where it is, not put back to full.
    if (!audio) return;
    Ref<LayerSrcController> src = layer->srcController();
    // Each step may come up empty: only a layer playing a MediaPlayerAVF source through a
    // FilePlayer has a volume to follow.
    auto player = src ? std::dynamic_pointer_cast<FilePlayer>(src->filePlayer()) : nullptr;
    auto movie = player ? std::dynamic_pointer_cast<MediaPlayerAVF>(player->currentSource()) : nullptr;
    if (!movie || !movie->volumeSlider()) return;
    const Ref<SliderUIObject>& volume = movie->volumeSlider();
    // The level is spread over the slider's envelope, so a level of 0 is the envelope's minimum
    // rather than silence. With an envelope of 0.2 to 0.8, a level of 0.25 gives 0.2 + 0.25 * 0.6
    // = 0.35.
    volume->setDoubleValue(volume->minEnv() + level * (volume->maxEnv() - volume->minEnv()), true);
}

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto mixer = std::dynamic_pointer_cast<TwoChannelMixer>(owner);
    if (!mixer) return {};
    const gfx::Rect frame(0, 0, 360, 96);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    Ref<SliderUIObjectControl> fader = SliderUIObjectControl::make(gfx::Rect(4, 38, 352, 24));
    fader->setAutoresizingMask(ui::kViewWidthSizable);
    // The controls show models the mixer owns, so the panel holds no fade state of its own.
    mixer->crossfadeSlider()->addView(fader->viewLink());
    const std::vector<Ref<ui::View>> views{KXPopUpButton::initShowing(gfx::Rect(4, 68, 170, 22), mixer->leftPopUp()),
                                           KXPopUpButton::initShowing(gfx::Rect(186, 68, 170, 22), mixer->rightPopUp()),
                                           fader,
                                           KXButton::initShowing(gfx::Rect(4, 8, 70, 22), mixer->cutButton()),
                                           KXButton::initShowing(gfx::Rect(80, 8, 70, 22), mixer->fadeButton()),
                                           KXButton::initShowing(gfx::Rect(156, 8, 100, 22), mixer->autoFadeButton())};
    for (const Ref<ui::View>& v : views) content->addSubview(v);
    mixer->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(TwoChannelMixer, buildPanel)

// ---- life

TwoChannelMixer::TwoChannelMixer()
    : crossfader_(SliderUIObject::make()),
      cutButton_(ButtonUIObject::make()),
      fadeButton_(ButtonUIObject::make()),
      autoFadeButton_(ButtonUIObject::make()),
      leftTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      rightTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      leftPopUp_(PopUpButtonUIObject::make()),
      rightPopUp_(PopUpButtonUIObject::make()),
      leftCurve_(curve(1, 0)),
      rightCurve_(curve(0, 1)),
      localPresets_(LocalPresetUIObject::make()) {
    // Toggles, because cut and fade read the button's state as the side to go to: on is 1, the
    // right side, off is 0, the left.
    for (const auto& b : {cutButton_, fadeButton_, autoFadeButton_}) b->setButtonType(ButtonUIObject::kToggle);
    // A receiver's cut or fade still starts and stops the fade timer on the main thread.
    for (const auto& b : {cutButton_, fadeButton_}) b->setTriggerOnMain(true);
    crossfader_->setSliderName("Crossfader");
    crossfader_->createMarkWithRangedValue(0.5);  // the middle, where both sides are even
    cutButton_->setTitle("Cut");
    fadeButton_->setTitle("Fade");
    autoFadeButton_->setTitle("Auto Fade");
}

Ref<TwoChannelMixer> TwoChannelMixer::make() {
    auto mixer = makePanel<TwoChannelMixer>();
    mixer->inspectButtonVisibility_ = true;
    // The options need a reference to the finished mixer, which is why they are made here; making
    // them already sets the fade duration.
    mixer->options_ = TCMOptionsController::make(mixer);
    bindModelAction(mixer->crossfader_, mixer, [](TwoChannelMixer& m, SliderUIObject&) { m.crossfadeSliderUsed(); });
    bindModelAction(mixer->cutButton_, mixer, [](TwoChannelMixer& m, ButtonUIObject&) { m.cutButtonUsed(); });
    bindModelAction(mixer->fadeButton_, mixer, [](TwoChannelMixer& m, ButtonUIObject&) { m.fadeButtonUsed(); });
    bindModelAction(mixer->autoFadeButton_, mixer, [](TwoChannelMixer& m, ButtonUIObject&) { m.autoFadeToggleUsed(); });
    // The receivers keep the tap menus filled and take the choices; their snapshots hold the pop-ups'.
    mixer->leftTapPopUp_ = PopUpModelTapPopUp::initWithModel(mixer->leftPopUp_);
    mixer->rightTapPopUp_ = PopUpModelTapPopUp::initWithModel(mixer->rightPopUp_);
    for (const auto& [tap, popUp] :
         {std::pair{mixer->leftTap_, mixer->leftTapPopUp_}, {mixer->rightTap_, mixer->rightTapPopUp_}}) {
        // The mode and the pop-up are both set before the update, so that the first filling of the
        // menu uses them.
        tap->setPopUpButtonMode(kLayerTapsPopUpMode);
        tap->setPopUpButton(popUp);
        tap->_updatePopUpButtonNow();
    }
    mixer->localPresets_->setPresetTypeString("TCM");
    mixer->localPresets_->addPresetTarget(mixer, "TCM");
    for (const Ref<KXUIObject>& item :
         std::vector<Ref<KXUIObject>>{mixer->crossfader_, mixer->cutButton_, mixer->fadeButton_})
        item->setDelegate(mixer);
    mixer->nameFromBase("TCM");
    // Brings the trigger observer in line with the button's starting state, without waiting for a
    // first press.
    mixer->autoFadeToggleUsed();
    WeakRef<TwoChannelMixer> weak = mixer;
    auto& center = NotificationCenter::defaultCenter();
    // Between the start and the done notification, crossfader output and layer triggers are
    // ignored, so a preset being loaded does not have its opacities overwritten halfway. The
    // blocks hold the mixer weakly because the centre must not keep it alive.
    mixer->presetStartObserver_ = center.addObserver(kPresetStartNotification, nullptr, [weak](const Notification&) {
        if (auto m = weak.lock()) m->preventFade_.store(true);
    });
    mixer->presetDoneObserver_ = center.addObserver(kPresetDoneNotification, nullptr, [weak](const Notification&) {
        if (auto m = weak.lock()) m->preventFade_.store(false);
    });
    return mixer;
}

void TwoChannelMixer::prepareToBeDeleted() {
    // The exchange lets only the first call through; later ones find the work done.
    if (gone_.exchange(true)) return;
    // Observers and the timer go first, so that nothing starts or advances a fade while the models
    // below are taken apart.
    triggerObserver_ = presetStartObserver_ = presetDoneObserver_ = NotificationToken();
    {
        std::lock_guard guard(fadeLock_);
        stopFadeLocked();
    }
    if (options_) options_->prepareToBeDeleted();
    for (const Ref<KXTapReceive>& tap : {leftTap_, rightTap_}) {
        // The receiver lets go of its pop-up before the pop-up's own model is deleted.
        tap->setPopUpButton(nullptr);
        tap->prepareToBeDeleted();
    }
    for (const auto& popUp : {leftPopUp_, rightPopUp_}) popUp->prepareToBeDeleted();
    crossfader_->prepareToBeDeleted();
    for (const auto& b : {cutButton_, fadeButton_, autoFadeButton_}) b->prepareToBeDeleted();
    for (const auto& c : {leftCurve_, rightCurve_}) c->prepareToBeDeleted();
    localPresets_->removePresetTargetForKey("TCM");
    localPresets_->prepareToBeDeleted();
    // Kept aside because the node is removed only after the base class has been torn down.
    const std::string name = pluginName();
    KXPlugin::prepareToBeDeleted();
    // With an empty name the address would be "/", the root of the whole address space.
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
}

// ---- names and nodes

void TwoChannelMixer::setPluginName(const std::string& name) {
    // Nodes that exist are moved to the new name first; createDataSources then makes just those
    // that are missing.
    setPluginNameMovingNodes(name);
    createDataSources();
}

void TwoChannelMixer::createDataSources() {
    const std::string name = pluginName();
    if (name.empty() || gone_.load()) return;
    if (Ref<OSCNode> root = space()->findNodeForAddress("/" + name, true)) root->setNodeType(kOSCNodeTypeUntyped);
    std::lock_guard guard(fadeLock_);
    for (auto [holder, leaf] : {std::pair{&crossfadeNode_, "crossfader"},
                                {&leftFadeNode_, "leftOpacity"},
                                {&rightFadeNode_, "rightOpacity"}}) {
        // A node that is still alive is kept. The mixer refers to its nodes weakly, so one removed
        // from the address space elsewhere is made again here.
        if (holder->lock()) continue;
        Ref<OSCNode> node = space()->findNodeForAddress("/" + name + "/" + leaf, true);
        if (node) node->setNodeType(kOSCNodeTypeNumber);
        *holder = node;
    }
}

void TwoChannelMixer::removeValueNodes() {
    std::vector<Ref<OSCNode>> nodes;
    {
        std::lock_guard guard(fadeLock_);
        for (auto* holder : {&crossfadeNode_, &leftFadeNode_, &rightFadeNode_}) {
            if (Ref<OSCNode> node = holder->lock()) nodes.push_back(node);
            holder->reset();
        }
    }
    // Done after the lock is released, since removing a node may lead to code that takes fadeLock_
    // itself, as isReceiverPathSafe does. The strong references gathered above keep the nodes
    // alive until then.
    for (const auto& node : nodes) space()->setNode(nullptr, node->fullName());
}

void TwoChannelMixer::publish(const Ref<OSCNode>& node, double value) {
    // There is no node before the mixer has a name, or after its nodes were removed.
    if (!node) return;
    if (Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName())) {
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
}

bool TwoChannelMixer::isReceiverPathSafe(const std::string& path) const {
    if (gone_.load() || path.empty()) return true;
    std::lock_guard guard(fadeLock_);
    Ref<OSCNode> node = crossfadeNode_.lock();
    // Refuses the one path that would close a loop: crossfadeSliderUsed publishes to the
    // crossfader's node, so a receiver on it would feed the mixer its own output. The two opacity
    // nodes are not refused.
    return !node || node->fullName() != path;
}

// ---- crossfade

Ref<Layer> TwoChannelMixer::layerOf(const Ref<KXTapReceive>& tap) {
    // Null when no tap is chosen or its sender does not belong to a Layer; setSide then skips that
    // side.
    Ref<KXTapSend> sender = tap ? tap->sender() : nullptr;
    return sender ? std::dynamic_pointer_cast<Layer>(sender->layerPtr()) : nullptr;
}

Ref<Layer> TwoChannelMixer::leftLayer() const { return layerOf(leftTap_); }
Ref<Layer> TwoChannelMixer::rightLayer() const { return layerOf(rightTap_); }

void TwoChannelMixer::crossfadeSliderUsed() {
    if (preventFade_.load() || gone_.load()) return;
    Ref<OSCNode> xNode, lNode, rNode;
    {
        std::lock_guard guard(fadeLock_);
        // The performer took over.
        if (fadeTimer_ && crossfader_->viewWithMouseDown()) stopFadeLocked();
        // Strong references are taken under the lock, so the nodes can be used below after it is
        // released.
        xNode = crossfadeNode_.lock();
        lNode = leftFadeNode_.lock();
        rNode = rightFadeNode_.lock();
    }
    const bool audio = !options_ || options_->audioFlag();
    const double x = crossfader_->value();
    // Without curves the sides fall back to straight lines: x = 0.25 gives 0.75 on the left and
    // 0.25 on the right.
    const double l = leftCurve_ ? leftCurve_->evaluateAtTime(x) : 1 - x;
    const double r = rightCurve_ ? rightCurve_->evaluateAtTime(x) : x;
    setSide(leftLayer(), l, audio);
    setSide(rightLayer(), r, audio);
    publish(xNode, x);
    publish(lNode, l);
    publish(rNode, r);
    // Both buttons follow the crossfader without output. With output, x = 0.6 would turn the cut
    // button on, and its action would throw the crossfader to 1. The middle, 0.5, counts as the
    // right side.
    cutButton_->setBoolValueAndOutput(x >= 0.5, false);
    fadeButton_->setBoolValueAndOutput(x >= 0.5, false);
    if (options_ && options_->inspected()) TCMOptionsInspector::shared()->setNeedsRefresh(true);
}

void TwoChannelMixer::cutButtonUsed() {
    if (gone_.load()) return;
    {
        std::lock_guard guard(fadeLock_);
        // A fade still running would overwrite the cut at its next tick.
        stopFadeLocked();
    }
    crossfader_->setDoubleValueAndOutput(cutButton_->boolValue() ? 1.0 : 0.0, true, true);
}

void TwoChannelMixer::fadeButtonUsed() {
    if (gone_.load()) return;
    // The press has already flipped the button, so its state is the side to go to and not the one
    // being left.
    startFadeTo(fadeButton_->boolValue() ? 1.0 : 0.0);
}

// ---- timed fades

void TwoChannelMixer::stopFadeLocked() {
    // The caller must hold fadeLock_. An empty fadeStartTime_ is what marks a fade as stopped: a
    // tick already on its way finds it empty and returns without moving the crossfader.
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeTimer_.reset();
    fadeStartTime_.reset();
}

bool TwoChannelMixer::fadeRunning() const {
    std::lock_guard guard(fadeLock_);
    return fadeStartTime_.has_value();
}

void TwoChannelMixer::startFadeTo(std::optional<double> target) {
    if (gone_.load()) return;
    // Layer triggers may arrive on another thread, while the timer belongs to the main run loop,
    // so the whole start is passed on to the main thread.
    if (!dispatch::isMainThread()) {
        WeakRef<TwoChannelMixer> weak = selfRef<TwoChannelMixer>();
        dispatch::async(dispatch::main(), [weak, target] {
            if (auto m = weak.lock()) m->startFadeTo(target);
        });
        return;
    }
    {
        std::lock_guard guard(fadeLock_);
        // A new fade replaces the old one and starts from wherever the crossfader stands, so
        // reversing halfway does not jump.
        stopFadeLocked();
        fadeStartVal_ = crossfader_->value();
        // Without a target, or with a non-finite one, the fade heads for the end value of the fade
        // before it.
        if (target) fadeEndVal_ = std::isfinite(*target) ? *target : fadeEndVal_;
        fadeStartTime_ = controlclock::now();
    }
    WeakRef<TwoChannelMixer> weak = selfRef<TwoChannelMixer>();
    Ref<Timer> timer = Timer::scheduledTimer(
        kFadeTickInterval, true, weak, [](TwoChannelMixer& m) { m.fadeTimerCallback(); }, RunLoop::main());
    std::lock_guard guard(fadeLock_);
    // The lock was free while the timer was being made. If the fade was stopped in that time, or
    // another timer is already in place, this one is invalidated so that no stray timer keeps
    // ticking.
    if (fadeStartTime_ && !fadeTimer_)
        fadeTimer_ = timer;
    else
        timer->invalidate();
}

void TwoChannelMixer::fadeTimerCallback() {
    if (gone_.load()) return;
    double v;
    {
        std::lock_guard guard(fadeLock_);
        if (!fadeStartTime_) return;
        // The position comes from the time elapsed and not from counting ticks, so late or dropped
        // ticks do not lengthen the fade.
        const double t = controlclock::now() - *fadeStartTime_;
        const double duration = fadeDuration_.load();
        bool finished = false;
        // A duration of zero goes straight to the end, which also avoids dividing by it.
        if (!(duration > 0) || t > duration) {
            v = fadeEndVal_;
            finished = true;
        } else {
            // From 0.2 to 1 over 2 s, the value after 0.5 s is 0.2 + 0.8 * 0.5 / 2 = 0.4.
            v = fadeStartVal_ + (fadeEndVal_ - fadeStartVal_) * t / duration;
        }
        // Within the crossfader's envelope; reaching its bound on the way to the target ends
        // the fade there.
        const double lo = crossfader_->minEnv(), hi = crossfader_->maxEnv();
        // A bound ends the fade only when the fade is heading towards it. With an upper bound of
        // 0.8, a 2 s fade from 0 to 1 ends after 1.6 s, while a fade that starts on the lower
        // bound and rises carries on.
        if (v <= lo) {
            v = lo;
            finished |= fadeEndVal_ <= fadeStartVal_;
        } else if (v >= hi) {
            v = hi;
            finished |= fadeEndVal_ >= fadeStartVal_;
        }
        if (finished) stopFadeLocked();
    }
    // Called outside the lock because the slider's action, crossfadeSliderUsed, takes fadeLock_
    // too.
    crossfader_->setDoubleValueAndOutput(v, true, true);
}

// ---- auto fade

void TwoChannelMixer::autoFadeToggleUsed() {
    if (gone_.load()) return;
    if (!autoFadeButton_->boolValue()) {
        // Replacing the token with an empty one ends the observation.
        triggerObserver_ = NotificationToken();
        return;
    }
    // The method also runs after each preset load, so an observer already in place is kept instead
    // of adding a second one.
    if (triggerObserver_) return;
    WeakRef<TwoChannelMixer> weak = selfRef<TwoChannelMixer>();
    triggerObserver_ = NotificationCenter::defaultCenter().addObserver(kLayerTriggerNotification, nullptr,
                                                                       [weak](const Notification& note) {
                                                                           if (auto m = weak.lock())
                                                                               m->layerTriggered(note.object);
                                                                       });
}

void TwoChannelMixer::layerTriggered(const Ref<Object>& layer) {
    // The null check matters for the comparisons below: a side without a layer is null as well and
    // would match a null trigger.
    if (gone_.load() || preventFade_.load() || !layer) return;
    // When both sides show the same layer, the left one wins and the fade goes to 0.
    if (layer == leftLayer())
        startFadeTo(0.0);
    else if (layer == rightLayer())
        startFadeTo(1.0);
}

// ---- labels

void TwoChannelMixer::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    localPresets_->setUIItemDescription(description);
    crossfader_->setUIItemDescription(description);
    for (const auto& b : {cutButton_, fadeButton_, autoFadeButton_}) b->setUIItemDescription(description);
    if (options_) options_->fadeTimeSlider()->setUIItemDescription(description);
    // The suffix tells the two pop-ups apart, as the other controls share the plain description.
    leftPopUp_->setUIItemDescription(description + " -> Left Layer");
    rightPopUp_->setUIItemDescription(description + " -> Right Layer");
}

void TwoChannelMixer::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (!options_) return;
    if (inspected)
        TCMOptionsInspector::shared()->inspectThisObject(options_);
    else
        TCMOptionsInspector::shared()->uninspectThisObject(options_);
}

// ---- snapshots

Value TwoChannelMixer::createLocalPresetSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The base class may return null, and the keys below need a dictionary to go into.
    if (snap.isNull()) snap = Value::dictionary();
    snap.set("x", crossfader_->createSnapshot());
    snap.set("cut", cutButton_->createSnapshot());
    snap.set("fade", fadeButton_->createSnapshot());
    snap.set("LT", leftTap_->createSnapshot());
    snap.set("RT", rightTap_->createSnapshot());
    if (options_) snap.set("opts", options_->createSnapshot());
    snap.set("autoxb", autoFadeButton_->createSnapshot());
    snap.set("left", leftCurve_->createSnapshot());
    snap.set("right", rightCurve_->createSnapshot());
    return snap;
}

void TwoChannelMixer::loadLocalPresetSnapshot(const Value& snap, bool output) {
    if (gone_.load() || !snap.isDictionary()) return;
    // The button is loaded without output, so autoFadeToggleUsed is called by hand afterwards. A
    // snapshot without "autoxb" turns auto fade off unless it carries a non-zero "autox".
    if (snap["autoxb"].isDictionary()) {
        autoFadeButton_->loadSnapshotAndOutput(snap["autoxb"], false);
    } else {
        autoFadeButton_->setBoolValueAndOutput(false, false);
        if (snap.has("autox")) autoFadeButton_->setBoolValueAndOutput(snap["autox"].toInt(0) != 0, false);
    }
    autoFadeToggleUsed();
    // Curves and taps are loaded before the crossfader, so that its output, if asked for, is
    // worked out with the new curves and sent to the newly chosen layers.
    if (snap["left"].isDictionary()) leftCurve_->loadSnapshot(snap["left"]);
    if (snap["right"].isDictionary()) rightCurve_->loadSnapshot(snap["right"]);
    // No output here: either button's action would move the crossfader away from the place the
    // snapshot gives it.
    if (snap["cut"].isDictionary()) cutButton_->loadSnapshotAndOutput(snap["cut"], false);
    if (snap["fade"].isDictionary()) fadeButton_->loadSnapshotAndOutput(snap["fade"], false);
    if (snap.has("LT")) leftTap_->loadSnapshot(snap["LT"]);
    if (snap.has("RT")) rightTap_->loadSnapshot(snap["RT"]);
    if (snap["x"].isDictionary()) crossfader_->loadSnapshotAndOutput(snap["x"], output);
    if (snap["opts"].isDictionary() && options_) options_->loadSnapshot(snap["opts"]);
}

Value TwoChannelMixer::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    // The state leaves out the list of local presets, which is stored beside it, so loading a
    // state does not replace that list.
    snap.set("state", createLocalPresetSnapshot());
    snap.set("lclPrsts", localPresets_->createSnapshot());
    return snap;
}

void TwoChannelMixer::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    // The nodes go before the base class loads, and createDataSources makes them afresh under
    // whatever name the mixer has by then.
    if (snap["RestContent"].toBool(false)) removeValueNodes();
    KXPlugin::loadSnapshot(snap);
    // Without content to restore, the mixer keeps its present state, taps and presets.
    if (!restoreContent()) return;
    createDataSources();
    // Loaded without output, so the crossfader takes its place without setting the layers'
    // opacity.
    if (snap["state"].isDictionary()) loadLocalPresetSnapshot(snap["state"], false);
    if (snap["lclPrsts"].isDictionary()) localPresets_->loadSnapshotAndOutput(snap["lclPrsts"], false);
}
