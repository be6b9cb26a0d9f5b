/*
 * Plays a list of waveform tracks against one transport and publishes each track's value at the
 * current fraction of the duration. threadProc() moves the transport on, and
 * transCtrlTimeChanged() first settles recordings and then evaluates the tracks. Edits, drops and
 * presets change the same list, waveforms_, so loops work on an array copy and a new track joins
 * only when it is ready to play. Changes to tracks or grid generally end in tracksChanged(), which
 * brings the pop-up, the curve view and the settings inspector into line. Track names form OSC
 * addresses under the LFO's name, so they must stay unique within the LFO and hold no slash.
 * deleted_ is set first on teardown and tested at the entry points that make tracks or run the
 * pass.
 */
#include "app/plugins/lfo/LFOPlugin.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/PluginPasses.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/lfo/LFOInspector.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    LFOPlugin, "KXPlugin", [] { return LFOPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 60, PluginKind{{{60, "LFO"}}}}))

namespace {
constexpr const char* kDefaultName = "Waveform";
constexpr int kMaxDivisions = 1024;

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// A static pointer has no destructor, so the list is still there for an LFO that leaves it while
// the program exits.
const Ref<MutNRLockArray<LFOPlugin>>& pluginList() {
    static const auto* list = weakregistry::make<LFOPlugin>();
    return *list;
}

// Empty until the settings inspector is first created, so callers test it before calling.
std::function<void()>& settingsRefresh() {
    static std::function<void()> handler;
    return handler;
}

// Clamps in 64 bits before narrowing, so a large saved number cannot wrap: 5000 gives 1024 and -3
// gives 0.
int clampedCount(int64_t v) { return int(std::clamp<int64_t>(v, 0, kMaxDivisions)); }

}  // namespace

void LFOPlugin::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        space();
        pluginList();
    });
}

void LFOPlugin::setSettingsRefreshHandler(std::function<void()> handler) { settingsRefresh() = std::move(handler); }

// Strong references keep each LFO in the result alive for as long as the caller holds the vector.
std::vector<Ref<LFOPlugin>> LFOPlugin::livePlugins() {
    std::vector<Ref<LFOPlugin>> out;
    pluginList()->lockForEach([&](const Ref<LFOPlugin>& p) { out.push_back(p); });
    return out;
}

// The panel is built while the plug-in is made, so the pop-up's model exists first.
LFOPlugin::LFOPlugin() : tracksMenu_(PopUpButtonUIObject::make()) { tracksMenu_->setTriggerOnMain(true); }

// The name is set before any track is made, because every node address starts with it. Work that
// needs a shared pointer to the LFO is done here, after construction.
Ref<LFOPlugin> LFOPlugin::make() {
    classInit();
    auto p = makePanel<LFOPlugin>();
    bindModelAction(p->tracksMenu_, p, [](LFOPlugin& self, PopUpButtonUIObject& menu) {
        self.setViewedTrackWithMenuItemTag(menu.selectedItemTag());
    });
    p->inspectButtonVisibility_ = true;
    p->nameFromBase("LFO");
    if (auto root = space()->findNodeForAddress("/" + p->pluginName(), true)) root->setNodeType(kOSCNodeTypeUntyped);
    p->settings_ = LFOSettingsController::make(p);
    p->localPresetControl_ = LocalPresetUIObject::make();
    p->localPresetControl_->setPresetTypeString("LFO");
    p->localPresetControl_->addPresetTarget(p, "lfo");
    LocalPresetUIObjectControl::stripAlongTheTopOf(p->contentView(), p->localPresetControl_);
    // The default tracks: only the first records, from "/Mouse/X".
    if (auto first = p->addWaveformOfType(0)) first->recordNode()->setEnabled(true);
    // Each track is first made under the default name and then renamed, which frees that name for
    // the next one. "Waveform" is taken by the first track, so Sine, Cosine and Ramp each start
    // out as "Waveform 2".
    for (auto [type, name] : {std::pair<int64_t, const char*>{3, "Sine"}, {4, "Cosine"}, {2, "Ramp"}})
        if (auto track = p->addWaveformOfType(type)) track->setTrackName(p->nextUniqueWaveformNameForBasePath(name));
    p->transport_ = KXTransportControls::make();
    p->transport_->setDurationInSeconds(p->durationInSeconds_.load());
    p->transport_->setDelegate(std::static_pointer_cast<TransportControlsDelegate>(p));
    if (auto content = p->contentView(); content && p->transport_->uiView()) {
        p->transport_->uiView()->setFrameOrigin({0, 0});
        content->addSubview(p->transport_->uiView());
    }
    // Joins the live list only now, with tracks and transport in place, so the pass does not meet
    // a half-built LFO.
    pluginList()->lockAddObject(p);
    p->updateTracksMenu();
    p->tracksMenu_->selectItemAtIndex(0, false);
    p->pushUIItemDescriptionToItems(p->uiItemDescription());
    return p;
}

// The atomic exchange lets one caller through, even if two threads arrive together. Setting the
// flag before anything is torn down lets a pass already under way stop at its next test.
void LFOPlugin::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    weakregistry::leave(pluginList(), this);
    if (settings_ && settings_->inspected()) LFOSettingsControllerInspector::instance()->uninspectThisObject(settings_);
    for (auto& t : waveforms_->lockCreateArrayCopy()) t->prepareToBeDeleted();
    waveforms_->lockRemoveAllObjects();
    // With the list now empty, this takes the dead tracks out of the view before the view itself
    // is torn down.
    pushTracksToView();
    if (auto view = waveformView()) view->prepareToBeDeleted();
    if (transport_) transport_->prepareToBeDeleted();
    if (auto button = recordButton()) button->prepareToBeDeleted();
    tracksMenu_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey("lfo");
        localPresetControl_->prepareToBeDeleted();
    }
    // The LFO's node goes last, after the tracks beneath it. An empty name is skipped because the
    // address would then be "/", the root of the whole address space.
    const std::string name = pluginName();
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
}

void LFOPlugin::setOutlets(const Ref<KXWaveformGLView>& view, const Ref<KXButton>& recordButton) {
    waveformView_ = view;
    if (view) view->setDataSource(shared_from_this());
    recordButton_ = recordButton;
    // Tracks exist before the panel hands over its view, so the view is filled as soon as it is
    // known. A null view is accepted and simply gets nothing.
    pushTracksToView();
}

void LFOPlugin::setPluginName(const std::string& name) { setPluginNameMovingNodes(name); }

void LFOPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_) localPresetControl_->setUIItemDescription(description + " -> Local Presets");
    if (transport_) transport_->setUIItemDescription(description);
    tracksMenu_->setUIItemDescription(description);
    if (auto button = recordButton()) button->setUIItemDescription(description + " -> Record");
    for (auto& t : waveforms_->lockCreateArrayCopy()) t->setUIItemDescription(description);
}

void LFOPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // settings_ is null until make() has set it. Once deletion has begun, prepareToBeDeleted()
    // does the uninspecting itself.
    if (!settings_ || deleted_.load()) return;
    if (inspected)
        LFOSettingsControllerInspector::instance()->inspectThisObject(settings_);
    else
        LFOSettingsControllerInspector::instance()->uninspectThisObject(settings_);
}

// ---- the pass

void LFOPlugin::threadedLFODSCallback() {
    // The list of strong references lives until runEach() returns, and completion is signalled
    // after that.
    pluginpasses::runEach("+[LFOPlugin threadedLFODSCallback]", livePlugins());
    NumFXChainManager::LFOEvalComplete();
}

void LFOPlugin::threadProc() {
    if (deleted_.load() || !transport_) return;
    transport_->advanceTime();
}

// Works in the transport's own unit: measures in time mode 1, seconds otherwise.
// durationInSeconds_ receives the same number, so while a clock is followed it holds measures, and
// recordButtonUsed() has to convert.
void LFOPlugin::transCtrlTimeChanged() {
    if (deleted_.load() || !transport_) return;
    const double t = transport_->currentTime();
    double d = transport_->timeMode() == 1 ? transport_->durationInMeasures() : transport_->durationInSeconds();
    // Written as a negated test so that NaN is caught too; "d < 0.001" would let it through to the
    // division below.
    if (!(d >= 0.001)) d = 0.001;
    const auto tracks = waveforms_->lockCreateArrayCopy();
    currentTime_.store(t);
    durationInSeconds_.store(d);
    bool someRecording = false;
    for (const auto& track : tracks) {
        if (deleted_.load()) {
            KXLog("err: LFO deleted while threadProc was finishing");
            break;
        }
        // Recordings are settled for every track before any is evaluated. The flag is raised even
        // for a track that finishes right here, so the Record button goes off in a later pass.
        if (track->recording()) {
            track->finishRecordIfNeeded();
            someRecording = true;
        }
    }
    // Position as a fraction of the duration: time 1 of a duration of 4 gives 0.25.
    const double u = t / d;
    for (const auto& track : tracks) {
        if (deleted_.load()) {
            KXLog("err: LFO deleted while threadProc was finishing");
            break;
        }
        track->evaluateAndPublishResultForTime(u);
    }
    // Also covers a Record press that no track took up: with nothing recording, the button is
    // turned off again.
    if (!someRecording && recordOn_.load()) setRecordButtonOff();
}

// The flag drops at once on the calling thread, while the button is changed on the main thread,
// possibly later.
void LFOPlugin::setRecordButtonOff() {
    recordOn_.store(false);
    WeakRef<LFOPlugin> weak = selfRef<LFOPlugin>();
    dispatch::asyncMainOrNow([weak] {
        auto p = weak.lock();
        // Record may have been pressed again before this block ran; the button then belongs to the
        // new recording and is left on.
        if (!p || p->recordOn_.load()) return;
        if (auto button = p->recordButton()) button->setIntValueAndOutput(0, false);
        if (auto view = p->waveformView()) view->setSpritesNeedUpdate(true);
    });
}

void LFOPlugin::recordButtonUsed(bool on) {
    if (deleted_.load()) return;
    const auto tracks = waveforms_->lockCreateArrayCopy();
    if (on) {
        // Following a clock, the duration is in measures of that clock: recorded in seconds.
        double seconds = durationInSeconds_.load();
        // The clock named in the picker is used, or else the first clock there is. With no clock
        // to measure by, the tracks are given a length of 0.
        if (transport_ && transport_->timeMode() == 1) {
            Ref<ClockPlugin> clock;
            if (auto picker = transport_->clockPickerPUB())
                clock = ClockPlugin::findClockNamed(picker->titleOfSelectedItem());
            if (!clock) clock = ClockPlugin::firstClockPluginInstance();
            Ref<ClockDS> ds = clock ? clock->clockDS() : nullptr;
            seconds = ds ? LFOPluginWaveformDS::recordSecondsForMeasures(transport_->durationInMeasures(),
                                                                         int(ds->beatsPerMeasure()), ds->bpm())
                         : 0;
        }
        recordOn_.store(true);
        for (const auto& t : tracks) t->prepareToRecordNewWaveformForDuration(seconds);
        currentTime_.store(0);
    } else {
        // Cleared before the tracks finish, so the pass does not find the flag on with nothing
        // recording and switch the button off a second time.
        recordOn_.store(false);
        for (const auto& t : tracks) t->finishRecord();
    }
    if (auto view = waveformView()) view->setSpritesNeedUpdate(true);
}

double LFOPlugin::timeForWaveform() const {
    // A negative result stands for no time at all, so callers must test for it before using the
    // value as a position.
    if (durationInSeconds_.load() <= 0 || !transport_) return -1;
    return transport_->normalizedTime();
}

// ---- tracks

Ref<LFOPluginWaveformDS> LFOPlugin::makeTrack(const std::string& name) {
    // Makes the track and its number node but does not add it to the list; that is the caller's
    // step. The name must already be unique and without a slash, since it becomes the last part of
    // the address and a taken name would lead to another track's node. Returns null when the LFO
    // is being deleted or the node or track cannot be had.
    if (deleted_.load()) return nullptr;
    auto node = space()->findNodeForAddress("/" + pluginName() + "/" + name, true);
    if (!node) return nullptr;
    node->setNodeType(kOSCNodeTypeNumber);
    auto track = LFOPluginWaveformDS::createWithNode(node, selfRef<Object>());
    if (track) track->setUIItemDescription(uiItemDescription());
    return track;
}

Ref<LFOPluginWaveformDS> LFOPlugin::addWaveformOfType(int64_t type) {
    auto track = makeTrack(nextUniqueWaveformNameForBasePath(kDefaultName));
    if (!track) return nullptr;
    // The shape is set before the track joins the list, so the pass does not evaluate it
    // unprepared.
    track->resetToDefaultForType(type);
    waveforms_->lockAddObject(track);
    tracksChanged();
    return track;
}

Ref<LFOPluginWaveformDS> LFOPlugin::addWaveformFromSnapshot(const Value& snap, long index) {
    if (deleted_.load() || !snap.isDictionary()) return nullptr;
    // The copy takes its own name before it loads, so it never bears its original's name.
    const std::string saved = snap["nodeName"].toString();
    Value copy = snap;
    // A saved "Sine" becomes "Sine 2" when this LFO already has a "Sine". A name with a slash is
    // dropped in favour of the default name, because it would split the address.
    copy.set("nodeName", nextUniqueWaveformNameForBasePath(saved.find('/') == std::string::npos ? saved : ""));
    auto track = makeTrack(copy["nodeName"].asString());
    if (!track) return nullptr;
    track->loadSnapshot(copy);
    track->setUIItemDescription(uiItemDescription());
    // A negative index, or one the list refuses, puts the track at the end instead of losing it.
    if (index < 0 || !waveforms_->lockInsertObject(track, index)) waveforms_->lockAddObject(track);
    tracksChanged();
    return track;
}

Ref<LFOPluginWaveformDS> LFOPlugin::waveformDSWithNodeName(const std::string& name) const {
    if (deleted_.load() || name.empty()) return nullptr;
    for (auto& t : waveforms_->lockCreateArrayCopy())
        if (t->trackName() == name) return t;
    return nullptr;
}

void LFOPlugin::removeWaveformAtIndexes(const std::vector<long>& indexes) {
    if (deleted_.load()) return;
    // All rows are turned into tracks before any is removed, since each removal shifts the rows
    // below. Taking rows 1 and 2 from A B C D one at a time would remove B and D, not B and C. A
    // row without a track is skipped.
    std::vector<Ref<LFOPluginWaveformDS>> gone;
    for (long i : indexes)
        if (auto t = waveforms_->lockObjectAtIndex(i)) gone.push_back(t);
    for (auto& t : gone) {
        t->prepareToBeDeleted();
        waveforms_->lockRemoveObject(t);
    }
    tracksChanged();
}

// With "Sine" and "Sine 2" taken, "Sine" gives "Sine 3". The number is added to the base as it
// stands, so a taken "Sine 2" gives "Sine 2 2". The name is not reserved: it stays free until a
// track takes it.
std::string LFOPlugin::nextUniqueWaveformNameForBasePath(const std::string& base) const {
    const std::string b = base.empty() ? std::string(kDefaultName) : base;
    if (isThisNameUnique(b)) return b;
    for (int n = 2;; ++n) {
        std::string candidate = b + " " + std::to_string(n);
        if (isThisNameUnique(candidate)) return candidate;
    }
}

bool LFOPlugin::isThisNameUnique(const std::string& name) const {
    // An empty name counts as taken, so it is not handed out as a track name.
    if (name.empty()) return false;
    for (auto& t : waveforms_->lockCreateArrayCopy())
        if (t->trackName() == name) return false;
    return true;
}

bool LFOPlugin::renameTrack(const Ref<LFOPluginWaveformDS>& track, const std::string& typed) {
    if (!track || deleted_.load() || typed.empty() || typed.find('/') != std::string::npos) return false;
    // Tested before the uniqueness search, which would find the track itself and turn an unchanged
    // "Sine" into "Sine 2".
    if (track->trackName() == typed) return true;
    const bool renamed = track->setTrackName(nextUniqueWaveformNameForBasePath(typed));
    tracksChanged();
    return renamed;
}

// The counter is shared by all LFOs and atomic, so loads on different threads draw different
// numbers. The loop steps past a number that a track here already bears.
std::string LFOPlugin::temporaryName() const {
    static std::atomic<uint64_t> counter{0};
    for (;;) {
        std::string name = "Loading " + std::to_string(++counter);
        if (isThisNameUnique(name)) return name;
    }
}

// Snapshots follow the order of the given rows. Rows without a track are left out, so the result
// can be shorter than the request.
Value LFOPlugin::dragSnapshotsForRows(const std::vector<long>& rows) const {
    Value out = Value::array();
    for (long r : rows)
        if (auto t = waveforms_->lockObjectAtIndex(r)) out.push_back(t->createSnapshot());
    return out;
}

bool LFOPlugin::dropTrackSnapshots(const Value& snaps, long row, bool copy) {
    if (deleted_.load() || !snaps.isArray()) return false;
    long r = std::max(0L, row);
    bool added = false;
    // Counts the dictionaries taken, not the entries passed over, and so bounds how many tracks
    // one drop can bring.
    size_t seen = 0;
    for (size_t i = 0; i < snaps.size() && seen < kMaxTracks; ++i) {
        const Value& snap = snaps.at(i);
        if (!snap.isDictionary()) continue;
        ++seen;
        auto found = copy ? nullptr : waveformDSWithNodeName(snap["nodeName"].toString());
        // A name unknown here means the drag came from elsewhere, so this snapshot and the ones
        // after it are copied.
        if (!found) copy = true;
        const long count = long(waveforms_->count());
        if (copy) {
            // The target row steps down after each success, which keeps the dropped tracks in
            // their dragged order.
            if (addWaveformFromSnapshot(snap, std::min(r, count))) ++r, added = true;
            continue;
        }
        const long old = waveforms_->lockIndexOfIdenticalPtr(found);
        // Removal and insertion share one write lock, so no other thread sees the list without the
        // track. The track object itself moves, keeping its node and settings. Dropping A of A B C
        // D above row 3 leaves B C D, inserts at 2 and gives B C A D; the next track then goes in
        // above row 3, right after A.
        waveforms_->writeLocked([&] {
            waveforms_->removeIdenticalPtr(found.get());
            // The shortened list: a row below the target moved everything after it up by one.
            long at = r >= count ? count - 1 : (old < r ? r - 1 : r);
            at = std::clamp(at, 0L, count - 1);
            waveforms_->insertObject(found, at);
            r = at + 1;
        });
        added = true;
    }
    if (added) tracksChanged();
    return added;
}

Ref<LFOPluginWaveformDS> LFOPlugin::firstInspectedTrack() const {
    for (auto& t : waveforms_->lockCreateArrayCopy())
        if (t->inspected()) return t;
    return nullptr;
}

void LFOPlugin::inspectTrack(const Ref<LFOPluginWaveformDS>& track) {
    // Marks the given track and unmarks the others, so at most one stays inspected; a null track
    // unmarks them all. Off the main thread the marks change but the curve inspector is left
    // alone.
    for (auto& t : waveforms_->lockCreateArrayCopy()) t->setInspected(t == track);
    // The curve inspector shows the track (a window-less test has no inspector chain to show).
    if (dispatch::isMainThread()) {
        if (track) {
            KXWaveformInspector::instance()->setLatentNodeIndexSelection(0);
            KXWaveformInspector::instance()->inspectThisObject(track);
        } else if (KXWaveformInspector::instance()->inspectedCurve()) {
            KXWaveformInspector::instance()->uninspectAll();
        }
    }
    if (auto view = waveformView()) view->setSpritesNeedUpdate(true);
}

// ---- panel actions

void LFOPlugin::addWaveformWithType(int64_t type, const std::string& title) {
    auto track = addWaveformOfType(type);
    if (!track || title.empty()) return;
    track->setTrackName(nextUniqueWaveformNameForBasePath(title));
    // A second update is needed because the one made while adding the track listed it under its
    // default name.
    tracksChanged();
    // The pop-up moves to the new track unless its first item is chosen, in which case that choice
    // stands.
    if (tracksMenu_->indexOfSelectedItem() != 0) tracksMenu_->selectItemWithTitle(track->trackName(), false);
}

void LFOPlugin::removeSelectedWaveform() {
    auto track = firstInspectedTrack();
    if (!track) return;
    // The view and the curve inspector let go of the track before it is torn down and leaves the
    // list.
    if (auto view = waveformView()) view->setSelectedNode(nullptr);
    KXWaveformInspector::instance()->uninspectThisObject(track);
    track->setInspected(false);
    track->prepareToBeDeleted();
    waveforms_->lockRemoveObject(track);
    tracksChanged();
}

void LFOPlugin::duplicateSelectedWaveform() {
    auto track = firstInspectedTrack();
    if (!track) return;
    const long at = waveforms_->lockIndexOfIdenticalPtr(track);
    // The copy goes directly below its source under the next free name, and becomes the inspected
    // track.
    if (auto copy = addWaveformFromSnapshot(track->createSnapshot(), at + 1)) inspectTrack(copy);
}

// A tag is an index into the track list: tag 2 shows the third track, hides the others and
// inspects it. Negative tags show all tracks and leave the inspected one as it is.
void LFOPlugin::setViewedTrackWithMenuItemTag(long tag) {
    const auto tracks = waveforms_->lockCreateArrayCopy();
    // A stale tag (the list shrank since the menu was built) shows everything.
    if (tag >= long(tracks.size())) tag = -1;
    if (tag < 0) {
        for (auto& t : tracks) t->setVisible(true);
    } else {
        for (size_t i = 0; i < tracks.size(); ++i) tracks[i]->setVisible(long(i) == tag);
        inspectTrack(tracks[size_t(tag)]);
    }
    pushTracksToView();
}

// Items of the same title stay the same objects, with their receivers; the choice is kept
// without output.
void LFOPlugin::updateTracksMenu() {
    PopUpButtonUIObject& menu = *tracksMenu_;
    // Title and position are read before the items are rebuilt, since the rebuild can change both.
    const PopUpButtonUIObject::Title title = menu.lastSelectedItemName();
    const int32_t index = menu.selectedItemIndex();
    const auto tracks = waveforms_->lockCreateArrayCopy();
    std::vector<std::string> titles;
    for (auto& t : tracks) titles.push_back(t->trackName());
    menu.updateButtonMenuRepWithContentsOfMenuRep(pluginpasses::tracksMenuRep(titles));
    if (tracks.size() == 1)
        menu.selectItemAtIndex(0, false);
    else if (title)
        menu.selectItemWithTitle(title, false);
    // If the chosen title is gone, the same position is taken, or the first item when the menu is
    // now too short: position 4 in a menu cut to four items becomes 0.
    const int32_t count = menu.menuItemCount();
    if (menu.selectedItemIndex() < 0 && count > 0)
        menu.selectItemAtIndex(index < 0 || index >= count ? 0 : index, false);
}

void LFOPlugin::refresh() {
    if (auto view = waveformView()) view->setSpritesNeedUpdate(true);
    // The label is touched on the main thread only; the view is just flagged, whichever thread
    // calls.
    if (dispatch::isMainThread()) showDuration();
}

void LFOPlugin::setDurationLabel(const Ref<ui::TextField>& label) {
    durationLabel_ = label;
    showDuration();
}

void LFOPlugin::showDuration() {
    if (Ref<ui::TextField> label = durationLabel())
        label->setStringValue(strings::decimalTextWithOneFractionDigit(durationInSeconds()));
}

// The common end of edits to the tracks or the grid. The pop-up is rebuilt on the main thread
// only. The settings inspector is told only while this LFO is inspected, since it shows one LFO at
// a time.
void LFOPlugin::tracksChanged() {
    if (dispatch::isMainThread()) updateTracksMenu();
    pushTracksToView();
    if (settings_ && settings_->inspected() && settingsRefresh()) settingsRefresh()();
}

void LFOPlugin::pushTracksToView() {
    auto view = waveformView();
    if (!view) return;
    // The view gets a new list in track order together with the grid, so a change to either
    // reaches it by this one route.
    std::vector<Ref<KXWaveform>> curves;
    for (auto& t : waveforms_->lockCreateArrayCopy()) curves.push_back(t);
    view->setWaveforms(curves);
    view->setGrid(divisions_.load(), subdivisions_.load(), rows_.load());
}

// This and the next two setters clamp to 0 through 1024 and then run the full update, which takes
// the number to the view's grid and the inspector's text field.
void LFOPlugin::setDivisions(int v) {
    divisions_.store(clampedCount(v));
    tracksChanged();
}

void LFOPlugin::setSubdivisions(int v) {
    subdivisions_.store(clampedCount(v));
    tracksChanged();
}

void LFOPlugin::setRows(int v) {
    rows_.store(clampedCount(v));
    tracksChanged();
}

void LFOPlugin::waveformDidChange(KXWaveform& curve) {
    if (auto view = waveformView()) view->setSpritesNeedUpdate(true);
    if (curve.inspected()) KXWaveformInspector::instance()->setTablesNeedRefresh();
}

long LFOPlugin::numberOfItemsInMenu(ui::Menu* menu) { return menu ? menu->numberOfItems() : 0; }

bool LFOPlugin::updateItem(ui::Menu*, ui::MenuItem* item, long index, bool) {
    // The first item is left as it is; the later ones are enabled only while a track is inspected.
    if (item && index > 0) item->setEnabled(firstInspectedTrack() != nullptr);
    return true;
}

std::optional<std::string> LFOPlugin::labelString() {
    if (auto t = firstInspectedTrack()) return t->trackName();
    return std::nullopt;
}

// ---- snapshots

Value LFOPlugin::createLocalPresetSnapshot() {
    Value snap = Value::dictionary();
    // Order matters here: loading pairs saved tracks with existing ones by position, not by name.
    Value tracks = Value::array();
    for (auto& t : waveforms_->lockCreateArrayCopy()) tracks.push_back(t->createSnapshot());
    snap.set("waveformsArray", tracks);
    if (Value menu = tracksMenu_->createSnapshot(); !menu.isNull()) snap.set("tracksMenu", std::move(menu));
    snap.set("divisions", int64_t(divisions_.load()));
    snap.set("subdivisions", int64_t(subdivisions_.load()));
    snap.set("rows", int64_t(rows_.load()));
    snap.set("timeMode", int64_t(0));
    if (transport_) snap.set("transportControls", transport_->createLocalPresetSnapshot());
    return snap;
}

void LFOPlugin::loadLocalPresetSnapshot(const Value& snap) {
    // Existing tracks are reused by position instead of being rebuilt, so objects held elsewhere
    // stay valid. Loading two saved tracks into an LFO of four fills the first two and deletes the
    // rest; a larger preset adds new ones. Without a track array the tracks stay as they are.
    if (deleted_.load() || !snap.isDictionary()) return;
    if (snap["waveformsArray"].isArray()) {
        std::vector<Value> saved;
        const Value& list = snap["waveformsArray"];
        // Unusable entries are dropped first, so that positions and the limit below count loadable
        // tracks only.
        for (size_t i = 0; i < list.size(); ++i)
            if (list.at(i).isDictionary()) saved.push_back(list.at(i));
        if (saved.size() > kMaxTracks) {
            KXLog("err: LFO preset holds %zu tracks, loading the first %zu", saved.size(), kMaxTracks);
            saved.resize(kMaxTracks);
        }
        auto current = waveforms_->lockCreateArrayCopy();
        for (size_t i = saved.size(); i < current.size(); ++i) {
            current[i]->prepareToBeDeleted();
            waveforms_->lockRemoveObject(current[i]);
        }
        current.resize(std::min(current.size(), saved.size()));
        // A track bearing a name another position wants moves aside first, so each loaded
        // name lands on its own track and no two tracks ever share a node.
        std::set<std::string> wanted;
        for (const Value& s : saved) wanted.insert(s["nodeName"].toString());
        // Loading names B, A over tracks A, B moves both to "Loading" names first. Otherwise the
        // first track would find B still taken by its neighbour.
        for (size_t i = 0; i < current.size(); ++i) {
            const std::string name = current[i]->trackName();
            if (wanted.count(name) && saved[i]["nodeName"].toString() != name)
                current[i]->setTrackName(temporaryName());
        }
        for (size_t i = 0; i < saved.size(); ++i) {
            Ref<LFOPluginWaveformDS> track = i < current.size() ? current[i] : makeTrack(temporaryName());
            if (!track) break;
            track->loadSnapshot(saved[i]);
            const std::string want = saved[i]["nodeName"].toString();
            // If loading left the track under another name, it takes the saved one, numbered when
            // another track holds it. An empty name or one with a slash falls back to the default
            // name.
            if (track->trackName() != want)
                track->setTrackName(nextUniqueWaveformNameForBasePath(want.find('/') == std::string::npos ? want : ""));
            // New tracks join after they are loaded and named, in saved order, so each lands at
            // its own position.
            if (i >= current.size()) waveforms_->lockAddObject(track);
        }
    }
    // Must come before the pop-up's choice is restored: the items for the loaded names have to
    // exist to be selected.
    tracksChanged();
    // The older form names the chosen item by {title}; the pop-up's own snapshot has no such key.
    if (const Value& menu = snap["tracksMenu"]; menu.isDictionary()) {
        if (!menu.has("selectedItemName") && menu["title"].isString()) {
            if (tracksMenu_->itemWithTitle(menu["title"].asString()))
                tracksMenu_->selectItemWithTitle(menu["title"].asString(), false);
        } else
            tracksMenu_->loadSnapshotAndOutput(menu, false);
    }
    // A missing key keeps the current count, and loaded numbers pass the same clamp as typed ones.
    if (snap.has("divisions")) divisions_.store(clampedCount(snap["divisions"].toInt(8)));
    if (snap.has("subdivisions")) subdivisions_.store(clampedCount(snap["subdivisions"].toInt(2)));
    if (snap.has("rows")) rows_.store(clampedCount(snap["rows"].toInt(4)));
    if (transport_ && snap["transportControls"].isDictionary()) transport_->loadSnapshot(snap["transportControls"]);
    if (snap.has("durationInSeconds")) {
        const double d = snap["durationInSeconds"].toDouble(2.0);
        // Infinity, NaN, zero and negative durations are ignored, leaving the previous value;
        // timeForWaveform() reports no time for a duration of zero or less.
        if (std::isfinite(d) && d > 0) durationInSeconds_.store(d);
    }
    if (snap.has("durationInMeasures")) {
        const double d = snap["durationInMeasures"].toDouble(1.0);
        if (std::isfinite(d) && d > 0) durationInMeasures_.store(d);
    }
    // The label belongs to the main thread and the load may run elsewhere. The weak reference
    // covers an LFO that is gone by the time the block runs.
    WeakRef<LFOPlugin> weak = selfRef<LFOPlugin>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<LFOPlugin> self = weak.lock()) self->showDuration();
    });
    // The grid was stored after tracksChanged() ran above, so the view and the settings inspector
    // are told again.
    pushTracksToView();
    if (settings_ && settings_->inspected() && settingsRefresh()) settingsRefresh()();
}

Value LFOPlugin::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    // The preset's keys are laid directly into the plug-in's own snapshot, replacing any of the
    // same name. That is why loadSnapshot() can pass its whole dictionary on to
    // loadLocalPresetSnapshot().
    const Value local = createLocalPresetSnapshot();
    for (const std::string& key : local.keys()) snap.set(key, local[key]);
    if (localPresetControl_) snap.set("lclPrsts", localPresetControl_->createSnapshot());
    // Replaces the transport's preset form, copied in just above under the same key, with its full
    // snapshot.
    if (transport_) snap.set("transportControls", transport_->createSnapshot());
    // The Record button for its receivers, senders and presets (a reopened LFO does not record).
    if (auto button = recordButton())
        if (Value b = button->createSnapshot(); b.isDictionary()) {
            b.set("val", false);
            snap.set("recordButton", std::move(b));
        }
    return snap;
}

void LFOPlugin::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    // Emptying the list first means that the preset load below finds nothing to reuse and makes
    // every track anew. The list is cleared before the tracks are torn down, so a pass starting
    // now does not pick them up.
    if (snap["RestContent"].toBool(false)) {
        auto old = waveforms_->lockCreateArrayCopy();
        waveforms_->lockRemoveAllObjects();
        for (auto& t : old) t->prepareToBeDeleted();
    }
    KXPlugin::loadSnapshot(snap);
    // The tracks may just have been removed above, so the pop-up and the view are updated even
    // when no content is loaded.
    if (!restoreContent()) {
        tracksChanged();
        return;
    }
    loadLocalPresetSnapshot(snap);
    if (snap["lclPrsts"].isDictionary() && localPresetControl_)
        localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
    if (auto button = recordButton(); button && snap["recordButton"].isDictionary()) {
        Value b = snap["recordButton"];
        b.set("val", button->intValue() != 0);  // recording goes on or stays off as it is
        button->loadSnapshotAndOutput(b, false);
    }
    if (!transport_) return;
    if (snap["transportControls"].isDictionary()) {
        transport_->loadSnapshot(snap["transportControls"]);
        return;
    }
    // Older projects kept the transport's controls at the top level.
    Value t = Value::dictionary();
    // Only keys that are present are copied, so a control the project did not save is not handed
    // an empty value. Two keys go over under new names: the loop mode and the clock receiver.
    for (const char* key :
         {"timeSlider", "rateSlider", "pauseButton", "syncButton", "jumpBackButton", "jumpFwdButton", "jumpTimeSlider"})
        if (snap.has(key)) t.set(key, snap[key]);
    if (snap.has("loopModeButton")) t.set("loopModePUB", snap["loopModeButton"]);
    // Without a saved clock name, quantizing is switched off explicitly instead of keeping
    // whatever state the button has.
    if (snap.has("clockTimeReceiverName"))
        t.set("desiredClockReceiverName", snap["clockTimeReceiverName"]);
    else
        t.set("quantizeButton", Value::dictionary({{"val", false}}));
    transport_->loadSnapshot(t);
}

// ---- settings object

Ref<LFOSettingsController> LFOSettingsController::make(const Ref<LFOPlugin>& plugin) {
    // This object stands for the LFO in the settings inspector, which gets back to the plug-in
    // through it.
    auto c = makeObject<LFOSettingsController>();
    c->plugin_ = plugin;
    return c;
}
