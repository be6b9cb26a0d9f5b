/*
 * Runs a plug-in that joins a transport, which keeps the time, to a controller, which owns the
 * tracks. Each pass copies the list of live plug-ins and advances their transports; the transport
 * reports back through transCtrlTimeChanged(), which scales its time to a loop position and gives
 * that to the controller. Jumps go the other way, through setTimeTo(). Two atomic flags, deleted_
 * and loadingPreset_, turn ticks, jumps and inspection away during teardown and preset loads.
 * Snapshots nest the transport's and the controller's states under two keys shared by local
 * presets and full saves.
 */
#include "app/plugins/stepsequencer/StepSequencer.h"

#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/PluginPasses.h"
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

JEXO_REGISTER_KIND(
    StepSequencer, "KXPlugin", [] { return StepSequencer::make(); },
    (ClassRegistry::Kind{std::nullopt, 70, PluginKind{{{70, "Step Sequencer"}}}}))

namespace {
const Ref<MutNRLockArray<StepSequencer>>& pluginList() {
    // Built on the first call; C++ runs this initialisation once even if two threads arrive
    // together.
    static const auto* list = weakregistry::make<StepSequencer>();
    return *list;
}
}  // namespace

// Creates the address space and the plug-in list before the first sequencer needs either.
void StepSequencer::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        OSCAddressSpace::mainAddressSpace();
        pluginList();
    });
}

std::vector<Ref<StepSequencer>> StepSequencer::livePlugins() {
    std::vector<Ref<StepSequencer>> out;
    // The copy holds strong references, so the pass works without the list's lock and a plug-in
    // that leaves the list meanwhile stays alive until the pass lets go of it.
    pluginList()->lockForEach([&](const Ref<StepSequencer>& p) { out.push_back(p); });
    return out;
}

Ref<StepSequencer> StepSequencer::make() {
    classInit();
    auto p = makePanel<StepSequencer>();
    p->inspectButtonVisibility_ = true;
    p->controller_->setPlugin(p);
    p->nameFromBase("Step Sequencer");
    if (auto root = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + p->pluginName(), true))
        root->setNodeType(kOSCNodeTypeUntyped);
    // Must follow the naming above: the reset adds a first track, and addTrackOfType() returns
    // null while the controller has no base name.
    p->controller_->resetToDefault();
    // transport_ is null up to here, which is why the methods that can run earlier test it.
    p->transport_ = KXTransportControls::make();
    p->transport_->setDurationInSeconds(8.0);
    p->transport_->setDelegate(std::static_pointer_cast<TransportControlsDelegate>(p));
    if (auto content = p->contentView(); content && p->transport_->uiView()) {
        p->transport_->uiView()->setFrameOrigin({0, 0});
        content->addSubview(p->transport_->uiView());
    }
    p->localPresetControl_ = LocalPresetUIObject::make();
    p->localPresetControl_->setPresetTypeString("SS");
    p->localPresetControl_->addPresetTarget(p, "seq");
    LocalPresetUIObjectControl::stripAlongTheTopOf(p->contentView(), p->localPresetControl_);
    // Joins the list only now, so the pass meets the plug-in with its transport and controller in
    // place.
    pluginList()->lockAddObject(p);
    // A push made during naming would have skipped the transport and the preset control, which
    // were still null.
    p->pushUIItemDescriptionToItems(p->uiItemDescription());
    return p;
}

void StepSequencer::prepareToBeDeleted() {
    // The exchange lets one caller through, even if two threads arrive together.
    if (deleted_.exchange(true)) return;
    // Later passes no longer find the plug-in; one that already holds a copy is stopped by
    // deleted_ in threadProc().
    weakregistry::leave(pluginList(), this);
    // Calls the inspector directly because setInspected() returns early once deleted_ is set.
    if (controller_->inspected()) StepSequencerControllerInspector::instance()->uninspectThisObject(controller_);
    if (transport_) transport_->prepareToBeDeleted();
    controller_->prepareToBeDeleted();
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey("seq");
        localPresetControl_->prepareToBeDeleted();
    }
    const std::string name = pluginName();
    // With an empty name the address would be "/", the root of the whole address space.
    if (!name.empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/" + name);
    KXPlugin::prepareToBeDeleted();
}

void StepSequencer::setPluginName(const std::string& name) {
    KXPlugin::setPluginName(name);
    // The controller follows only if the base class took exactly this name, so the tracks'
    // addresses stay under the plug-in's real one.
    if (pluginName() == name) controller_->setBaseNodeName(name);
}

void StepSequencer::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_) localPresetControl_->setUIItemDescription(description);
    controller_->setUIItemDescription(description);
    if (transport_) transport_->setUIItemDescription(description);
}

void StepSequencer::setInspected(bool inspected) {
    if (deleted_.load() || loadingPreset_.load()) return;
    KXPlugin::setInspected(inspected);
    if (inspected)
        StepSequencerControllerInspector::instance()->inspectThisObject(controller_);
    else
        StepSequencerControllerInspector::instance()->uninspectThisObject(controller_);
}

// ---- the pass

void StepSequencer::threadedSSDSCallback() {
    pluginpasses::runEach("+[StepSequencer threadedSSDSCallback]", livePlugins());
    NumFXChainManager::SSEvalComplete();
}

void StepSequencer::threadProc() {
    if (deleted_.load() || loadingPreset_.load() || !transport_) return;
    transport_->advanceTime();
}

void StepSequencer::transCtrlTimeChanged() {
    if (deleted_.load() || loadingPreset_.load() || !transport_) return;
    // Time as a share of the loop: 2 s of 8 s gives 0.25. The floor of 0.001 keeps a zero duration
    // from dividing by zero.
    controller_->setCurrentTime(transport_->currentTime() / std::max(transport_->duration(), 0.001));
}

void StepSequencer::setTimeTo(double t) {
    if (deleted_.load() || loadingPreset_.load() || !transport_) return;
    // The reverse of the scaling above: 0.25 of an 8 s loop is 2 s.
    transport_->setCurrentTime(transport_->duration() * t);
}

// ---- snapshots

Value StepSequencer::createLocalPresetSnapshot() {
    if (deleted_.load()) return Value();
    Value snap = Value::dictionary();
    if (transport_) snap.set("transportControls", transport_->createLocalPresetSnapshot());
    snap.set("sequencerController", controller_->createLocalPresetSnapshot());
    return snap;
}

void StepSequencer::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    // While this is set, a time change reported by the loading transport is ignored, so
    // half-loaded tracks don't publish. Either section may be absent, and its part then stays as
    // it is.
    loadingPreset_.store(true);
    if (transport_ && snap["transportControls"].isDictionary()) transport_->loadSnapshot(snap["transportControls"]);
    if (snap["sequencerController"].isDictionary()) controller_->loadSnapshot(snap["sequencerController"]);
    loadingPreset_.store(false);
}

Value StepSequencer::createSnapshot() {
    // Uses the same two section keys as a local preset, so loadLocalPresetSnapshot() can read a
    // full save as well.
    Value snap = KXPlugin::createSnapshot();
    if (transport_) snap.set("transportControls", transport_->createSnapshot());
    snap.set("sequencerController", controller_->createSnapshot());
    if (localPresetControl_) snap.set("lclPrsts", localPresetControl_->createSnapshot());
    return snap;
}

void StepSequencer::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    // With the old tracks gone, the controller's load builds all of its tracks anew instead of
    // reusing them by position.
    if (snap["RestContent"].toBool(false)) controller_->clearTracks();
    KXPlugin::loadSnapshot(snap);
    // Without content to restore, only the base class's part of the snapshot is applied.
    if (!restoreContent()) return;
    // The preset control is restored without output and before the sequencer's own state, which is
    // therefore applied last.
    if (snap["lclPrsts"].isDictionary() && localPresetControl_)
        localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
    loadLocalPresetSnapshot(snap);
}

// Builds the two sections that loadLocalPresetSnapshot() reads, with a single track. Keys missing
// from the old dictionary are left out, so what they stood for is not overwritten by a made-up
// value.
Value StepSequencer::convertB7LocalPresetSnapDict(const Value& old) {
    if (!old.isDictionary()) return Value();
    Value transport = Value::dictionary(), controller = Value::dictionary(), track = Value::dictionary();
    Value receivers = Value::array();
    if (old.has("drawAsBars")) track.set("trackType", old["drawAsBars"].toInt() == 1 ? kSSTrackNumber : kSSTrackIndex);
    if (old.has("interpolatingVals")) track.set("fadeTime", old["interpolatingVals"]);
    if (old.has("numberMeasures")) transport.set("durationInMeasures", old["numberMeasures"]);
    // Old step values are multiplied by the row count, or by 5 if none was saved: 0.5 with 8 rows
    // becomes 4.
    double scale = 5.0;
    if (old.has("numberRows")) {
        // Also bounds the list below, which for n = 4 holds 0, 1, 2, 3.
        const int64_t n = std::clamp<int64_t>(old["numberRows"].toInt(), 0, StepSequencerTrack::kMaxRows);
        Value rows = Value::array();
        for (int64_t k = 0; k < n; ++k) rows.push_back(Value(k));
        track.set("rowValues", rows);
        scale = double(n);
    }
    if (old["speedSlider"].isDictionary())
        if (Value rate = SliderUIObject::_convertB7SnapDict(old["speedSlider"]); rate.isDictionary())
            transport.set("rateSlider", rate);
    if (old["stepValues"].isArray()) {
        const Value& legacy = old["stepValues"];
        Value steps = Value::array();
        for (size_t i = 0; i < legacy.size() && i < size_t(StepSequencerTrack::kMaxSteps); ++i) {
            const Value& s = legacy.at(i);
            // A shortcut that cannot convert keeps its place with an unbound receiver, so the
            // receivers after it stay on their own steps.
            Value receiver = s.isDictionary() ? BoolNodeReceiver::_convertB7ButtonSnapDict(s["shortcutCell"]) : Value();
            if (!receiver.isDictionary()) receiver = Value::dictionary({{"src", Value("/<No Src Chosen>")}});
            receivers.push_back(receiver);
            Value step = Value::dictionary();
            // The value passes through single precision before scaling, so it carries float
            // rounding.
            if (s.isDictionary() && s.has("val")) step.set("value", double(float(s["val"].toDouble())) * scale);
            if (s.isDictionary() && s.has("enabled")) step.set("active", s["enabled"]);
            steps.push_back(step);
        }
        track.set("steps", steps);
        // Counts the steps kept, after the cut at kMaxSteps, so steps and receivers agree in
        // number.
        controller.set("numberOfSteps", int64_t(steps.size()));
    }
    // Set even without old steps, when the list is empty; numberOfSteps is then missing and the
    // controller keeps its count.
    controller.set("stepReceiversArray", receivers);
    controller.set("tracks", Value::array({track}));
    return Value::dictionary({{"transportControls", transport}, {"sequencerController", controller}});
}
