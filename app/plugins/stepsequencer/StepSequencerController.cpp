/*
 * Holds a sequencer's tracks, step count, jump receivers and the choice of which track is viewed.
 * A loop position from the plug-in becomes a fractional step index that each track publishes from;
 * a jump receiver does the reverse, turning its step into a loop position for the plug-in's
 * transport. Edits end in changed(), which calls the stored handlers, and the tracks menu is
 * rebuilt when the list, a name or a type may have changed. Loops over tracks mostly run on a copy
 * of the locked list, while names and handlers have locks of their own.
 */
#include "app/plugins/stepsequencer/StepSequencerController.h"

#include <algorithm>
#include <cmath>

#include "app/plugins/base/PluginPasses.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }
}  // namespace

Ref<StepSequencerController> StepSequencerController::make() {
    auto c = makeObject<StepSequencerController>();
    // The tracks pop-up shows the track of its choice (all with "View All"); the mutate button
    // mutates every track. Both act on the main thread.
    c->tracksMenu_ = PopUpButtonUIObject::make();
    c->tracksMenu_->setTriggerOnMain(true);
    bindModelAction(c->tracksMenu_, c, [](StepSequencerController& self, PopUpButtonUIObject& menu) {
        // Passes the item's tag, not its index, as the two differ; a negative tag stands for all
        // tracks. With nothing selected the view stays as it was.
        if (menu.selectedItemIndex() >= 0) self.setViewedTrackTag(menu.selectedItemTag());
    });
    c->mutateButton_ = ButtonUIObject::make();
    c->mutateButton_->setTitle("Mutate");
    c->mutateButton_->setTitle2("Mutate");
    c->mutateButton_->setTriggerOnMain(true);
    bindModelAction(c->mutateButton_, c, [](StepSequencerController& self, ButtonUIObject&) { self.mutateTracks(); });
    return c;
}

void StepSequencerController::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    Object::prepareToBeDeleted();
    // The list is emptied before the tracks are torn down, so a publish that starts now finds none
    // of them.
    auto tracks = tracks_->lockCreateArrayCopy();
    tracks_->lockRemoveAllObjects();
    for (auto& t : tracks) t->prepareToBeDeleted();
    for (auto& r : receivers_->lockCreateArrayCopy()) r->prepareToBeDeleted();
    receivers_->lockRemoveAllObjects();
    tracksMenu_->prepareToBeDeleted();
    mutateButton_->prepareToBeDeleted();
}

void StepSequencerController::setChangeHandler(std::function<void()> handler) {
    std::lock_guard lk(handlerLock_);
    changeHandler_ = std::move(handler);
}

void StepSequencerController::setInspectorRefresh(std::function<void()> handler) {
    std::lock_guard lk(handlerLock_);
    inspectorRefresh_ = std::move(handler);
}

void StepSequencerController::changed() {
    // Both handlers are copied and called after the lock is released, so a handler may replace
    // itself or the other without a deadlock. The inspector's runs only while this controller is
    // inspected.
    std::function<void()> handler, inspector;
    {
        std::lock_guard lk(handlerLock_);
        handler = changeHandler_;
        inspector = inspectorRefresh_;
    }
    if (handler) handler();
    if (inspector && inspected()) inspector();
}

std::string StepSequencerController::pluginDescription() const {
    std::lock_guard lk(nameLock_);
    return description_;
}

// ---- steps and the publish pass

void StepSequencerController::setNumberOfSteps(int n) {
    // Zero and negative counts are ignored, not raised to 1, so the step count stays positive for
    // the divisions and scaling that use it.
    if (n <= 0 || deleted_.load()) return;
    if (n > kMaxSteps) {
        KXLog("err: step sequencer: %d steps kept to %d", n, kMaxSteps);
        n = kMaxSteps;
    }
    // Stored first, because updateStepReceiversArray() reads it to learn how many receivers are
    // needed.
    numberOfSteps_.store(n);
    updateStepReceiversArray();
    for (auto& t : tracks_->lockCreateArrayCopy()) t->setNumberOfSteps(n);
    changed();
}

void StepSequencerController::setCurrentTime(double t) {
    if (deleted_.load()) return;
    currentTime_.store(t);
    const int n = numberOfSteps();
    // With 8 steps, t = 0.3 gives 2.4: step 2, four tenths of the way to the next.
    double x = t * n;
    // Written as a negated test so that NaN, for which each comparison is false, also becomes 0.
    if (!(x >= 0)) x = 0;
    // The end of the loop is passed on as n itself, one past the last step's index, whereas
    // currentStep() reports n - 1 there.
    if (x >= n) x = n;
    // Published from a copy: a track may make the sequencer change its own list meanwhile.
    for (auto& track : tracks_->lockCreateArrayCopy()) track->publishValueForStepAtInterpolatedIndex(x);
}

int StepSequencerController::currentStep() const {
    const int n = numberOfSteps();
    // With 8 steps, 0.99 gives floor(7.92) = 7, and 1.0 gives 8, which is brought back to 7.
    const double k = std::floor(n * currentTime());
    if (!(k >= 0)) return 0;
    return k >= n ? n - 1 : int(k);
}

// ---- jump receivers

Ref<BoolNodeReceiver> StepSequencerController::makeReceiver() {
    // Starts unbound; a source comes later, for instance from loadSnapshot(). The delegate set
    // below routes its input to the boolReceiver methods here.
    auto r = BoolNodeReceiver::createWithSrc("/<No Src Chosen>", false);
    r->setReceiverDescription(pluginDescription() + " -> Jump To Step Receiver");
    r->setDelegate(selfRef<StepSequencerController>());
    r->setToggleOnInputFlag(false);
    r->setEchoAllowed(false);
    return r;
}

// Only adds receivers. Going from 8 steps to 4 and back to 8 therefore finds receivers 4 to 7 with
// their bindings intact.
void StepSequencerController::updateStepReceiversArray() {
    while (long(receivers_->count()) < numberOfSteps()) receivers_->lockAddObject(makeReceiver());
    changed();
}

void StepSequencerController::jumpFrom(BoolNodeReceiver* receiver) {
    // A receiver's place in the list is its step number, so the list's order must not change.
    const long k = receivers_->lockIndexOfIdenticalPtr(receiver);
    const int n = numberOfSteps();
    // Receivers kept past a lowered step count have no step to jump to.
    if (k < 0 || n == 0 || k >= n) return;
    // Step 3 of 8 gives 0.375, the start of that step.
    const float t = float(k) / float(n);
    // Moves currentStep() at once; nothing is published here, as that waits for the transport to
    // report the new time.
    currentTime_.store(t);
    if (auto p = plugin()) p->setTimeTo(t);
}

void StepSequencerController::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    // Only true jumps, so a button bound to a step acts on press and not on release.
    if (value && !deleted_.load()) jumpFrom(receiver);
}

void StepSequencerController::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    // The toggle message carries no value, so the receiver's last sent one decides.
    if (receiver && receiver->lastValSent() && !deleted_.load()) jumpFrom(receiver);
}

void StepSequencerController::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (receiver && !deleted_.load()) receiver->resendLastEchoMsg();
}

// ---- tracks

std::string StepSequencerController::baseNodeName() const {
    std::lock_guard lk(nameLock_);
    return baseNodeName_;
}

void StepSequencerController::setBaseNodeName(const std::string& name) {
    std::string old;
    {
        std::lock_guard lk(nameLock_);
        old = baseNodeName_;
        baseNodeName_ = name;
    }
    // Done outside nameLock_, so the address space never runs under it. The first naming has no
    // old address to move.
    if (!old.empty() && old != name) space()->renameAddress("/" + old, "/" + name);
}

bool StepSequencerController::isThisNameUnique(const std::string& name) const {
    // An empty name counts as taken, so it can't be given to a track.
    if (name.empty()) return false;
    for (auto& t : tracks_->lockCreateArrayCopy())
        if (t->trackName() == name) return false;
    return true;
}

std::string StepSequencerController::nextUniqueTrackNameForBaseString(const std::string& base) const {
    const std::string b = base.empty() ? std::string("Track") : base;
    // "Track" is numbered from the start, giving "Track 1"; another base is used bare while free,
    // so "Loading" comes before "Loading 1".
    if (b != "Track" && isThisNameUnique(b)) return b;
    for (int n = 1;; ++n) {
        std::string candidate = b + " " + std::to_string(n);
        if (isThisNameUnique(candidate)) return candidate;
    }
}

Ref<StepSequencerTrack> StepSequencerController::addTrackOfType(int64_t type) {
    const std::string base = baseNodeName();
    // Without a base name there is no address to put the track under.
    if (base.empty() || deleted_.load()) return nullptr;
    if (tracks_->count() >= kMaxTracks) {
        KXLog("err: step sequencer holds %zu tracks already", kMaxTracks);
        return nullptr;
    }
    const std::string name = nextUniqueTrackNameForBaseString("Track");
    auto node = space()->findNodeForAddress("/" + base + "/" + name, true);
    auto track = StepSequencerTrack::createWithNode(node);
    if (!track) return nullptr;
    track->switchToTrackType(type);
    // The type is read back from the track, so the row count fits what it really became: 12 rows
    // for numbers, 1 for booleans, 8 for colours and 5 for the others.
    const int64_t t = track->trackType();
    track->setNumberOfRows(t == kSSTrackNumber ? 12 : t == kSSTrackBoolean ? 1 : t == kSSTrackColor ? 8 : 5);
    track->setUIItemDescription(pluginDescription());
    track->setNumberOfSteps(numberOfSteps());
    track->setDelegate(std::static_pointer_cast<StepSequencerTrackDelegate>(selfRef<StepSequencerController>()));
    // The type was switched before the track had its delegate.
    track->setColorMode(defaultColorMode());
    // Comes after rows and steps are set, so it works on the grid at its final size.
    track->mutate();
    // Added last, so a publish on another thread doesn't meet a track still being set up.
    tracks_->lockAddObject(track);
    updateTracksMenu();
    changed();
    return track;
}

void StepSequencerController::removeTracksAtIndexes(const std::vector<long>& indexes) {
    if (indexes.empty()) return;
    // The tracks are collected before the first removal because each removal shifts the later
    // indexes: taking 0 and then 1 out of A, B, C by position would remove A and C.
    std::vector<Ref<StepSequencerTrack>> gone;
    tracks_->writeLocked([&] {
        for (long i : indexes)
            if (auto t = tracks_->objectAtIndex(i)) gone.push_back(t);
        for (auto& t : gone) tracks_->removeIdenticalPtr(t.get());
    });
    // Torn down after the list's lock is released, so their cleanup doesn't hold up the other
    // users of the list.
    for (auto& t : gone) t->prepareToBeDeleted();
    updateTracksMenu();
    changed();
}

// Neither rebuilds the menu nor calls changed(); both are left to the load that follows.
void StepSequencerController::clearTracks() {
    auto old = tracks_->lockCreateArrayCopy();
    tracks_->lockRemoveAllObjects();
    for (auto& t : old) t->prepareToBeDeleted();
}

void StepSequencerController::resetToDefault() {
    // Stored directly instead of through setNumberOfSteps(), as the present tracks are about to be
    // removed and the new one takes the count when it is added.
    numberOfSteps_.store(8);
    updateStepReceiversArray();
    std::vector<long> all;
    for (long i = 0; i < long(tracks_->count()); ++i) all.push_back(i);
    removeTracksAtIndexes(all);
    addTrackOfType(kSSTrackIndex);
    if (tracksMenu_->menuItemCount() > 0) tracksMenu_->selectItemAtIndex(0, false);
}

void StepSequencerController::setDefaultColorMode(int64_t mode) {
    // Stored as well as applied, so tracks added later start in the same mode.
    defaultColorMode_.store(mode);
    for (auto& t : tracks_->lockCreateArrayCopy()) t->setColorMode(mode);
}

void StepSequencerController::setUIItemDescription(const std::string& description) {
    {
        std::lock_guard lk(nameLock_);
        // Kept for receivers and tracks made later, which read it through pluginDescription().
        description_ = description;
    }
    for (auto& r : receivers_->lockCreateArrayCopy())
        r->setReceiverDescription(description + " -> Jump To Step Receiver");
    for (auto& t : tracks_->lockCreateArrayCopy()) t->setUIItemDescription(description);
    tracksMenu_->setUIItemDescription(description + " Tracks");
    mutateButton_->setUIItemDescription(description);
}

// Items of the same title stay the same objects, with their receivers; the choice is kept
// without output.
void StepSequencerController::updateTracksMenu() {
    PopUpButtonUIObject& menu = *tracksMenu_;
    // Read before the rebuild, so the same choice can be found again by title even if its position
    // moved.
    const PopUpButtonUIObject::Title title = menu.lastSelectedItemName();
    const auto tracks = tracks_->lockCreateArrayCopy();
    std::vector<std::string> titles;
    for (auto& t : tracks) {
        const char* label = StepSequencerTrack::labelForType(t->trackType());
        // A type with an empty label shows the bare name, without a dangling dash.
        titles.push_back(*label ? t->trackName() + " - " + label : t->trackName());
    }
    menu.updateButtonMenuRepWithContentsOfMenuRep(pluginpasses::tracksMenuRep(titles));
    if (title && menu.indexOfItemWithTitle(*title) >= 0) menu.selectItemWithTitle(title, false);
    // Reached if no choice survived the rebuild. In a full menu track k is at index k + 2, so 2 is
    // the first track; a menu of fewer than three items falls back to its first.
    if (menu.selectedItemIndex() < 0 && menu.menuItemCount() > 0)
        menu.selectItemAtIndex(menu.menuItemCount() < 3 ? 0 : 2, false);
    // Keeps viewedTrack_ in step with the menu, with any negative tag stored as -1.
    if (menu.selectedItemIndex() >= 0) viewedTrack_.store(menu.selectedItemTag() < 0 ? -1 : menu.selectedItemTag());
}

void StepSequencerController::trackDidChange(StepSequencerTrack&) {
    // Off the main thread the menu is left alone, and only the handlers hear of the change.
    if (dispatch::isMainThread()) updateTracksMenu();
    changed();
}

// ---- panel actions

void StepSequencerController::addTrackByType(int64_t type) {
    addTrackOfType(type);
    if (const int32_t count = tracksMenu_->menuItemCount(); count > 0) {
        // New tracks go to the end of the list, so the newest is the last item.
        tracksMenu_->selectItemAtIndex(count - 1, false);
        viewedTrack_.store(tracksMenu_->selectedItemTag());
    }
    changed();
}

void StepSequencerController::setTrackToType(long k, int64_t type) {
    auto track = k >= 0 ? trackAtIndex(k) : nullptr;
    if (!track) return;
    PopUpButtonUIObject& menu = *tracksMenu_;
    // Read before the type changes, since the rebuild may move the selection. A menu of one item
    // has no entry for all tracks, so index 0 is the track itself there.
    const bool all = menu.menuItemCount() > 1 && menu.selectedItemIndex() == 0;
    track->switchToTrackType(type);
    updateTracksMenu();
    // The changed track's item (its title changed with the type), unless all tracks show.
    if (tracks_->lockCount() == 1)
        menu.selectItemAtIndex(0, false);
    else if (!all)
        menu.selectItemAtIndex(int32_t(k + 2), false);
    if (menu.selectedItemIndex() >= 0) viewedTrack_.store(menu.selectedItemTag() < 0 ? -1 : menu.selectedItemTag());
    changed();
}

void StepSequencerController::setViewedTrackTag(long tag) {
    viewedTrack_.store(tag < 0 ? -1 : tag);
    // Leaves the menu untouched if it already shows this tag, as it does when the call comes from
    // the menu's own action.
    if (tracksMenu_->selectedItemTag() != (tag < 0 ? -1 : tag))
        tracksMenu_->selectItemWithTag(int32_t(tag < 0 ? -1 : tag), false);
    changed();
}

void StepSequencerController::deleteTrack(long k) {
    if (k >= 0) removeTracksAtIndexes({k});
}

void StepSequencerController::mutateTracks() {
    for (auto& t : tracks_->lockCreateArrayCopy()) t->mutate();
    changed();
}

// ---- snapshots

Value StepSequencerController::createLocalPresetSnapshot() {
    if (deleted_.load()) return Value();
    Value snap = Value::dictionary();
    Value tracks = Value::array();
    for (auto& t : tracks_->lockCreateArrayCopy()) tracks.push_back(t->createSnapshot());
    snap.set("tracks", tracks);
    snap.set("numberOfSteps", int64_t(numberOfSteps()));
    return snap;
}

// Reuses the present tracks by position, adds those missing and removes the surplus, so tracks
// that stay keep their objects and nodes.
void StepSequencerController::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    if (snap.has("numberOfSteps")) {
        const int64_t n = snap["numberOfSteps"].toInt();
        // The limit is one above kMaxSteps on purpose: an oversized count still fits an int and is
        // cut and logged by setNumberOfSteps(), which would not notice it if it were clamped to
        // the maximum here. Zero is ignored there.
        setNumberOfSteps(int(std::clamp<int64_t>(n, 0, int64_t(kMaxSteps) + 1)));
    }
    if (snap["tracks"].isArray()) {
        const Value& saved = snap["tracks"];
        const size_t n = std::min(saved.size(), kMaxTracks);
        if (saved.size() > n) KXLog("err: step sequencer preset holds %zu tracks, loading %zu", saved.size(), n);
        // Taken before the loops because addTrack() makes the list grow; c keeps marking where the
        // reused tracks end.
        const size_t c = tracks_->count();
        // A track holding a name that another position wants moves aside first.
        for (size_t i = 0; i < std::min(n, c); ++i) {
            auto t = trackAtIndex(long(i));
            if (!t || saved.at(i)["nodeName"].toString() == t->trackName()) continue;
            for (size_t j = 0; j < n; ++j)
                if (j != i && saved.at(j)["nodeName"].toString() == t->trackName()) {
                    // If tracks "B", "A" load the names "A", "B", they first become "Loading" and
                    // "Loading 1", which frees both names for the load below.
                    if (auto node = t->trackNode()) node->setNodeName(nextUniqueTrackNameForBaseString("Loading"));
                    break;
                }
        }
        for (size_t i = 0; i < n; ++i) {
            auto t = i < c ? trackAtIndex(long(i)) : addTrack();
            // At the track limit or without a base name no track is made, and the rest of the
            // saved ones are dropped.
            if (!t) break;
            t->loadSnapshot(saved.at(i));
            // Repeated after the load, so a track saved with another length ends up with the
            // sequencer's step count.
            t->setNumberOfSteps(numberOfSteps());
        }
        // With 2 saved tracks and 4 present, indexes 2 and 3 go.
        if (n < c) {
            std::vector<long> surplus;
            for (size_t i = n; i < c; ++i) surplus.push_back(long(i));
            removeTracksAtIndexes(surplus);
        }
    }
    updateTracksMenu();
    changed();
}

Value StepSequencerController::createSnapshot() {
    Value snap = createLocalPresetSnapshot();
    // A deleted controller gives a null value, which is passed on as it is.
    if (!snap.isDictionary()) return snap;
    Value receivers = Value::array();
    const auto all = receivers_->lockCreateArrayCopy();
    // Receivers kept beyond the current step count are not saved.
    for (size_t i = 0; i < all.size() && long(i) < numberOfSteps(); ++i) receivers.push_back(all[i]->createSnapshot());
    snap.set("stepReceiversArray", receivers);
    snap.set("defaultColorMode", defaultColorMode());
    snap.set("drawValueLabels", drawValueLabels());
    if (Value menu = tracksMenu_->createSnapshot(); menu.isDictionary()) snap.set("tracksMenu", menu);
    if (Value mutate = mutateButton_->createSnapshot(); mutate.isDictionary()) snap.set("mutateButton", mutate);
    return snap;
}

void StepSequencerController::setDrawMode(bool on) {
    drawMode_.store(on);
    changed();
}

void StepSequencerController::setDrawValueLabels(bool on) {
    drawValueLabels_.store(on);
    changed();
}

void StepSequencerController::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    // Goes first because it rebuilds the menu: a saved title can only be found once the tracks
    // bearing it exist.
    loadLocalPresetSnapshot(snap);
    if (snap.has("drawValueLabels")) setDrawValueLabels(snap["drawValueLabels"].toBool(true));
    // The pop-up's snapshot; an older save holds the chosen title alone.
    if (const Value& menu = snap["tracksMenu"]; menu.isDictionary()) {
        if (menu["title"].isString()) {
            if (tracksMenu_->indexOfItemWithTitle(menu["title"].asString()) >= 0)
                tracksMenu_->selectItemWithTitle(menu["title"].asString(), false);
        } else {
            tracksMenu_->loadSnapshotAndOutput(menu, false);
        }
        // The choice was restored without output, so the viewed track is copied from the menu
        // here.
        if (tracksMenu_->selectedItemIndex() >= 0)
            viewedTrack_.store(tracksMenu_->selectedItemTag() < 0 ? -1 : tracksMenu_->selectedItemTag());
    }
    if (snap["mutateButton"].isDictionary()) mutateButton_->loadSnapshotAndOutput(snap["mutateButton"], false);
    if (snap["stepReceiversArray"].isArray()) {
        const Value& saved = snap["stepReceiversArray"];
        // Bounded by kMaxSteps, not by the current step count, so a longer saved list still
        // restores its extra bindings.
        const size_t n = std::min(saved.size(), size_t(kMaxSteps));
        for (size_t i = 0; i < n; ++i) {
            auto r = receivers_->lockObjectAtIndex(long(i));
            // Present receivers are reloaded in place; new ones are appended only past the end,
            // which keeps list position equal to step number.
            if (!r) {
                r = makeReceiver();
                receivers_->lockAddObject(r);
            }
            r->loadSnapshot(saved.at(i));
        }
    }
    // Applied after the tracks have loaded, so it reaches all of them.
    if (snap.has("defaultColorMode")) setDefaultColorMode(snap["defaultColorMode"].toInt());
    changed();
}
