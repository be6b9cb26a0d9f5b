// CuesPlugin's timeline: the cue pass on "DSProc", the evaluation at a time (current and next
// cue per data source, the values between them, looping, pausing at cues, the end of the
// timeline), the time label and the jumps by index, name, number, direction and at random.
//
// Jumps arrive on receiver threads and the main thread: they change the time under jumpLock_
// and ask "DSProc" for an evaluation; evaluations are serialised by evalLock_, and the state
// they share with jumps is atomic. A pass reads its time and the count of moves together, and
// takes the flags only when no move came since: a pass that read the time before a jump never
// acts on the jump's flags. The first evaluation after a move runs at the time moved to, so a
// jump's evaluation finds its cue just reached however late it runs.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/library/items/KXFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/PluginPasses.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectMark.h"
#include "kits/glkit/KXGLKitClock.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {
// Holds the one clock shared by the lists, created empty on first use. makeTimeline reads it once
// per list, so setting another clock affects only timelines made afterwards.
Ref<KXGLKitClock>& clockForNewLists() {
    static Ref<KXGLKitClock> clock;
    return clock;
}

// Null comes back at each missing step: no layer, no source controller, or a player that is not a
// FilePlayer. Callers test only the result.
Ref<FilePlayer> filePlayerOf(const Ref<Layer>& layer) {
    Ref<LayerSrcController> src = layer ? layer->srcController() : nullptr;
    return src ? std::dynamic_pointer_cast<FilePlayer>(src->filePlayer()) : nullptr;
}

// Goes depth first, so a group's own name comes before those of its members. A layer without a
// name is left out, but its members are still visited if it is a group. Equal names are kept as
// they come.
void addLayerNames(const Ref<MutLockArray<Layer>>& layers, std::vector<std::string>& out) {
    if (!layers) return;
    for (const auto& layer : layers->lockCreateArrayCopy()) {
        if (auto name = layer->layerName(); name && !name->empty()) out.push_back(*name);
        if (layer->groupFlag()) addLayerNames(layer->layerArray(), out);
    }
}
}  // namespace

std::vector<std::string> CuesPlugin::canvasLayerNames() {
    std::vector<std::string> out;
    if (auto canvas = RenderContext::current()) addLayerNames(canvas->layerArray(), out);
    return out;
}

void CuesPlugin::setClockForNewLists(const Ref<KXGLKitClock>& clock) { clockForNewLists() = clock; }

// Builds the time source and the receivers, then the transport. The picker, the buttons and the
// slider must already exist, because they are handed over or dereferenced here without a check.
void CuesPlugin::makeTimeline() {
    timeCalc_ = KXMoviePlaybackTimeCalc::make(clockForNewLists());
    timeCalc_->setLoopMode(KXMoviePlaybackTimeCalc::kLoopModeLoop);
    timeCalc_->setRate(1.0);
    auto self = selfRef<Object>();
    setByFloatReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    setByIndexReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    for (auto& r : {setByFloatReceiver_, setByIndexReceiver_}) {
        r->setUseNumFX(false);
        r->setScaleFlag(false);
        r->setDelegate(self);
    }
    // Only the index receiver has normalising switched off here. floatReceiverValueReceived
    // therefore looks at the flag for setByFloatReceiver_ alone and takes a value from this one as
    // a plain index.
    setByIndexReceiver_->setNormalizedFlag(false);
    setByNameReceiver_ = StringNodeReceiver::createWithSrc(kNoSrcChosen, false);
    setByNameReceiver_->setDelegate(self);
    clockReceiver_ = TimeCodeClockReceiver::make();
    clockReceiver_->setDelegate(selfRef<CuesPlugin>());
    clockReceiver_->setPopUpButton(syncPicker_);
    makeTransport();
}

void CuesPlugin::makeTransport() {
    auto set = [](const Ref<ButtonUIObject>& b, const char* title, int64_t type) {
        b->setButtonType(type);
        b->setTitle(title);
        b->setTitle2(title);
    };
    set(pauseButton_, "Pause", ButtonUIObject::kToggle);
    set(prevCueButton_, "\u25C0\u25C0", ButtonUIObject::kMomentary);
    set(nextCueButton_, "\u25B6\u25B6", ButtonUIObject::kMomentary);
    set(randCueButton_, "?", ButtonUIObject::kMomentary);
    set(syncButton_, "<<", ButtonUIObject::kMomentary);
    const Ref<CuesPlugin> self = selfRef<CuesPlugin>();
    bindModelAction(pauseButton_, self, [](CuesPlugin& p, ButtonUIObject&) { p.pauseButtonUsed(); });
    // The three buttons share one action, and navButtonUsed tells them apart by comparing object
    // addresses, so replacing a button object later would leave its presses unmatched.
    for (const auto& nav : {prevCueButton_, nextCueButton_, randCueButton_})
        bindModelAction(nav, self, [](CuesPlugin& p, ButtonUIObject& b) { p.navButtonUsed(b); });
    bindModelAction(syncButton_, self, [](CuesPlugin& p, ButtonUIObject&) { p.syncButtonUsed(); });
    timeSlider_->setSliderName(std::string("Time"));
    bindModelAction(timeSlider_, self, [](CuesPlugin& p, SliderUIObject& s) { p.timeSliderUsed(s.rangedValue()); });
    showTimeSignature();
}

// Brings the slider's number format in line with the time-signature mode. The frame rate, beats
// and divisions are set before the mode that uses them, and the time is written again at the end.
void CuesPlugin::showTimeSignature() {
    if (!timeSlider_) return;
    const CueTimeSignatureMode mode = timeSignatureMode();
    timeSlider_->setSMPTEFPS(displayFPS());
    timeSlider_->setClockDivisions(clockBeatsPerMeasure());
    timeSlider_->setClockSubDivisions(clockDivisions());
    // Turning one display on turns the other off; plain numbers with neither.
    timeSlider_->setSMPTEMode(mode == CueTimeSignatureMode::SMPTE);
    timeSlider_->setClockMode(mode == CueTimeSignatureMode::Measures);
    timeSlider_->setMinRange(startTime());
    showTime(currentTime());
}

// Fits the slider's range and its marks to the list. With three marks on the slider and two times
// given, the first two marks move and the third is deleted.
void CuesPlugin::showTimeline(const std::vector<double>& marks) {
    if (!timeSlider_ || deleted_.load()) return;
    timeSlider_->setMinRange(sliderMin());
    // Keeps the range from turning inside out: a minimum of 5 with a maximum of 0 gives 5 to 5.
    timeSlider_->setMaxRange(std::max(sliderMax(), sliderMin()));
    if (autoSliderMarks()) {
        // The marks it has move (keeping their receivers), new ones are made, the rest go.
        const auto existing = timeSlider_->markArray()->lockCreateArrayCopy();
        // The loop indexes a copy of the mark array, so creating or deleting marks on the slider
        // does not shift the positions compared here.
        for (size_t i = 0; i < marks.size(); ++i) {
            if (i < existing.size())
                existing[i]->setMarkValueAndOutput(marks[i], false);
            else
                timeSlider_->createMarkWithRangedValue(marks[i]);
        }
        for (size_t i = marks.size(); i < existing.size(); ++i) timeSlider_->deleteMark(existing[i]);
        timeSlider_->sortMarkArray();
        timeSlider_->allViewsSpritesNeedUpdate();
    }
}

// On the main thread, where gestures and the panel set the slider: the slider's action reads
// back the value it holds, so a write from another thread between a gesture's value and its
// action would move the time to the written time instead. A pass's time (`moves` given) is
// dropped when a move came after the pass read it.
void CuesPlugin::showTime(double t, std::optional<uint64_t> moves) {
    if (!timeSlider_ || !std::isfinite(t)) return;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    // The block takes jumpLock_ itself when a count is given, so threadProc calls this only after
    // leaving its own locked scope. The weak reference lets a list go away while the block waits.
    dispatch::asyncMainOrNow([weak, t, moves] {
        auto p = weak.lock();
        if (!p || p->deleted_.load()) return;
        if (moves) {
            std::lock_guard lk(p->jumpLock_);
            // Another move has happened since the pass read its time. Writing the older time would
            // make the slider jump back for a moment.
            if (*moves != p->timeMoves_) return;
        }
        p->timeSlider_->setValueWithRangedValue(t, false, true);
    });
}

std::vector<std::pair<const char*, Ref<ButtonUIObject>>> CuesPlugin::transportButtons() const {
    return {{"syncButton", syncButton_},
            {"pauseButton", pauseButton_},
            {"nextCueButton", nextCueButton_},
            {"prevCueButton", prevCueButton_},
            {"randCueButton", randCueButton_}};
}

// The button has already changed when this runs, so its value is the wanted state and not a
// request to toggle.
void CuesPlugin::pauseButtonUsed() {
    if (pauseButton_ && !deleted_.load()) setPaused(pauseButton_->boolValue());
}

void CuesPlugin::navButtonUsed(const ButtonUIObject& button) {
    if (deleted_.load()) return;
    if (&button == nextCueButton_.get())
        jumpToNextCue();
    else if (&button == prevCueButton_.get())
        jumpToPreviousCue();
    else if (&button == randCueButton_.get())
        jumpToRandomCue();
}

// setPaused writes the button through this while pauseButtonUsed reads it. Writing only a
// differing value, with output off, keeps a press from coming round again.
void CuesPlugin::showPaused(bool paused) {
    if (pauseButton_ && pauseButton_->boolValue() != paused) pauseButton_->setBoolValueAndOutput(paused, false);
}

// ---- the followed clock or timecode

double CuesPlugin::foldedSyncTime() const {
    // Folds the followed time into one lap when looping. With an end of 8, a time of 19 becomes 3,
    // and -1 becomes 7 because floor rounds downward. An end of 0 or less skips the division.
    double t = syncTime_.load();
    const double m = sliderMax();
    if (loopMode() == KXMoviePlaybackTimeCalc::kLoopModeLoop && m > 0) t -= std::floor(t / m) * m;
    return t;
}

// Copies beats, divisions and tempo from the clock chosen in the picker. Nothing changes when no
// such clock is found.
void CuesPlugin::takeTempoFromFollowedClock() {
    auto picker = clockReceiver_ ? clockReceiver_->popUpButton() : nullptr;
    auto clock = picker ? ClockPlugin::findClockNamed(picker->titleOfSelectedItem()) : nullptr;
    auto& engine = clock ? clock->clockDS() : nullptr;
    if (!engine) return;
    setClockBeatsPerMeasure(engine->beatsPerMeasure());
    setClockDivisions(engine->divisions());
    const double measure = engine->measureDuration();
    // Tempo follows from the length of a measure: 4 beats in 2 seconds give 4 * 60 / 2 = 120. A
    // measure of zero or infinite length would give a useless tempo, so the old one stays.
    if (measure > 0 && std::isfinite(measure)) setClockBPM(engine->beatsPerMeasure() * 60.0 / measure);
}

// Adapts the list to the kind of source being followed. Timecode brings the SMPTE display, a clock
// brings measures and its tempo, and with no source the display mode stays as it was. The rate is
// recomputed last because it depends on the mode and tempo set before it.
void CuesPlugin::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) {
    if (deleted_.load() || !receiver) return;
    const int64_t mode = receiver->timeMode();
    // Stored first, since the pass and the time updates use this value to decide whether they read
    // the source's time or the list's own.
    syncSourceKind_.store(mode);
    if (mode == TimeCodeClockReceiver::kTimecode) {
        setTimeSignatureMode(CueTimeSignatureMode::SMPTE);
        setUseClockTime(false);
        if (timeCalc_) timeCalc_->seekToTime(syncTime_.load());
    } else if (mode == TimeCodeClockReceiver::kClock) {
        takeTempoFromFollowedClock();
        setUseClockTime(true);
        setTimeSignatureMode(CueTimeSignatureMode::Measures);
    } else {
        setUseClockTime(false);
    }
    if (syncButton_) {
        const char* title = mode == TimeCodeClockReceiver::kNone ? "<<" : "Sync";
        syncButton_->setTitle(title);
        syncButton_->setTitle2(title);
    }
    updateTimeCalcRate();
}

void CuesPlugin::timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver*, double) {
    // The tempo passed in is not used. Reading the clock again keeps beats, divisions and tempo
    // consistent with one another.
    if (!deleted_.load()) takeTempoFromFollowedClock();
}

void CuesPlugin::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver*, double fps) {
    // Written as a negated comparison so that NaN is rejected together with rates below 1.
    if (deleted_.load() || !(fps >= 1)) return;
    if (fps != displayFPS()) setDisplayFPS(fps);
}

// Carries the source's time over to the list. Forward steps are added as differences, so a jump
// made in the list keeps its distance from the source; a step back marks the cues and media for a
// fresh evaluation.
void CuesPlugin::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver*, double x) {
    if (deleted_.load() || syncSourceKind_.load() == 0 || !std::isfinite(x)) return;
    std::unique_lock lk(jumpLock_);
    const double source = sourceSyncTime_.load();
    if (x < source) {
        // The source went back: evaluate afresh and allow media again.
        publishedClipsNeedRetrigger_.store(true);
        publishedCuesNeedsUpdate_.store(true);
        if (slaveToSync_.load()) {
            if (reachedEnd_.load()) {
                // The end's reset also switches the pause off, which would keep a followed list still.
                lk.unlock();
                // Clearing the end resumes the list through setPaused, so it runs without
                // jumpLock_. The lock is taken again before the times are written, and this branch
                // no longer uses the source time read earlier.
                clearReachedEnd();
                lk.lock();
            }
            syncTime_.store(syncOffset() + x);
        }
        sourceSyncTime_.store(x);
        // The source's time now, not an earlier jump's, is the one to evaluate.
        ++timeMoves_;
        // Without this the next pass would prefer the time of an earlier jump to the source's new
        // time.
        movedTo_.reset();
        return;
    }
    // Going from 10 to 10.5 at the source moves a list at 3 to 3.5. While paused only the source
    // time below is recorded, so resuming does not add the time that went by meanwhile.
    if (!paused_.load()) syncTime_.store(syncTime_.load() + (x - source));
    sourceSyncTime_.store(x);
    // Catches the wrap of a looping list whose timeline starts late. With a start of 2 and an end
    // of 10, a time of 10.5 folds to 0.5, which lies before the start.
    if (foldedSyncTime() < startTime() && currentCueStartTime_.load() > 0) {
        publishedClipsNeedRetrigger_.store(true);
        publishedCuesNeedsUpdate_.store(true);
        // Zero makes the condition above fail on the next updates, so the wrap is handled once and
        // not on each update until a cue is reached.
        currentCueStartTime_.store(0);
        // A pass that read its time before the wrap now fails the count check in takeFlags and
        // leaves the new flags to a later pass.
        ++timeMoves_;
        reloadOutline();
    }
}

// ---- the pass

void CuesPlugin::threadedCuesCallback() { pluginpasses::runEach("+[CuesPlugin threadedCuesCallback]", livePlugins()); }

// One pass: read the time and the move count, claim the flags, show and send the time, evaluate
// the cues, then check for the end. A pass overtaken by a move stops before it shows or sends
// anything.
void CuesPlugin::threadProc() {
    if (deleted_.load() || !timeCalc_) return;
    // Cleared before the time is read. A jump that comes after this line can queue another pass,
    // whereas clearing it at the end would lose that request.
    evaluationRequested_.store(false);
    double t;
    uint64_t moves;
    {
        std::lock_guard lk(jumpLock_);
        moves = timeMoves_;
        if (syncSourceKind_.load() != 0) {
            // Following a clock or timecode: a paused list does nothing at all.
            if (paused_.load()) return;
            // A slaved list takes its time from the source on each pass, which discards what was
            // accumulated in syncTime_. A time just moved to still wins once, in the next line.
            if (slaveToSync_.load()) syncTime_.store(sourceSyncTime_.load() + syncOffset());
            t = movedTo_.value_or(foldedSyncTime());
        } else {
            t = movedTo_ ? *movedTo_ : timeCalc_->calculateCurrentTimeInSeconds();
        }
    }
    const double lo = sliderMin(), hi = sliderMax();
    {
        // Held from claiming the flags to the end of the evaluation, so publishCuesForTime cannot
        // run in between. evaluateAt relies on its callers for this lock.
        std::lock_guard eval(evalLock_);
        // While a preset loads, the time is still shown and sent, but the flags are left in place
        // for the first pass that can evaluate.
        const bool evaluates = !loadingPreset_.load() && !deleted_.load() && std::isfinite(t);
        const auto flags = takeFlags(moves, evaluates);
        // A move came after t was read: the move's own evaluation follows.
        if (!flags) return;
        showTime(t, moves);
        if (auto node = timeNode_.lock()) {
            auto msg = OSCMessage::createWithAddress(node->fullName());
            msg->addFloat(static_cast<float>(t));
            node->dispatchMessage(msg);
        }
        if (auto node = normTimeNode_.lock()) {
            auto msg = OSCMessage::createWithAddress(node->fullName());
            // Position within the timeline from 0 to 1: with a range of 2 to 10, a time of 4 gives
            // 0.25. An empty range gives 0 and avoids a division by zero.
            msg->addDouble(hi > lo ? std::clamp((t - lo) / (hi - lo), 0.0, 1.0) : 0.0);
            node->dispatchMessage(msg);
        }
        if (evaluates) evaluateAt(t, *flags);
    }
    // The end of a timeline played once: reached when the time is at or past a real end.
    if (syncSourceKind_.load() == 0 && loopMode() != KXMoviePlaybackTimeCalc::kLoopModeLoop && !reachedEnd_.load() &&
        timeCalc_->rate() > 0 && hi > lo && t >= hi) {
        // Comes after the evaluation, so the cues at the end have been handled before the list
        // stops. Setting the flag first lets the next passes skip this block, and setPaused uses
        // it to restart from the beginning.
        reachedEnd_.store(true);
        paused_.store(true);
        showPaused(true);
        timeCalc_->setRate(0);
    }
    refreshTransportLater();
}

// Gathers the texts on the calling thread and touches the views only on the main thread, where the
// fields are looked up through weak references because the panel may have closed.
void CuesPlugin::refreshTransportLater(bool labelNow) {
    // The label at most five times a second (at once when asked); the marks when they changed.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    double last = lastLabelTime_.load();
    // The last test covers a stored time later than now, as when another thread has just written
    // it; the label is then refreshed instead of being held back.
    const bool label = labelNow || now - last >= 0.2 || now < last;
    if (label) lastLabelTime_.store(now);
    struct Shown {
        std::optional<std::string> label, cueName;
        bool marks;
    } shown{label ? std::optional<std::string>(timeLabelText()) : std::nullopt,
            label && descriptionTextChanged_.exchange(false) ? descriptionTextString() : std::nullopt,
            sliderMarksChanged_.exchange(false)};
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    dispatch::async(dispatch::main(), [weak, shown] {
        auto p = weak.lock();
        if (!p) return;
        if (auto field = p->timeLabel_.lock(); field && shown.label && field->stringValue() != *shown.label)
            field->setStringValue(*shown.label);
        if (auto field = p->cueNameLabel_.lock(); field && shown.cueName) field->setStringValue(*shown.cueName);
        if (auto marks = p->sliderMarksView_.lock(); marks && shown.marks) marks->setNeedsDisplay(true);
    });
}

// Returns a shared reference taken under the lock, so the cue remains usable after an evaluation
// swaps the maps. Null means no cue of this target has been reached yet.
Ref<CueValue> CuesPlugin::currentCueForTarget(const std::string& target) const {
    std::lock_guard lk(evalStateLock_);
    auto it = currentCues_.find(target);
    return it == currentCues_.end() ? nullptr : it->second;
}

Ref<CueValue> CuesPlugin::nextCueForTarget(const std::string& target) const {
    std::lock_guard lk(evalStateLock_);
    auto it = nextCues_.find(target);
    return it == nextCues_.end() ? nullptr : it->second;
}

std::optional<std::string> CuesPlugin::descriptionTextString() const {
    std::lock_guard lk(evalStateLock_);
    return descriptionText_;
}

// The flag is raised with the text. refreshTransportLater clears it only when the label is due, so
// a change between two label updates waits for the next one.
void CuesPlugin::setDescriptionTextString(const std::string& text) {
    std::lock_guard lk(evalStateLock_);
    descriptionText_ = text;
    descriptionTextChanged_.store(true);
}

// Claims the pending flags for one evaluation. An empty result means a move has overtaken the
// caller. With take false, both flags come back false and the stored ones remain pending.
std::optional<CuesPlugin::Flags> CuesPlugin::takeFlags(std::optional<uint64_t> moves, bool take) {
    std::lock_guard lk(jumpLock_);
    if (moves && *moves != timeMoves_) return std::nullopt;
    if (!take) return Flags{false, false};
    // The moved time goes with the flags: the next pass reads the clock again.
    movedTo_.reset();
    // Exchange reads and clears in one step, so each request for a recomputation is claimed by a
    // single evaluation.
    const bool recompute = publishedCuesNeedsUpdate_.exchange(false);
    const bool retrigger = publishedClipsNeedRetrigger_.exchange(false);
    return Flags{recompute, retrigger};
}

// Evaluates at a given time on the caller's thread, without a queued pass. It waits for a running
// evaluation to finish first.
void CuesPlugin::publishCuesForTime(double t) {
    if (loadingPreset_.load() || deleted_.load() || !std::isfinite(t)) return;
    std::lock_guard eval(evalLock_);
    // Without a count to compare, takeFlags cannot return an empty result, so it is dereferenced
    // directly.
    evaluateAt(t, *takeFlags(std::nullopt, true));
}

// The core of the timeline, run with evalLock_ held. It picks the current and next cue for each
// target, updates the description, starts media, follows the outline and finally publishes the
// values between the two cues. The cue maps are rebuilt only when a flag asks for it or the time
// has left a target's present interval.
void CuesPlugin::evaluateAt(double t, Flags flags) {
    currentTime_.store(t);
    const double minT = sliderMin(), maxT = sliderMax();
    const bool looping = loopMode() == KXMoviePlaybackTimeCalc::kLoopModeLoop;

    // A new lap first reaches the cues at the end of the previous one.
    const uint64_t laps = timeCalc_ ? timeCalc_->calculateLoopCount() : 0;
    if (laps != 0 && laps != loopCount_.load() && looping) {
        // Stored before the nested call. That call then finds the lap already counted and goes
        // straight on, which limits the recursion to one level.
        loopCount_.store(laps);
        evaluateAt(maxT, flags);
        // The nested evaluation has used the caller's retrigger, so it is dropped here.
        // Recomputing is forced because the cues chosen at the end do not fit the start of the new
        // lap.
        flags = Flags{true, false};
        reloadOutline();
        // With pausing at cues, the list stops at the end of the finished lap and leaves the new
        // lap's cues unevaluated for now.
        if (autoPauseAtCues()) {
            setPaused(true);
            return;
        }
    } else {
        loopCount_.store(laps);
    }

    auto sources = dataSources();
    std::vector<std::string> names;
    for (auto& ds : sources)
        if (auto name = ds->cueNodeName()) names.push_back(*name);
    // Marks where data source names end and layer names begin in the combined list. The
    // recomputation uses this position to limit layers to media cues.
    const size_t dataSourceNames = names.size();
    {
        std::lock_guard lk(targetsLock_);
        names.insert(names.end(), layerTargets_.begin(), layerTargets_.end());
    }
    bool recompute = flags.recompute;
    bool pauseDue = false;
    if (!recompute) {
        for (const auto& name : names) {
            auto cur = currentCueForTarget(name), next = nextCueForTarget(name);
            const double s = cur ? cur->startTime() : 0, e = next ? next->startTime() : maxT;
            // With cues at 2 and 5, times from 2 to 5 inclusive stay, while 1.9 and 5.1 leave. The
            // other case arises when the current cue starts beyond the end: with a start of 12 and
            // an end of 10, only times between 10 and 12 count as having left.
            const bool left = s <= e ? (t < s || t > e) : (e < t && t < s);
            if (left) {
                recompute = true;
                // Set only when playback itself crosses a cue. A recomputation asked for by a
                // flag, as after a jump, skips this search and does not pause the list here.
                pauseDue = autoPauseAtCues();
                break;
            }
        }
    }
    if (pauseDue) setPaused(true);

    std::vector<std::string> mediaLayers;
    const bool retrigger = flags.retrigger;
    if (recompute) {
        std::map<std::string, Ref<CueValue>> current, next;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            const bool layer = i >= dataSourceNames;
            const auto shared = sharedCuesForTarget(name);
            if (!shared || shared->empty()) continue;
            const std::vector<Ref<CueValue>>& list = *shared;
            const long n = static_cast<long>(list.size());
            // At exactly the end the last cue is chosen directly. For a list of three, index 1
            // gives cue 1 as current and cue 2 as next, index 2 leaves no next cue, and a time
            // before the first cue gives only a next cue.
            const long k = t == maxT ? n - 1 : IndexOfCueAtOrBeforeTime(list, t);
            // A layer takes only media cues.
            auto take = [&](std::map<std::string, Ref<CueValue>>& into, long index) {
                const auto& cue = list[static_cast<size_t>(index)];
                if (!layer || cue->type() == kCueTypeMediaTrigger) into[name] = cue;
            };
            if (k == kNotFound) {
                take(next, 0);
            } else {
                take(current, k);
                if (k < n - 1) take(next, k + 1);
            }
            // A layer without a media cue on either side is left out, so triggerMedia never loads
            // or ejects anything on it.
            if (layer && (current.count(name) || next.count(name))) mediaLayers.push_back(name);
        }
        {
            std::lock_guard lk(evalStateLock_);
            // Swapping whole maps drops targets that no longer have cues and lets readers see both
            // maps change together. The old cues are released after the lock is gone.
            currentCues_.swap(current);
            nextCues_.swap(next);
        }
        reloadOutline();
    }

    // The latest current and the earliest next cue.
    Ref<CueValue> latest, earliest;
    {
        std::lock_guard lk(evalStateLock_);
        for (auto& [name, cue] : currentCues_)
            if (!latest || cue->startTime() > latest->startTime()) latest = cue;
        for (auto& [name, cue] : nextCues_)
            if (!earliest || cue->startTime() < earliest->startTime()) earliest = cue;
    }
    // Zero also stands for having no such cue, so readers of these two times cannot tell it from a
    // cue that starts at 0.
    currentCueStartTime_.store(latest ? latest->startTime() : 0);
    nextCueStartTime_.store(earliest ? earliest->startTime() : 0);

    // The first cue reads \"Cue 0\" in index mode and \"Cue 1\" in the other modes. This affects
    // only the text; the stored index stays zero-based.
    const uint64_t plus = timeSignatureMode() == CueTimeSignatureMode::Index ? 0 : 1;
    auto nameOf = [&](const Ref<CueValue>& cue) {
        if (auto n = cue->cueName(); n && !n->empty()) return *n;
        if (auto g = cue->parentCue())
            if (auto n = g->cueName(); n && !n->empty()) return *n;
        return "Cue " + std::to_string(cue->timeIndex() + plus);
    };
    // These two display modes show the upcoming cue, so the description names that one. After the
    // last cue they fall back to the index stored most recently.
    const bool towardNext = timeDisplayMode() == 3 || timeDisplayMode() == 4;
    std::string description;
    if (towardNext && earliest) {
        description = nameOf(earliest);
        currentUniqueTimeIndex_.store(earliest->timeIndex());
    } else if (latest) {
        if (towardNext) {
            description = "Cue " + std::to_string(currentUniqueTimeIndex_.load() + plus);
        } else {
            description = nameOf(latest);
            currentUniqueTimeIndex_.store(latest->timeIndex());
        }
    } else {
        description = "Cue " + std::to_string(plus);
    }
    // Setting an equal text would raise the changed flag and rewrite the field for nothing.
    if (descriptionTextString() != description) setDescriptionTextString(description);

    // Outside the timeline of a list that does not loop, media bookkeeping and the outline still
    // advance, but no file is loaded or ejected and no values are published.
    const bool inRange = looping || (t <= maxT && t >= minT);
    // Runs only on a recomputation, since mediaLayers is filled nowhere else.
    if (recompute) triggerMedia(mediaLayers, t, inRange, retrigger);
    followCurrentCue(recompute, latest);
    if (!inRange) return;
    for (auto& ds : sources) {
        auto name = ds->cueNodeName();
        if (!name) continue;
        auto cur = currentCueForTarget(*name);
        // Before its first cue a data source gets no value at all. After its last one the next cue
        // is passed as null.
        if (!cur) continue;
        auto next = nextCueForTarget(*name);
        ds->publishInterpolatedFromCueValue(cur.get(), next.get(), t);
    }
}

// The outline follows the current cue: after a recomputation, and otherwise every 26th
// evaluation, the row of the latest current cue (its group's; the last cue once a list played
// once has reached its end) is redrawn and, with auto-follow, scrolled into view on the main
// thread. The followed cue's place in cuesArray becomes the start of the next and previous
// jumps.
void CuesPlugin::followCurrentCue(bool recomputed, const Ref<CueValue>& latest) {
    // Any count above 24 makes the following test fail, so a recomputation is followed at once.
    // The 50 stored by other methods has the same effect on the next evaluation.
    if (recomputed) redrawCount_.store(100);
    if (redrawCount_.load() <= 24) {
        redrawCount_.fetch_add(1);
        return;
    }
    redrawCount_.store(0);
    Ref<CueValue> cue = latest;
    if (reachedEnd_.load()) {
        auto all = cues();
        cue = all.empty() ? nullptr : all.back();
    }
    if (!cue) return;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    WeakRef<CueValue> followed = cue;
    dispatch::asyncMainOrNow([weak, followed, recomputed] {
        auto p = weak.lock();
        auto c = followed.lock();
        auto outline = p ? p->outlineView() : nullptr;
        if (!c || !outline) return;
        const Ref<CueValue> top = c->parentCue() ? c->parentCue() : c;
        const long row = outline->rowForItem(top);
        // Between recomputations the outline is touched only if the cue has moved to another row,
        // for instance after sorting or opening a group.
        if (!recomputed && (row == kNotFound || row == p->followedRow_)) return;
        if (p->autoFollowTime() && row != kNotFound) outline->scrollRowToVisible(row);
        outline->setNeedsDisplay(true);
        p->followedRow_ = row;
        // The place is looked up in the full list and not taken from the outline row, because a
        // search or an open group makes the two differ.
        auto all = p->cues();
        if (auto it = std::find(all.begin(), all.end(), top); it != all.end())
            p->lastAutoIndex_.store(static_cast<long>(it - all.begin()));
    });
}

// Media cues, in an evaluation that recomputed: each layer with a current media cue is given
// its item once (again when a retrigger is pending or the layer no longer plays it), and a
// layer whose cue is gone, has no item or lies ahead is ejected.
void CuesPlugin::triggerMedia(const std::vector<std::string>& layers, double t, bool inRange, bool retrigger) {
    auto canvas = RenderContext::current();
    for (const auto& name : layers) {
        auto layer = canvas ? canvas->findLayerNamed(name) : nullptr;
        auto player = filePlayerOf(layer);
        auto cur = currentCueForTarget(name);
        auto item = cur ? cur->fileObject() : nullptr;
        // Looked up once per layer and still valid at the erase below, since nothing changes the
        // map between the two on that path.
        const auto prev = recentTriggers_.find(name);
        if (cur && item && t >= cur->startTime() && t >= startTime()) {
            const std::string path = item->filePath();
            // The item the layer plays, or the one this list gave it that is still loading.
            const bool ours = prev != recentTriggers_.end() && prev->second == path;
            const bool playing = player && (player->currentFile() == item || (ours && player->loading()));
            const bool pending = prev == recentTriggers_.end() || retrigger;
            // A first or repeated trigger restarts the item near its cue and otherwise loads it
            // only if it is not playing. For a cue at 10, a retrigger at 10.005 reloads the file,
            // while one at 12 leaves a playing file alone. Without a pending trigger, only a
            // different path or a stopped item counts.
            const bool due = pending ? (t - cur->startTime() <= 0.01 || !playing) : (prev->second != path || !playing);
            if (!due) continue;
            // Remembered even when nothing can be loaded, so the path records what the list wanted
            // on the layer and not what the player took.
            recentTriggers_[name] = path;
            if (inRange && player) {
                player->loadFile(item, true);
                mediaLoads_.fetch_add(1);
                cur->jumpRxr()->echoBoolVal(true);
            }
        } else if (cur || prev != recentTriggers_.end()) {
            if (prev != recentTriggers_.end()) recentTriggers_.erase(prev);
            if (inRange && player) player->ejectButtonUsed();
        }
    }
}

// Copies the file now playing on each target layer into the chosen media cues. Cues of another
// type, without a target or whose layer plays nothing keep what they have.
void CuesPlugin::updateChosenLayerCuesToTargetClip() {
    auto canvas = RenderContext::current();
    if (!canvas || deleted_.load()) return;
    for (auto& cue : chosenCues()) {
        if (cue->type() != kCueTypeMediaTrigger || !cue->targetName()) continue;
        auto player = filePlayerOf(canvas->findLayerNamed(*cue->targetName()));
        if (auto item = player ? player->currentFile() : nullptr) cue->setFilePath(item->filePath());
    }
    // Only media changed: the times, the order, the targets and the marks stay, but a search
    // may match the new file names.
    sortedFiltered_->lockReplaceWithObjectsFromArray(filterCues(cues(), searchText()));
    publishedCuesNeedsUpdate_.store(true);
    reloadOutline();
}

// ---- rate, pause and the end

void CuesPlugin::updateTimeCalcRate() {
    if (!timeCalc_ || paused_.load()) return;
    const CueTimeSignatureMode mode = timeSignatureMode();
    const bool tempo = mode == CueTimeSignatureMode::Beats || mode == CueTimeSignatureMode::Measures;
    timeCalc_->setRate(tempo ? clockBPM() / (clockBeatsPerMeasure() * 60.0) : 1.0);
}

// The paused state is stored before the rate is touched, because updateTimeCalcRate returns early
// as long as it is set.
void CuesPlugin::setPaused(bool paused) {
    if (!timeCalc_) return;
    paused_.store(paused);
    showPaused(paused);
    refreshTransportLater(true);
    if (paused) {
        timeCalc_->setRate(0);
        return;
    }
    // Resuming after the end starts over from the beginning. An ordinary pause has no such flag
    // and continues where it stopped.
    if (reachedEnd_.exchange(false)) timeCalc_->seekToTime(timeCalc_->startTime());
    // Resuming keeps the tempo of the time-signature mode.
    updateTimeCalcRate();
}

// Ends the stop at the end of the timeline before a move. The flag is cleared first, so setPaused
// finds it off and does not seek to the start; the caller chooses the new time.
void CuesPlugin::clearReachedEnd() {
    if (!reachedEnd_.exchange(false)) return;
    // With -1 the next forward jump starts its search at the first cue.
    lastAutoIndex_.store(-1);
    redrawCount_.store(50);
    setPaused(false);
}

void CuesPlugin::resetCueValueDataSourceTimes() {
    for (auto& ds : dataSources()) ds->setLastTime(-1.0);
}

// The caller must hold jumpLock_. Flags, clock, count and moved time change as one step, which
// lets a pass tell by the count alone whether its time is older than the move.
void CuesPlugin::moveTimeLocked(double t, bool retrigger) {
    if (retrigger) publishedClipsNeedRetrigger_.store(true);
    publishedCuesNeedsUpdate_.store(true);
    // A slaved list would have this overwritten by the source on the next pass. The jump still
    // gets its one evaluation through movedTo_.
    if (!slaveToSync_.load()) syncTime_.store(t);
    if (timeCalc_) timeCalc_->seekToTime(t);
    ++timeMoves_;
    movedTo_ = t;
}

// Several requests made before a pass begins share that pass, which then sees the latest move.
// Callers leave their jumpLock_ scope first, because without a queue the pass runs right here and
// takes that lock itself.
void CuesPlugin::requestEvaluation() {
    if (evaluationRequested_.exchange(true)) return;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    auto queue = BuiltInDS::dsProcQueue();
    auto evaluate = [weak] {
        if (auto p = weak.lock()) p->threadProc();
    };
    if (queue)
        dispatch::async(queue, evaluate);
    else
        evaluate();
}

// ---- jumps

void CuesPlugin::jumpToCueAtIndex(int64_t index) {
    auto all = cues();
    // Jumps to the previous, next or numbered cue rely on this check: a search that found nothing
    // arrives as -1 or as the list's size and moves nothing.
    if (index < 0 || index >= static_cast<int64_t>(all.size())) return;
    {
        std::lock_guard lk(jumpLock_);
        moveTimeLocked(all[static_cast<size_t>(index)]->startTime(), true);
        resetCueValueDataSourceTimes();
        lastAutoIndex_.store(static_cast<long>(index));
    }
    requestEvaluation();
}

// Finds the first cue with this name. A name inside a group leads to the group, at the group's
// start time, since the list's index counts groups and not their members.
void CuesPlugin::jumpToCueWithName(const std::string& name) {
    auto all = cues();
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& cue = all[i];
        bool hit = cue->cueName() == name;
        if (!hit && cue->isGroup())
            for (auto& m : cue->subCues()) hit = hit || m->cueName() == name;
        if (hit) {
            {
                std::lock_guard lk(jumpLock_);
                moveTimeLocked(cue->startTime(), false);
                lastAutoIndex_.store(static_cast<long>(i));
            }
            requestEvaluation();
            break;
        }
    }
    // Also accepts a cue by number, counted from 1, so \"Cue 3\" goes to index 2. The length test
    // leaves at least one character for the number, and the upper limit keeps the conversion to an
    // integer in range.
    if (name.size() > 4 && name.compare(0, 4, "Cue ") == 0) {
        const double number = Value(name.substr(4)).toDouble(NAN);
        if (std::isfinite(number) && number >= 1 && number <= 1e9) jumpToCueAtIndex(static_cast<int64_t>(number) - 1);
    }
}

void CuesPlugin::jumpToPreviousCue() {
    auto all = cues();
    if (all.empty()) return;
    const double v = currentTime();
    long i = lastAutoIndex_.load();
    // Without a valid place in the list the search starts from the last cue and walks back to an
    // enabled one that starts before the current time.
    if (i < 0 || i >= static_cast<long>(all.size())) i = static_cast<long>(all.size()) - 1;
    while (i >= 0 &&
           !(all[static_cast<size_t>(i)]->enabledState() != 0 && all[static_cast<size_t>(i)]->startTime() < v))
        --i;
    clearReachedEnd();
    // Comes after the end is cleared, because clearing it resumes playback and would undo this
    // pause.
    if (autoPauseAtCues()) setPaused(true);
    jumpToCueAtIndex(i);
}

void CuesPlugin::jumpToNextCue() {
    auto all = cues();
    const double v = currentTime();
    // Read before clearReachedEnd resets the index, so a jump made at the end of the timeline
    // still knows its place.
    long i = lastAutoIndex_.load() + 1;
    if (i >= static_cast<long>(all.size())) return;
    // Skips disabled cues and those not later than the current time. If the time is 5 and the cues
    // ahead start at 5 and 7, the one at 7 is taken.
    while (i < static_cast<long>(all.size()) &&
           !(all[static_cast<size_t>(i)]->enabledState() != 0 && all[static_cast<size_t>(i)]->startTime() > v))
        ++i;
    clearReachedEnd();
    if (autoPauseAtCues()) setPaused(true);
    jumpToCueAtIndex(i);
}

void CuesPlugin::jumpToRandomCue() {
    auto all = cues();
    std::vector<long> candidates;
    // Leaving out the cue jumped to last avoids repeating it. If it is the only enabled cue, there
    // are no candidates and nothing happens.
    for (long i = 0; i < static_cast<long>(all.size()); ++i)
        if (i != lastAutoIndex_.load() && all[static_cast<size_t>(i)]->enabledState() != 0) candidates.push_back(i);
    if (candidates.empty()) return;
    // random() lies in 0 ... 2^31 - 1: every candidate can be chosen, none past the end.
    const double r = static_cast<double>(random());
    // With three candidates, a value of 1073741824 is half the range and gives floor(1.5) = 1,
    // while the largest value gives 2.
    const size_t pick =
        std::min(candidates.size() - 1, static_cast<size_t>(std::floor(r / 2147483648.0 * double(candidates.size()))));
    redrawCount_.store(50);
    jumpToCueAtIndex(candidates[pick]);
}

void CuesPlugin::jumpToCue(const Ref<CueValue>& cue) {
    if (!cue || loadingPreset_.load()) return;
    jumpSliderTo(cue->startTime(), true);
    auto all = cues();
    auto it = std::find(all.begin(), all.end(), cue->parentCue() ? cue->parentCue() : cue);
    // A cue inside a group is stored as its group's place, because the jumps forward and back step
    // through whole groups. A cue not in the list gives -1.
    lastAutoIndex_.store(it == all.end() ? -1 : static_cast<long>(it - all.begin()));
}

void CuesPlugin::timeSliderUsed(double value) { moveTime(value, false); }

void CuesPlugin::jumpToCueButtonUsed(long row) {
    auto outline = outlineView();
    // Outline rows can differ from list positions, so the cue is taken from the row's item. A
    // negative row or an item that is not a cue is ignored.
    auto cue = outline && row >= 0 ? std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row)) : nullptr;
    if (!cue || deleted_.load()) return;
    resetCueValueDataSourceTimes();
    jumpSliderTo(cue->startTime(), true);
}

void CuesPlugin::jumpSliderTo(double t, bool retrigger) {
    // The slider's own action would read back its normalised value, a hair off the cue's time
    // (and clamped to the timeline): the move takes the time itself.
    showTime(t);
    moveTime(t, retrigger);
}

// The common path of slider moves and cue jumps. Clearing the end comes first, outside the lock,
// so the list is running again when the new time is set.
void CuesPlugin::moveTime(double value, bool retrigger) {
    if (!std::isfinite(value)) return;
    clearReachedEnd();
    {
        std::lock_guard lk(jumpLock_);
        moveTimeLocked(value, retrigger);
    }
    requestEvaluation();
}

void CuesPlugin::syncButtonUsed() {
    clearReachedEnd();
    {
        std::lock_guard lk(jumpLock_);
        // While a source is followed the list returns to the source's time plus the offset;
        // otherwise it goes back to 0.
        const double t = syncSourceKind_.load() != 0 ? sourceSyncTime_.load() + syncOffset() : 0;
        // Written here as well because moveTimeLocked leaves this time alone in a slaved list.
        syncTime_.store(t);
        moveTimeLocked(t, false);
    }
    requestEvaluation();
}

// ---- receivers

bool CuesPlugin::isOwnPath(const std::string& path) const {
    // A path is the list's own when its first component is the plugin's name. Refusing it keeps a
    // list from being driven by the nodes it publishes itself.
    auto parts = strings::mutablePathComponents(path);
    return !parts.empty() && parts.front() == pluginName();
}

bool CuesPlugin::floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) { return !isOwnPath(path); }
bool CuesPlugin::stringReceiverIsPathSafe(StringNodeReceiver*, const std::string& path) { return !isOwnPath(path); }

void CuesPlugin::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    if (!std::isfinite(value)) {
        // Any sender can repeat it at will: counted per receiver.
        static logging::RepeatedLines ignored;
        char text[64];
        std::snprintf(text, sizeof text, "\t\terr: a cue jump to %f was ignored", value);
        ignored.log(std::to_string(reinterpret_cast<uintptr_t>(receiver)), text);
        return;
    }
    const long count = static_cast<long>(cuesArray_->lockCount());
    if (count == 0) return;
    double index = std::floor(value);
    // Spreads 0 to 1 over the list: with 8 cues, 0.5 gives 4, and 1.0 gives 8, which the limit
    // below turns into 7.
    if (receiver == setByFloatReceiver_.get() && receiver->normalizedFlag()) index = std::floor(count * value);
    // Limited while still a double, since converting a huge value to an integer first would be
    // undefined. Values below 0 choose the first cue.
    jumpToCueAtIndex(static_cast<int64_t>(std::clamp<double>(index, 0, double(count - 1))));
}

void CuesPlugin::stringReceiverValueReceived(StringNodeReceiver*, const std::string& value) {
    jumpToCueWithName(value);
}

// ---- the time label

std::string CuesPlugin::timeLabelText() const {
    const double b = currentTime();
    const double cur = currentCueStartTime_.load(), next = nextCueStartTime_.load();
    double x = 0;
    const int64_t mode = timeDisplayMode();
    // With a time of 12, cues at 10 and 15 and an end of 20, modes 0 to 5 give 12, 10, 2, 15, -3
    // and -8. Past the end of a list that does not loop, mode 4 counts up from the current cue
    // instead of down to the next.
    switch (mode) {
        case 0: x = b; break;
        case 1: x = cur; break;
        case 2: x = b - cur; break;
        case 3: x = next; break;
        case 4:
            x = (loopMode() != KXMoviePlaybackTimeCalc::kLoopModeLoop && b > sliderMax()) ? b - cur
                                                                                          : -std::fabs(b - next);
            break;
        case 5: x = b - sliderMax(); break;
        default: break;
    }
    const double a = std::fabs(x);
    std::string body;
    switch (timeSignatureMode()) {
        case CueTimeSignatureMode::Index:
            // Index mode has no format of its own, so it follows the source: frames or measures
            // when one is being followed, and plain numbers otherwise.
            body = syncSourceKind_.load() == 2 ? strings::smpteStringForTimeInSeconds(a, displayFPS())
                   : syncSourceKind_.load() == 1
                       ? strings::clockStringForTimeInMeasures(a, clockBeatsPerMeasure(), clockDivisions())
                       : twoDecimals(a);
            break;
        // Time is in measures here and beats count from 1, so 2.5 measures of 4 beats read as beat
        // 11.
        case CueTimeSignatureMode::Beats: body = twoDecimals(clockBeatsPerMeasure() * a + 1); break;
        case CueTimeSignatureMode::Measures:
            body = strings::clockStringForTimeInMeasures(a, clockBeatsPerMeasure(), clockDivisions());
            break;
        case CueTimeSignatureMode::Seconds: body = twoDecimals(a); break;
        case CueTimeSignatureMode::SMPTE: body = strings::smpteStringForTimeInSeconds(a, displayFPS()); break;
    }
    // Covers a formatter that returned nothing, so the label still shows a number.
    if (body.empty()) body = twoDecimals(a);
    // The formatters got the absolute value, so the sign is added here. Start times of cues get an
    // @ instead of a plus, and exactly zero gets no prefix.
    if (x < 0) return "-" + body;
    if (x > 0) return ((mode == 1 || mode == 3) ? "@" : "+") + body;
    return body;
}
