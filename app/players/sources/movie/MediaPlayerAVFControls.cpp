// The movie player's transport models and the clock picker's items.
#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "app/players/sources/movie/MediaPlayerAVF.h"

#include "app/foundation/menus/KXMenuRep.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"

namespace {
// Builds the models behind the movie transport and keeps them and the player in step. A user's
// action on a model runs the function bound to it, which calls the player's own setter. In the
// other direction syncModels(), syncTimeSlider() and refreshControlModels() read the player's
// state and set the models without output, so that showing a value does not act on the player
// again. Envelope changes arrive by a separate path, the slider delegate, and a per-thread flag
// tells the player's own changes from the user's. makeControls() creates the models and has to run
// before they are used.
constexpr const char* kNoClocksTitle = "No clocks- you need to create one if you want to use this!";
}

std::vector<std::string> MediaPlayerAVF::clockPickerTitles() {
    std::vector<std::string> names = MovieQuantizer::clockNames();
    if (names.empty()) return {kNoClocksTitle};
    names.insert(names.begin(), "-");
    return names;
}

long MediaPlayerAVF::clockPickerIndex() const {
    const std::vector<std::string> titles = clockPickerTitles();
    const std::string name = quantizer_ ? quantizer_->desiredClockName() : std::string();
    // No clock chosen shows as "-" at index 0. When there are no clocks, index 0 holds the notice
    // instead, which must not look selected, so the result is -1.
    if (name.empty()) return titles.front() == "-" ? 0 : -1;
    // The search starts past the first title, so a clock that is itself named "-" is found at its
    // own place. With the titles "-", "A" and "B" and the name "B", the result is 2.
    auto hit = std::find(titles.begin() + 1, titles.end(), name);
    return titles.front() == "-" && hit != titles.end() ? long(hit - titles.begin()) : -1;
}

void MediaPlayerAVF::selectClockPickerIndex(long index) {
    const std::vector<std::string> titles = clockPickerTitles();
    // The titles are fetched anew, so the index is checked against the clocks of this moment.
    // Choosing the no-clocks notice does nothing, because the first title is then not "-".
    if (titles.front() != "-" || index < 0 || size_t(index) >= titles.size()) return;
    setQuantizeClockName(index == 0 ? std::string() : titles[size_t(index)]);
}

Ref<ButtonUIObject> MediaPlayerAVF::makeButton(const char* title, bool toggles,
                                               void (*used)(MediaPlayerAVF&, bool on)) {
    Ref<ButtonUIObject> b = ButtonUIObject::make();
    b->setButtonType(toggles ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
    b->setTitle(title);
    b->setTitle2(title);
    // Runs on the thread that pressed (a view, a receiver).
    bindModelAction(b, selfRef<MediaPlayerAVF>(), [used](MediaPlayerAVF& player, ButtonUIObject& button) {
        if (!player.deleted()) used(player, button.boolValue());
    });
    return b;
}

void MediaPlayerAVF::makeControls() {
    // The range stays empty until syncTimeSlider() sets its maximum to the movie's length.
    timeSlider_ = makeSlider("Time", 0, 0, 0, &MediaPlayerAVF::timeSliderUsed);
    // Edits of the envelope and the marks reach the player only through this delegate; the action
    // bound in makeSlider() carries the value.
    timeSlider_->setDelegate(selfRef<Object>());
    timeSlider_->setSMPTEMode(true);
    rateSlider_ = makeSlider("Rate", -kRateSliderRange, kRateSliderRange, 1.0, &MediaPlayerAVF::rateSliderUsed);
    volumeSlider_ = makeSlider("Volume", 0, 1, 1.0, &MediaPlayerAVF::volumeSliderUsed);
    playPauseButton_ = makeButton("Pause", true, [](MediaPlayerAVF& p, bool on) { p.setPaused(on); });
    reverseButton_ = makeButton("Reverse", true, [](MediaPlayerAVF& p, bool on) { p.setReversed(on); });
    muteButton_ = makeButton("Mute", true, [](MediaPlayerAVF& p, bool on) { p.setMuted(on); });
    quantizedPlaybackButton_ = makeButton("Q", true, [](MediaPlayerAVF& p, bool on) { p.setQuantizedPlayback(on); });
    // The player owns the scratch control, so a strong reference in these closures would form a
    // cycle and keep both alive. Once the player is gone, the first closure answers "not paused"
    // and the second does nothing.
    WeakRef<MediaPlayerAVF> weak = weakSelf<MediaPlayerAVF>();
    scratchSlider_ = ScratchSliderControl::make();
    scratchSlider_->setTimeSlider(timeSlider_);
    scratchSlider_->setPauseButton({[weak] {
                                        Ref<MediaPlayerAVF> p = weak.lock();
                                        return p && p->paused();
                                    },
                                    [weak](bool on) {
                                        if (Ref<MediaPlayerAVF> p = weak.lock()) p->setPaused(on);
                                    }});
    // The titles must stay in the order of the loop mode numbers, because
    // loopModePopUpButtonUsed() passes the item's index to setLoopMode() unchanged and
    // syncModels() selects by the same number.
    loopModePopUpButton_ =
        makePopUp({"Cut to Black", "Hold On End", "Loop", "Reversing Loop"}, kLoopModeLoop,
                  [](MediaPlayerAVF& p, const PopUpButtonUIObject& popUp) { p.loopModePopUpButtonUsed(popUp); });
    clockPickerButton_ = makePopUp({}, -1, [](MediaPlayerAVF& p, const PopUpButtonUIObject& popUp) {
        p.selectClockPickerIndex(popUp.selectedItemIndex());
    });
    // Its normalised value is the player's: the place is kept when the unit (and so the range) changes.
    jumpTimeSlider_ = makeSlider("Seconds", 0, 1, kJumpDefault, &MediaPlayerAVF::jumpSliderUsed);
    jumpTimeUnitButton_ =
        makePopUp(jumpTimeUnitTitles(), kJumpSeconds, [](MediaPlayerAVF& p, const PopUpButtonUIObject& popUp) {
            p.jumpTimeUnitButtonUsed(popUp.selectedItemIndex());
        });
    using B = InOutButton;
    jumpBackButton_ = makeButton("<<", false, [](MediaPlayerAVF& p, bool) { p.jumpButtonUsed(false); });
    jumpFwdButton_ = makeButton(">>", false, [](MediaPlayerAVF& p, bool) { p.jumpButtonUsed(true); });
    setInBtn_ = makeButton("In", false, [](MediaPlayerAVF& p, bool) { p.inOutBtnUsed(B::SetIn); });
    resetInBtn_ = makeButton("|In", false, [](MediaPlayerAVF& p, bool) { p.inOutBtnUsed(B::ResetIn); });
    setOutBtn_ = makeButton("Out", false, [](MediaPlayerAVF& p, bool) { p.inOutBtnUsed(B::SetOut); });
    resetOutBtn_ = makeButton("Out|", false, [](MediaPlayerAVF& p, bool) { p.inOutBtnUsed(B::ResetOut); });
    clockSyncButton_ = makeButton("Sync", false, [](MediaPlayerAVF& p, bool) { p.quantizeSyncButtonUsed(); });
    // Choosing an item re-applies the routing; the separator is never chosen.
    audioOutputsPopUpButton_ = makePopUp({}, -1, [](MediaPlayerAVF& p, const PopUpButtonUIObject& popUp) {
        const long i = popUp.selectedItemIndex();
        // The index is checked against the player's own list, since the model may still show an
        // earlier one. Index 0 is accepted whatever its title; further down an empty title marks
        // the separator.
        const MovieAudioPopUps ui = p.audioPopUps();
        if (i >= 0 && size_t(i) < ui.outputs.size() && (i == 0 || !ui.outputs[size_t(i)].title.empty()))
            p.selectAudioOutputAtIndex(int(i));
        // Runs after a refused choice too, which puts the pop-up back on the output the player has
        // selected.
        p.refreshControlModels();
    });
    audioChannelsPopUpButton_ = makePopUp({}, -1, [](MediaPlayerAVF& p, const PopUpButtonUIObject& popUp) {
        p.selectAudioChannelsAtIndex(int(popUp.selectedItemIndex()));
    });
    // Fills the clock and sound pop-ups, which were made empty. It has to come last: it tests only
    // playPauseButton_ and then uses the other toggles and these pop-ups without a check.
    refreshControlModels();
}

std::vector<Ref<KXUIObject>> MediaPlayerAVF::itemModels() const {
    return {playPauseButton_,
            reverseButton_,
            muteButton_,
            quantizedPlaybackButton_,
            jumpFwdButton_,
            jumpBackButton_,
            setInBtn_,
            resetInBtn_,
            setOutBtn_,
            resetOutBtn_,
            clockSyncButton_,
            loopModePopUpButton_,
            jumpTimeUnitButton_,
            clockPickerButton_,
            audioOutputsPopUpButton_,
            audioChannelsPopUpButton_};
}

namespace {
// The top-level titles of a pop-up model, a separator as the empty title.
std::vector<std::string> itemTitles(const PopUpButtonUIObject& popUp) {
    std::vector<std::string> titles;
    // Held for the whole walk, so that the count and the items belong to one state of the menu. It
    // is released on return, before showItems() starts to change the items.
    std::shared_lock lock(popUp.menuLock());
    const Ref<KXMenuRep> menu = popUp.buttonMenuRep();
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        const Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        titles.push_back(item && !item->isSeparatorItem() ? item->title().value_or("") : std::string());
    }
    return titles;
}

// The player's items (the empty title a separator) and its selection (-1: none), without output.
void showItems(PopUpButtonUIObject& popUp, const std::vector<std::string>& titles, long selected) {
    const bool changed = itemTitles(popUp) != titles;
    if (changed) {
        popUp.removeAllItems();
        for (const std::string& title : titles) {
            if (title.empty())
                popUp.addItem(PUBMenuItem::initSeparator());
            else
                popUp.addItemWithTitle(title);
        }
    }
    // After a rebuild the selection is set even if the index is the same, because the number may
    // now stand for another item: when "-", "A" becomes "-", "B", index 1 means a different clock.
    if (!changed && popUp.selectedItemIndex() == selected) return;
    // A disabled pop-up takes no choice: it shows the player's all the same.
    const bool enabled = popUp.enabled();
    if (!enabled) popUp.setEnabled(true);
    popUp.selectItemAtIndex(int32_t(selected), false);
    if (!enabled) popUp.setEnabled(false);
}

void showState(ButtonUIObject& b, bool on) {
    if (b.boolValue() != on) b.setBoolValueAndOutput(on, false);
}
}  // namespace

void MediaPlayerAVF::refreshControlModels() {
    if (deleted() || !playPauseButton_) return;
    showState(*playPauseButton_, paused());
    showState(*reverseButton_, reversed());
    showState(*muteButton_, muted());
    showState(*quantizedPlaybackButton_, quantizer_ && quantizer_->enabled());
    showItems(*clockPickerButton_, clockPickerTitles(), clockPickerIndex());
    const MovieAudioPopUps ui = audioPopUps();
    std::vector<std::string> outputs;
    // The empty title is the separator under "<Default Output>".
    for (const MovieAudioPopUps::Item& item : ui.outputs) outputs.push_back(item.title);
    showItems(*audioOutputsPopUpButton_, outputs, ui.outputIndex);
    showItems(*audioChannelsPopUpButton_, ui.channels, ui.channelIndex);
    // Comes after showItems(), which may enable the pop-up for a moment and then restores the
    // state it found; the player's new state is applied on top of that.
    if (audioChannelsPopUpButton_->enabled() != ui.channelsEnabled)
        audioChannelsPopUpButton_->setEnabled(ui.channelsEnabled);
}

Ref<Object> MediaPlayerAVF::objectAtKeyPath(const std::string& keyPath) {
    // Callers such as transportButton() look up these strings, not the member names, so a renamed
    // member has to keep its string. A path is matched whole, and one that continues past a
    // model's name gives nullptr.
    if (keyPath == "self") return selfRef<Object>();
    const std::pair<const char*, const Ref<SliderUIObject>&> sliders[] = {{"timeSlider", timeSlider_},
                                                                          {"rateSlider", rateSlider_},
                                                                          {"volumeSlider", volumeSlider_},
                                                                          {"jumpTimeSlider", jumpTimeSlider_}};
    for (const auto& [path, slider] : sliders)
        if (keyPath == path) return slider;
    const std::pair<const char*, const Ref<PopUpButtonUIObject>&> popUps[] = {
        {"loopModePopUpButton", loopModePopUpButton_},
        {"jumpTimeUnitButton", jumpTimeUnitButton_},
        {"clockPickerButton", clockPickerButton_},
        {"audioOutputsPopUpButton", audioOutputsPopUpButton_},
        {"audioChannelsPopUpButton", audioChannelsPopUpButton_}};
    for (const auto& [path, popUp] : popUps)
        if (keyPath == path) return popUp;
    const std::pair<const char*, const Ref<ButtonUIObject>&> buttons[] = {
        {"playPauseButton", playPauseButton_},
        {"reverseButton", reverseButton_},
        {"muteButton", muteButton_},
        {"quantizedPlaybackButton", quantizedPlaybackButton_},
        {"jumpFwdButton", jumpFwdButton_},
        {"jumpBackButton", jumpBackButton_},
        {"setInBtn", setInBtn_},
        {"resetInBtn", resetInBtn_},
        {"setOutBtn", setOutBtn_},
        {"resetOutBtn", resetOutBtn_},
        {"clockSyncButton", clockSyncButton_}};
    for (const auto& [path, button] : buttons)
        if (keyPath == path) return button;
    return nullptr;
}

// ---- the slider models

Ref<SliderUIObject> MediaPlayerAVF::makeSlider(const char* name, double lo, double hi, double defaultValue,
                                               void (*used)(MediaPlayerAVF&, const SliderUIObject&)) {
    Ref<SliderUIObject> s = SliderUIObject::make();
    s->setSliderName(std::string(name));
    s->setMinRange(lo);
    s->setMaxRange(hi);
    // The default arrives in the slider's range and is stored normalised: the rate 1 over -4 ... 4
    // becomes (1 + 4) / 8 = 0.625. An empty range, as the time slider has at first, would divide
    // by zero and takes 0.
    s->setDefaultValue(hi > lo ? (defaultValue - lo) / (hi - lo) : 0);
    // Set before the action is bound and without output, so making a slider does not drive the
    // transport.
    s->setDoubleValueAndOutput(s->defaultValue(), false, true);
    // Runs on the thread that set the value.
    bindModelAction(s, selfRef<MediaPlayerAVF>(), [used](MediaPlayerAVF& player, SliderUIObject& slider) {
        if (!player.deleted()) used(player, slider);
    });
    return s;
}

namespace {
// Set while the player shows its state in its sliders: the envelope reports that causes are its own.
thread_local bool tMirroring = false;

void show(SliderUIObject& s, double normalised) {
    // The tolerance keeps rounding from the range conversion from counting as a change.
    if (std::abs(s.value() - normalised) > 1e-12) s.setDoubleValueAndOutput(normalised, false, true);
}
}  // namespace

std::pair<double, double> MediaPlayerAVF::shownSpan(const Transport& t) {
    // The conversion uses the slider's present range, so syncTimeSlider() sets the maximum before
    // it calls this. In a movie of 200 seconds, a span of 50 to 150 shows as 0.25 and 0.75.
    // Without a movie or a length the end is shown as 1, the full width.
    const double lo = timeSlider_->convertRangedToVal(t.inTime);
    const double hi = playerHolder() && duration() > 0 ? timeSlider_->convertRangedToVal(t.outTime) : 1;
    return {lo, hi};
}

void MediaPlayerAVF::syncTimeSlider() {
    if (deleted() || !timeSlider_) return;
    const Transport t = transport();
    // Only the outermost call clears the flag. syncModels() sets it and then calls this method;
    // clearing it here would leave the rest of syncModels() unmarked. As the flag is per thread, a
    // user's envelope edit on another thread still gets through.
    const bool outer = !tMirroring;
    tMirroring = true;
    timeSlider_->setMaxRange(std::max(0.0, duration()));
    const auto [lo, hi] = shownSpan(t);
    if (timeSlider_->minEnv() != lo || timeSlider_->maxEnv() != hi) timeSlider_->setMinEnvMaxEnv(lo, hi, false, true);
    show(*timeSlider_, timeSlider_->convertRangedToVal(t.time));
    if (outer) tMirroring = false;
}

void MediaPlayerAVF::syncModels() {
    if (deleted() || !timeSlider_) return;
    const bool outer = !tMirroring;
    tMirroring = true;
    syncTimeSlider();
    const Transport t = transport();
    show(*rateSlider_, rateSlider_->convertRangedToVal(t.rate));
    show(*volumeSlider_, volumeSlider_->convertRangedToVal(t.volume));
    const JumpSlider j = jumpSlider();
    jumpTimeSlider_->setMinRange(j.lo);
    jumpTimeSlider_->setMaxRange(j.hi);
    if (jumpTimeSlider_->sliderName() != j.name) jumpTimeSlider_->setSliderName(j.name);
    if (jumpTimeSlider_->enabled() != j.enabled) jumpTimeSlider_->setEnabled(j.enabled);
    show(*jumpTimeSlider_, jumpNormalisedValue());
    if (loopModePopUpButton_->selectedItemIndex() != t.loopMode)
        loopModePopUpButton_->selectItemAtIndex(int32_t(t.loopMode), false);
    if (const long unit = jumpTimeUnit(); jumpTimeUnitButton_->selectedItemIndex() != unit)
        jumpTimeUnitButton_->selectItemAtIndex(int32_t(unit), false);
    refreshControlModels();
    if (outer) tMirroring = false;
}

void MediaPlayerAVF::sliderPropertyDidChange(SliderUIObject* slider, int property) {
    if (deleted() || !slider || slider != timeSlider_.get()) return;
    if (property == 3) {
        // The user edited the marks: the chapters follow.
        if (loadingChapters_) return;
        std::vector<double> marks;
        // The slider does not say which mark changed, so the positions of all its marks are sent
        // and the chapter list works out what was moved, added or deleted.
        for (const Ref<SliderUIObjectMark>& mark : slider->markArray()->lockCreateArrayCopy())
            if (mark) marks.push_back(mark->markValue());
        chapterMarksChanged(marks);
        return;
    }
    // Without the flag, an envelope set by syncTimeSlider() would come back here and be written to
    // the transport as if the user had moved it, after a round trip through normalised values. A
    // report for either end sends both, since setSelection() takes the span as a pair.
    if (tMirroring || (property != 1 && property != 2)) return;
    setSelection(slider->rangedMinEnv(), slider->rangedMaxEnv());
}

Ref<PopUpButtonUIObject> MediaPlayerAVF::makePopUp(const std::vector<std::string>& titles, int32_t selected,
                                                   void (*used)(MediaPlayerAVF&, const PopUpButtonUIObject&)) {
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    popUp->addItemsWithTitles(titles);
    popUp->selectItemAtIndex(selected, false);
    // Runs on the thread that chose.
    bindModelAction(popUp, selfRef<MediaPlayerAVF>(), [used](MediaPlayerAVF& player, PopUpButtonUIObject& chosen) {
        if (!player.deleted()) used(player, chosen);
    });
    return popUp;
}

// Nothing chosen plays as "Loop".
void MediaPlayerAVF::loopModePopUpButtonUsed(const PopUpButtonUIObject& popUp) {
    if (deleted()) return;
    const int32_t index = popUp.selectedItemIndex();
    setLoopMode(index >= 0 ? int64_t(index) : int64_t(kLoopModeLoop));
}

void MediaPlayerAVF::timeSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s) {
    // An envelope end that moved sends the value before its report: the span follows it first.
    // The value this set gave: the time following the movie on the render thread may already
    // have moved the slider back.
    const double time = s.rangedOutputValue();
    // A plain scrub leaves the envelope where shownSpan() puts it, and the span is not set again.
    // The seek comes last, so the new span is already in place when the playhead moves.
    if (p.shownSpan(p.transport()) != std::pair(s.minEnv(), s.maxEnv()))
        p.setSelection(s.rangedMinEnv(), s.rangedMaxEnv());
    p.seekToTime(time);
}
// The ranged value undoes the normalising: a slider at 0.75 gives -4 + 0.75 * 8 = 2.
void MediaPlayerAVF::rateSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s) { p.setRate(s.rangedValue()); }
void MediaPlayerAVF::volumeSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s) { p.setVolume(s.rangedValue()); }
// Passes the normalised value, unlike the two above, because the player keeps the place on the
// slider and not a distance.
void MediaPlayerAVF::jumpSliderUsed(MediaPlayerAVF& p, const SliderUIObject& s) { p.setJumpNormalisedValue(s.value()); }

// Loading without output means the bound action does not run, so the matching handler is called
// directly to bring the value to the transport. The closing syncModels() then shows what the
// player holds, which may differ from the snapshot; with no movie loaded, it takes the time slider
// back to the player's own time.
void MediaPlayerAVF::loadSliderSnapshot(const Ref<SliderUIObject>& slider, const Value& snap) {
    if (snap.isDictionary())
        slider->loadSnapshotAndOutput(snap, false);
    else
        slider->resetToDefaultAndOutput(false);
    if (slider == timeSlider_) {
        // Without a movie there is no time to place the value in.
        if (playerHolder()) timeSliderUsed(*this, *slider);
    } else if (slider == rateSlider_) {
        rateSliderUsed(*this, *slider);
    } else if (slider == volumeSlider_) {
        volumeSliderUsed(*this, *slider);
    } else if (slider == jumpTimeSlider_) {
        jumpSliderUsed(*this, *slider);
    }
    syncModels();
}

// Sliders and buttons take the description as it is, while each pop-up adds its own suffix: "Layer
// 1" gives "Layer 1, Clock Picker". The models are used without a null check, so makeControls()
// must have run; only the quantizer may be absent.
void MediaPlayerAVF::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    MediaPlayer::setUIItemDescription(description);
    for (const Ref<SliderUIObject>& slider : {timeSlider_, rateSlider_, volumeSlider_, jumpTimeSlider_})
        slider->setUIItemDescription(description);
    scratchSlider_->setUIItemDescription(description);
    for (const Ref<ButtonUIObject>& button :
         {playPauseButton_, reverseButton_, muteButton_, quantizedPlaybackButton_, jumpFwdButton_, jumpBackButton_,
          setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_, clockSyncButton_})
        button->setUIItemDescription(description);
    clockPickerButton_->setUIItemDescription(description + ", Clock Picker");
    audioOutputsPopUpButton_->setUIItemDescription(description + ", Audio Output");
    audioChannelsPopUpButton_->setUIItemDescription(description + ", Audio Channels");
    loopModePopUpButton_->setUIItemDescription(description + ", Loop Mode");
    jumpTimeUnitButton_->setUIItemDescription(description + ", Jump Time Unit");
    if (quantizer_) quantizer_->setUIItemDescription(description);
}

Ref<ui::View> MediaPlayerAVF::makeStripView() {
    // A deleted player gives null, which the caller has to allow for.
    return deleted() ? nullptr : MoviePlayerTransportView::initWithPlayers(filePlayer(), selfRef<MediaPlayerAVF>());
}
