/*
 * Drives a list of recording tracks from one clock and saves and restores the whole arrangement.
 * The clock receiver stores the latest time, and on the control tick each looper hands that stored
 * time to a copy of its track list. Changes to the list end in tracksChanged(), which bumps a
 * generation counter and queues a rebuild of the window. Separate mutexes guard the time, the
 * options, the tracks and the panel; they are not recursive, so code holding one must not call a
 * method that takes the same one. Local presets and the project file share one state dictionary,
 * which a load replaces wholesale.
 */
#include "app/plugins/looper/DataLooper.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/control/top/ControlTick.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/plugins/audioanalysis/AABiquadDS.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/base/PluginPasses.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/looper/DataLooperOptions.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/PopUpButton.h"

JEXO_REGISTER_KIND(
    DataLooper, "KXPlugin", [] { return DataLooper::make(); },
    (ClassRegistry::Kind{std::nullopt, 160, PluginKind{{{160, "Data Looper"}, {170, "Data Recorder"}}}}))

namespace {
constexpr const char* kViewAll = "View All";

// The list is built on first use and held through a plain static pointer, so no destructor runs
// for it at exit while another thread may still be in a pass.
const Ref<MutNRLockArray<DataLooper>>& looperList() {
    static const auto* list = weakregistry::make<DataLooper>();
    return *list;
}
}  // namespace

void DataLooper::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        looperList();
        installServices();
    });
}

void DataLooper::installServices() {
    controltick::dataLooperPass.install([] { DataLooper::threadedDLDSCallback(); });
}

// Answers strong references, so a looper removed from the list during a pass stays alive until the
// pass drops its copy. threadProc() therefore checks deleted() itself.
std::vector<Ref<DataLooper>> DataLooper::liveLoopers() {
    std::vector<Ref<DataLooper>> out;
    looperList()->lockForEach([&](const Ref<DataLooper>& l) { out.push_back(l); });
    return out;
}

void DataLooper::threadedDLDSCallback() { pluginpasses::runEach("+[DataLooper threadedDLDSCallback]", liveLoopers()); }

void DataLooper::threadProc() {
    if (deleted()) return;
    // Read once, so the tracks of one pass share the same time even if the clock receiver stores a
    // new one halfway through.
    const double t = clockTime();
    // From a copy: a track's node may add or remove tracks on this thread.
    for (const auto& track : tracks()) track->applyClockTime(t);
}

DataLooper::DataLooper() : localPresetControl_(LocalPresetUIObject::make()) {}

Ref<DataLooper> DataLooper::make() {
    classInit();
    auto l = makePanel<DataLooper>();
    l->inspectButtonVisibility_ = true;
    WeakRef<DataLooper> weak = l;
    l->newTrackButton_ = ButtonUIObject::make();
    l->newTrackButton_->setTitle("New");
    l->newTrackButton_->setTitle2("New");
    l->newTrackButton_->setButtonType(0);
    l->newTrackButton_->setTarget(l);
    // The looper owns the button and the button owns this action, so capturing a strong reference
    // would form a cycle and the looper would never be freed.
    l->newTrackButton_->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        // A momentary button: a press, or a value reaching it, makes one track.
        if (auto self = weak.lock(); self && !self->deleted()) self->makeNewTrack();
    });
    l->clockRxr_ = ClockReceiver::make();
    // This pointer shares ownership with the looper but points at its ClockReceiverDelegate base,
    // as newTrackNamed() does for the recorder base. Building a fresh owner from the raw pointer
    // instead would delete the looper twice.
    l->clockRxr_->setDelegate(Ref<ClockReceiverDelegate>(l, static_cast<ClockReceiverDelegate*>(l.get())));
    l->clockRxr_->setPopUpButton(l->clockPopUp_);
    l->options_ = DataLooperOptions::make(l);
    l->localPresetControl_->setPresetTypeString("DL");
    l->localPresetControl_->setTriggerOnMain(true);
    // The key must match the one prepareToBeDeleted() passes to removePresetTargetForKey().
    l->localPresetControl_->addPresetTarget(l, "datrec");
    l->nameFromBase("Data Looper");
    // Joins the list only once the receiver, options and presets exist, because a tick on another
    // thread may run this looper from here on. The first track is added under tracksLock_, so it
    // may come later.
    looperList()->lockAddObject(l);
    l->makeNewTrack();
    l->tracksChanged();
    return l;
}

// Tears down from the outside in: first out of the tick's list, then the clock, the tracks and the
// controls, then the panel, and the base class last. A second call returns at once.
void DataLooper::prepareToBeDeleted() {
    if (deleted()) return;
    weakregistry::leave(looperList(), this);
    if (clockRxr_) clockRxr_->prepareToBeDeleted();
    clockPopUp_->prepareToBeDeleted();
    if (optionsInspected()) DataLooperOptionsInspector::instance()->uninspectThisObject(options_);
    std::vector<Ref<DataLooperTrack>> old;
    {
        // The list is emptied under the lock but the tracks are torn down after it is released, so
        // a teardown that asks the looper for its tracks does not block on its own thread.
        std::lock_guard guard(tracksLock_);
        old.swap(tracks_);
    }
    for (auto& t : old) t->prepareToBeDeleted();
    if (newTrackButton_) newTrackButton_->prepareToBeDeleted();
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey("datrec");
        localPresetControl_->prepareToBeDeleted();
    }
    // Taken before the base class is torn down, since the name is still needed afterwards to
    // remove the looper's node from the address space.
    const std::string name = pluginName();
    Ref<Object> panel;
    {
        std::lock_guard guard(panelLock_);
        // Cleared together with the panel, so a later tracksChanged() finds no refresh to queue.
        // The panel is moved out and torn down without the lock, which its code may need through
        // panel() or setPanel().
        panelRefresh_ = nullptr;
        panel = std::move(panel_);
    }
    if (panel) panel->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
    if (!name.empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/" + name);
}

// ---- tracks

std::vector<Ref<DataLooperTrack>> DataLooper::tracks() const {
    // Callers get a copy and may walk it without the lock while other threads add or delete
    // tracks. A track in the copy may already have left the list.
    std::lock_guard guard(tracksLock_);
    return tracks_;
}

size_t DataLooper::trackCount() const {
    std::lock_guard guard(tracksLock_);
    return tracks_.size();
}

Ref<DataLooperTrack> DataLooper::trackAtIndex(size_t index) const {
    std::lock_guard guard(tracksLock_);
    return index < tracks_.size() ? tracks_[index] : nullptr;
}

// Searches a copy, so name() is called without tracksLock_. The match is exact and case-sensitive,
// and the first hit wins.
Ref<DataLooperTrack> DataLooper::trackNamed(const std::string& name) const {
    for (const auto& t : tracks())
        if (t->name() == name) return t;
    return nullptr;
}

int64_t DataLooper::indexOfTrack(const Ref<DataLooperTrack>& track) const {
    std::lock_guard guard(tracksLock_);
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i] == track) return int64_t(i);
    return -1;
}

// Fills gaps: with "Track 1" and "Track 3" present it answers "Track 2". It takes tracksLock_
// through trackNamed(), so it must not be called with that lock held, and the answer reserves
// nothing.
std::string DataLooper::createUniqueTrackName() const {
    for (int i = 1;; ++i) {
        std::string name = "Track " + std::to_string(i);
        if (isThisTrackNameUnique(name)) return name;
    }
}

bool DataLooper::isThisTrackNameUnique(const std::string& name) const { return trackNamed(name) == nullptr; }

// Builds a track without adding it to the list or checking the name; both are the caller's work.
// makeNewTrack() calls this with tracksLock_ held, so nothing here may take that lock.
Ref<DataLooperTrack> DataLooper::newTrackNamed(const std::string& name) {
    auto t = DataLooperTrack::make();
    t->setRecorder(std::shared_ptr<DataLooperTrackRecorder>(selfRef<DataLooper>(), this));
    t->setUIItemDescription(uiItemDescription());
    t->setName(name);
    return t;
}

Ref<DataLooperTrack> DataLooper::makeNewTrack() {
    if (deleted()) return nullptr;
    Ref<DataLooperTrack> t;
    {
        // The name is chosen and the track added under one lock, so two threads adding at once
        // never make one name twice.
        std::lock_guard guard(tracksLock_);
        std::string name;
        // Repeats the search of createUniqueTrackName() inline, because that method would lock
        // tracksLock_ a second time and deadlock.
        for (int i = 1; name.empty(); ++i) {
            std::string candidate = "Track " + std::to_string(i);
            bool taken = false;
            for (const auto& other : tracks_) taken = taken || other->name() == candidate;
            if (!taken) name = candidate;
        }
        t = newTrackNamed(name);
        tracks_.push_back(t);
    }
    tracksChanged();
    return t;
}

void DataLooper::deleteTrack(const Ref<DataLooperTrack>& track) {
    if (deleted() || !track) return;
    bool removed = false;
    {
        std::lock_guard guard(tracksLock_);
        auto it = std::find(tracks_.begin(), tracks_.end(), track);
        if (it != tracks_.end()) {
            tracks_.erase(it);
            removed = true;
        }
    }
    // Only the caller that actually erased the track tears it down, so two deletions of the same
    // track do not both do it.
    if (removed) track->prepareToBeDeleted();
    tracksChanged();
}

void DataLooper::deleteTrackAtIndex(int64_t index) {
    if (deleted()) return;
    Ref<DataLooperTrack> track;
    {
        std::lock_guard guard(tracksLock_);
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one. An index out of range deletes nothing.
        if (index >= 0 && size_t(index) < tracks_.size()) {
            track = tracks_[size_t(index)];
            tracks_.erase(tracks_.begin() + index);
        }
    }
    if (track) track->prepareToBeDeleted();
    tracksChanged();
}

Ref<DataLooperTrack> DataLooper::duplicateTrack(const Ref<DataLooperTrack>& track) {
    if (deleted() || !track) return nullptr;
    Value snap = track->createSnapshot();
    // The copy already has its own unique name, so the original's must not travel along in the
    // snapshot.
    snap.remove("name");
    auto copy = newTrackNamed(createUniqueTrackName());
    copy->loadSnapshot(snap);
    {
        std::lock_guard guard(tracksLock_);
        // The copy goes right after its original. If the original left the list in the meantime,
        // the copy is appended at the end.
        auto it = std::find(tracks_.begin(), tracks_.end(), track);
        tracks_.insert(it == tracks_.end() ? tracks_.end() : it + 1, copy);
    }
    tracksChanged();
    return copy;
}

// The target is the track's index in the finished list, not a gap before the move. With A, B, C,
// D, moving 0 to 2 first leaves B, C, D and then inserts at 2, giving B, C, A, D.
bool DataLooper::moveTrack(int64_t from, int64_t to) {
    {
        std::lock_guard guard(tracksLock_);
        const int64_t n = int64_t(tracks_.size());
        if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
        Ref<DataLooperTrack> t = tracks_[size_t(from)];
        tracks_.erase(tracks_.begin() + from);
        tracks_.insert(tracks_.begin() + to, t);
    }
    tracksChanged();
    return true;
}

std::string DataLooper::renameTrack(const Ref<DataLooperTrack>& track, const std::string& typed) {
    if (!track || deleted()) return {};
    const std::string current = track->name();
    auto cleaned = aanames::cleanedName(typed);
    // A refused name and an unchanged one both leave the track alone and answer the name it has,
    // so the caller can put that back in its text field.
    if (!cleaned || *cleaned == current) return current;
    std::string name = *cleaned;
    // Numbering starts at 2 and is added to the cleaned name: if "Kick" and "Kick 2" are taken,
    // typing "Kick" gives "Kick 3".
    for (int i = 2; !isThisTrackNameUnique(name); ++i) name = *cleaned + " " + std::to_string(i);
    track->setName(name);
    tracksChanged();
    return name;
}

void DataLooper::tracksChanged() {
    // Counted before the early return below, so the generation moves even while a preset is
    // loading and no refresh is queued.
    tracksGeneration_.fetch_add(1);
    if (optionsInspected()) DataLooperOptionsInspector::instance()->setTablesNeedRefresh();
    if (loadingPreset_.load()) return;
    std::function<void()> refresh;
    {
        std::lock_guard guard(panelLock_);
        // Copied so that it is queued without the lock. A copy already queued still runs after
        // prepareToBeDeleted() clears the member, so the callback has to cope with a looper that
        // is gone.
        refresh = panelRefresh_;
    }
    // The window is rebuilt on the main thread, never while a tick or a receiver waits on it.
    if (refresh) dispatch::async(dispatch::main(), refresh);
}

void DataLooper::setPanel(const Ref<Object>& panel) {
    std::lock_guard guard(panelLock_);
    panel_ = panel;
}

Ref<Object> DataLooper::panel() const {
    std::lock_guard guard(panelLock_);
    return panel_;
}

void DataLooper::setPanelRefresh(std::function<void()> refresh) {
    std::lock_guard guard(panelLock_);
    panelRefresh_ = std::move(refresh);
}

Ref<DataLooperTrack> DataLooper::displayedTrack() const {
    std::lock_guard guard(tracksLock_);
    auto t = displayed_.lock();
    // A live weak reference is not enough: a deleted track can be kept alive for a while by
    // someone's copy of the list, so it must also still be in the list to count as displayed.
    return t && std::find(tracks_.begin(), tracks_.end(), t) != tracks_.end() ? t : nullptr;
}

void DataLooper::displayTrackAtIndex(int64_t index) {
    {
        std::lock_guard guard(tracksLock_);
        // Any index outside the list, such as -1, clears the choice, which brings back the view of
        // all rows.
        displayed_ = index >= 0 && size_t(index) < tracks_.size() ? tracks_[size_t(index)] : nullptr;
    }
    tracksChanged();
}

void DataLooper::selectTrackNamed(const std::string& name) {
    auto t = name.empty() ? nullptr : trackNamed(name);
    // An empty or unknown name gives -1 and shows all rows. So does a track deleted between the
    // two lookups, because indexOfTrack() then answers -1.
    displayTrackAtIndex(t ? indexOfTrack(t) : -1);
}

// ---- options

bool DataLooper::optionsInspected() const {
    auto o = std::dynamic_pointer_cast<DataLooperOptions>(options_);
    return o && o->inspected();
}

bool DataLooper::snapToWarpPoints() const {
    std::lock_guard guard(propLock_);
    return snapToWarpPoints_;
}

void DataLooper::setSnapToWarpPoints(bool flag) {
    if (deleted()) return;
    {
        std::lock_guard guard(propLock_);
        snapToWarpPoints_ = flag;
    }
    tracksChanged();  // the window's editor takes it over
}

void DataLooper::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // The base class is told first in either case; a looper without options has nothing to show in
    // the options inspector.
    if (!options_) return;
    if (inspected)
        DataLooperOptionsInspector::instance()->inspectThisObject(options_);
    else
        DataLooperOptionsInspector::instance()->uninspectThisObject(options_);
}

bool DataLooper::waitToStart() const {
    std::lock_guard guard(propLock_);
    return waitToStart_;
}

void DataLooper::setWaitToStart(bool flag) {
    std::lock_guard guard(propLock_);
    waitToStart_ = flag;
}

bool DataLooper::continueRecording() const {
    std::lock_guard guard(propLock_);
    return continueRecording_;
}

void DataLooper::setContinueRecording(bool flag) {
    std::lock_guard guard(propLock_);
    continueRecording_ = flag;
}

bool DataLooper::truncateFlag() const {
    std::lock_guard guard(propLock_);
    return truncateFlag_;
}

void DataLooper::setTruncateFlag(bool flag) {
    if (deleted()) return;
    {
        std::lock_guard guard(propLock_);
        truncateFlag_ = flag;
    }
    // Done after propLock_ is released, since an inspector that reads the flag back through
    // truncateFlag() would otherwise wait on this thread's own lock.
    if (optionsInspected()) DataLooperOptionsInspector::instance()->setNeedsRefresh(true);
}

double DataLooper::truncateThreshold() const {
    std::lock_guard guard(propLock_);
    return truncateThreshold_;
}

void DataLooper::setTruncateThreshold(double threshold) {
    if (deleted()) return;
    // NaN has to be caught before std::clamp, whose comparisons are all false for it and would let
    // it through. Infinities are fine: they clamp to 0 or 1, just as 1.7 becomes 1.
    if (std::isnan(threshold)) {
        KXLog("\t\terr: %s refused a threshold that is not a number", "-[DataLooper setTruncateThreshold:]");
        return;
    }
    {
        std::lock_guard guard(propLock_);
        truncateThreshold_ = std::clamp(threshold, 0.0, 1.0);
    }
    if (optionsInspected()) DataLooperOptionsInspector::instance()->setNeedsRefresh(true);
}

namespace {
// Looks the clock up afresh on each call. With no name chosen, or a name no clock has at the
// moment, the first clock stands in, and the result is null only if that is missing too.
Ref<ClockPlugin> chosenClock(const ClockReceiver* receiver) {
    const std::string name = receiver ? receiver->desiredName() : std::string();
    Ref<ClockPlugin> clock = name.empty() ? nullptr : ClockPlugin::findClockNamed(name);
    return clock ? clock : ClockPlugin::firstClockPluginInstance();
}
}  // namespace

int DataLooper::clockBeatsPerMeasure() const {
    auto clock = chosenClock(clockRxr_.get());
    // Without a clock the measure counts as four beats, and clockBeatDivisions() falls back to one
    // division.
    return clock && clock->clockDS() ? clock->clockDS()->beatsPerMeasure() : 4;
}

int DataLooper::clockBeatDivisions() const {
    auto clock = chosenClock(clockRxr_.get());
    return clock && clock->clockDS() ? clock->clockDS()->divisions() : 1;
}

double DataLooper::clockTime() const {
    std::lock_guard guard(clockLock_);
    return clockTime_;
}

void DataLooper::clockReceiverTimeUpdated(ClockReceiver*, double time) {
    // A time that is not finite is dropped, so the tracks go on with the last good one.
    if (deleted() || !std::isfinite(time)) return;
    std::lock_guard guard(clockLock_);
    clockTime_ = time;
}

// ---- snapshots

Value DataLooper::createLocalPresetSnapshot() {
    if (deleted()) return Value();
    Value::Array trackSnaps;
    for (const auto& t : tracks())
        if (Value s = t->createSnapshot(); !s.isNull()) trackSnaps.push_back(s);
    // Puts back the entries the last load could not read as tracks. If the file held A, 7, B, the
    // tracks are A and B, and the 7 returns to index 1.
    keptTracks_.restoreInto(trackSnaps);
    Value snap = Value::dictionary();
    snap.set("tracks", Value(trackSnaps));
    if (clockRxr_ && clockPopUp_) {
        // The pop-up's own snapshot (its receivers, senders, presets) with the clock last picked,
        // which stays while that clock is missing.
        Value picker = clockPopUp_->createSnapshot();
        if (!picker.isDictionary()) picker = Value::dictionary();
        picker.set("selectedItemName", clockRxr_->desiredName());
        snap.set("clockRxrPUB", picker);
    }
    auto shown = displayedTrack();
    snap.set("trackPickerPUB",
             Value::dictionary({{"selectedItemName", shown ? shown->name() : std::string(kViewAll)}}));
    if (Value s = newTrackButton_->createSnapshot(); !s.isNull()) snap.set("newTrackButton", std::move(s));
    // Taken only here, after the tracks, pop-up and button have been asked for their snapshots, so
    // none of their code runs under propLock_. It then covers all the options, which are saved as
    // one consistent set.
    std::lock_guard guard(propLock_);
    snap.set("waitToStart", waitToStart_);
    snap.set("continueRecording", continueRecording_);
    snap.set("truncateFlag", truncateFlag_);
    snap.set("truncateThreshold", truncateThreshold_);
    snap.set("editor", Value::dictionary({{"snapWarp", snapToWarpPoints_}}));
    return snap;
}

void DataLooper::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    {
        std::lock_guard guard(propLock_);
        // These two and the editor's flag fall back to false, so a preset without them switches
        // them off, unlike the truncation settings below.
        waitToStart_ = snap["waitToStart"].toBool(false);
        continueRecording_ = snap["continueRecording"].toBool(false);
        // Older files have no truncation settings: those stay as they are.
        if (snap["truncateFlag"].isNumber()) truncateFlag_ = snap["truncateFlag"].toBool(true);
        snapToWarpPoints_ = snap["editor"]["snapWarp"].toBool(false);
        if (snap["truncateThreshold"].isNumber()) {
            const double th = snap["truncateThreshold"].toDouble(0.5);
            if (!std::isnan(th)) truncateThreshold_ = std::clamp(th, 0.0, 1.0);
        }
    }
    // Holds back window refreshes until the new list is complete.
    loadingPreset_.store(true);
    std::vector<Ref<DataLooperTrack>> old;
    {
        std::lock_guard guard(tracksLock_);
        // The old list goes first, so saved names are checked only against tracks already loaded
        // from this snapshot and not against the ones being replaced.
        old.swap(tracks_);
    }
    for (auto& t : old) t->prepareToBeDeleted();
    keptTracks_.clear();
    const Value::Array& stored = snap["tracks"].asArray();
    for (size_t i = 0; i < stored.size(); ++i) {
        const Value& entry = stored[i];
        // One that is no track goes back where it was with the next snapshot.
        if (keptTracks_.keepUnlessDictionary(entry, i, "track", pluginName())) continue;
        // A saved name that is valid and not yet taken, else the next free "Track %d".
        std::string name;
        if (entry["name"].isString()) {
            // A "/" would split the track's address "/<looper>/<track>" into an extra level. If
            // two entries are both saved as "Bass", the first keeps the name and the second
            // becomes "Track 1", or the next free number.
            const std::string& saved = entry["name"].asString();
            if (!saved.empty() && saved.find('/') == std::string::npos && isThisTrackNameUnique(saved)) name = saved;
        }
        if (name.empty()) name = createUniqueTrackName();
        auto t = newTrackNamed(name);
        t->loadSnapshot(entry);
        // The lock covers just the insertion, so a tick during the load sees a growing list of
        // tracks that have each finished loading.
        std::lock_guard guard(tracksLock_);
        tracks_.push_back(t);
    }
    if (snap["newTrackButton"].isDictionary()) newTrackButton_->loadSnapshotAndOutput(snap["newTrackButton"], false);
    // The pop-up's snapshot (its receivers); older files hold only its item's name.
    if (snap["clockRxrPUB"].isDictionary() && clockRxr_ && clockPopUp_) {
        const Value& saved = snap["clockRxrPUB"];
        const std::string clock = saved["selectedItemName"].toString();
        // With a single entry there is only the clock's name, handled below, and no pop-up state
        // to restore.
        if (saved.size() > 1) clockPopUp_->loadSnapshotAndOutput(saved, false);
        if (!clock.empty()) {
            // Set even when no such clock exists: the next snapshot then writes the same name
            // back, and a project keeps its choice. The pop-up is changed only if it lists the
            // clock.
            clockRxr_->setDesiredName(clock);
            if (clockPopUp_->indexOfItemWithTitle(clock) >= 0) {
                clockPopUp_->selectItemWithTitle(clock, false);
                clockRxr_->popUpButtonUsed();
            }
        }
    }
    // Must come before the selection below, whose tracksChanged() queues the one refresh that
    // shows the loaded tracks.
    loadingPreset_.store(false);
    const std::string shown = snap["trackPickerPUB"]["selectedItemName"].toString();
    selectTrackNamed(shown == kViewAll ? std::string() : shown);
}

Value DataLooper::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The clock's name is also stored outside "state"; loadSnapshot() uses this entry when the
    // state has no clock of its own.
    if (clockRxr_) snap.set("clockPUB", Value::dictionary({{"selectedItemName", clockRxr_->desiredName()}}));
    if (localPresetControl_) snap.set("lclPrsts", localPresetControl_->createSnapshot());
    snap.set("state", createLocalPresetSnapshot());
    return snap;
}

void DataLooper::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // The base class part is loaded in any case; the presets, tracks and options follow only if
    // this allows it.
    if (!restoreContent()) return;
    if (snap["lclPrsts"].isDictionary() && localPresetControl_)
        localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
    if (snap["state"].isDictionary()) {
        Value state = snap["state"];
        // The state is a copy, so the clock can be filled in without touching the caller's
        // snapshot. The state's own entry wins if both are there.
        if (!state["clockRxrPUB"].isDictionary() && snap["clockPUB"].isDictionary())
            state.set("clockRxrPUB", snap["clockPUB"]);
        loadLocalPresetSnapshot(state);
    }
}

void DataLooper::setPluginName(const std::string& name) { setPluginNameMovingNodes(name); }

void DataLooper::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (clockPopUp_) clockPopUp_->setUIItemDescription(description + " -> Clock Picker");
    if (clockRxr_) clockRxr_->setUIItemDescription(description);
    if (newTrackButton_) newTrackButton_->setUIItemDescription(description);
    if (localPresetControl_) localPresetControl_->setUIItemDescription(description);
    // Tracks made later get the description in newTrackNamed(), so this only has to reach the
    // present ones.
    for (const auto& t : tracks()) t->setUIItemDescription(description);
}
