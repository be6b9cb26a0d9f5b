// The clock panel: its actions, the displays it keeps from the engine's callbacks, its
// presets and its inspection.

#include <cmath>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockPluginMeasureDial.h"
#include "app/plugins/clocks/ClockPluginTapTempoController.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {
// Carries edits from the clock panel to the engine in clockDS_, and brings the engine's state back
// to the text fields, the dial, the buttons and the tab title. ensurePanel builds the panel on
// first use, and display code copes with outlets that are still empty. Values are worked out on
// the calling thread, while text fields and button views are changed on the main thread. Presets
// store the engine's numbers beside the snapshots of the button and slider models, and loading
// sets mode, MIDI source and Link in a fixed order.
void show(const Ref<KXButton>& button, bool shown, bool enabled) {
    if (!button) return;
    button->setHidden(!shown);
    button->setEnabled(enabled);
}
double roundTo(double v, double step) { return std::round(v / step) * step; }
std::string number(double v, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
}  // namespace

// Queues the work even when called on the main thread, so it runs after the caller has returned
// there. Only a weak reference is held, and work for a plug-in that is gone or deleted is dropped.
// Capture values, not references to locals.
void ClockPlugin::onMain(std::function<void(ClockPlugin&)> work) {
    WeakRef<ClockPlugin> weak = selfRef<ClockPlugin>();
    dispatch::async(dispatch::main(), [weak, work] {
        if (Ref<ClockPlugin> self = weak.lock(); self && !self->deleted()) work(*self);
    });
}

void ClockPlugin::awakeFromNib() {
    KXPlugin::awakeFromNib();
    setDisplayTimeMode(0);
    if (outlets_.tapTempo) {
        outlets_.tapTempo->setClockPlugin(selfRef<ClockPlugin>());
        outlets_.tapTempo->setBpmTextField(outlets_.bpmTextField);
    }
    if (!settingsController()) {
        std::lock_guard guard(outletsLock_);
        outlets_.settings = ClockSettingsController::make(selfRef<ClockPlugin>());
    }
    if (Ref<ButtonUIObject> normal = buttonModel("zeroziduzNormalRateButton"))
        normal->setBoolValueAndOutput(true, false);
}

// Looks a model up under the lock. The returned reference stays valid once the lock is released;
// an unknown key gives null.
Ref<ButtonUIObject> ClockPlugin::buttonModel(const std::string& key) const {
    std::lock_guard guard(outletsLock_);
    for (const auto& [name, model] : outlets_.buttonModels)
        if (name == key) return model;
    return nullptr;
}

void ClockPlugin::setOutlets(Outlets outlets) {
    std::lock_guard guard(outletsLock_);
    outlets_ = std::move(outlets);
}

Ref<ClockPluginMeasureDial> ClockPlugin::dial() const {
    std::lock_guard guard(outletsLock_);
    return outlets_.measureDial;
}

Ref<ClockSettingsController> ClockPlugin::settingsController() const {
    std::lock_guard guard(outletsLock_);
    return outlets_.settings;
}

const ClockPlugin::Outlets& ClockPlugin::outlets() {
    ensurePanel();
    return outlets_;
}

void ClockPlugin::ensurePanel() {
    // Does nothing off the main thread, so callers there must be ready for empty outlets. The
    // panelLoaded test lets it be called in front of whatever needs the panel.
    if (deleted() || panelLoaded() || !dispatch::isMainThread()) return;
    panelObjects_ = buildPanel(selfRef<Object>());
    // Has to follow buildPanel, since it wires up the outlets. The refreshes after it bring the
    // new views up to the engine's present state.
    awakeFromNib();
    reloadZeroziduzButtonImagesNotification();
    clockMeasureDurationChanged();
    updateTempoButtonTypes();
    updateBeatClock();
    updateSMPTEClock();
}

void ClockPlugin::openInNewWindow() {
    ensurePanel();
    KXPlugin::openInNewWindow();
}

std::string ClockPlugin::bpmText() const {
    return outlets_.bpmTextField ? outlets_.bpmTextField->stringValue() : std::string();
}

// ---- actions

void ClockPlugin::setClockWithBPM() {
    if (deleted() || !clockDS_ || !outlets_.bpmTextField) return;
    const std::string text = outlets_.bpmTextField->stringValue();
    char* end = nullptr;
    double tempo = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "120 bpm" is read as 120. Text without
    // a leading number, an infinite or NaN value and a negative tempo are refused, and the field
    // goes back to the engine's tempo.
    if (end == text.c_str() || !std::isfinite(tempo) || tempo < 0) {
        KXLog("\t\terr: %s, couldnt parse BPM %s, bailing", "-[ClockPlugin setClockWithBPM:]", text.c_str());
        updateBPMField();
        return;
    }
    // Zero would divide by zero below. With 4 beats a measure, 120 BPM gives 4 * 60 / 120 = 2
    // seconds a measure, and 0, read as 1, gives 240.
    if (tempo == 0) {
        KXLog("err: BPM 0 is read as 1");
        tempo = 1;
    }
    // The engine keeps the tempo in range (clamped with a log line).
    clockDS_->setMeasureDuration(clockDS_->beatsPerMeasure() * 60.0 / tempo);
    updateBPMField();
    updateSecondsField();
}

void ClockPlugin::setClockWithSeconds() {
    if (deleted() || !clockDS_ || !outlets_.secTextField) return;
    const std::string text = outlets_.secTextField->stringValue();
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Stricter than the BPM field: the whole text must be a number, so "2 s" is refused and the
    // field is put back, while "2" passes.
    if (end == text.c_str() || *end != '\0') {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[ClockPlugin setClockWithSeconds:]", text.c_str());
        updateSecondsField();
        return;
    }
    clockDS_->setMeasureDuration(seconds);
    updateSecondsField();
}

void ClockPlugin::downbeatButtonUsed() {
    if (deleted() || !clockDS_) return;
    if (clockDS_->mode() == ClockDS::kModeZeroziduz)
        clockDS_->resetWavebrain();
    else
        clockDS_->downBeat();
    updateBeatClock();
}

void ClockPlugin::resetClock() {
    if (deleted() || !clockDS_) return;
    if (clockDS_->mode() == ClockDS::kModeZeroziduz) clockDS_->resetWavebrain();
    clockDS_->reset();
    updateBeatClock();
    updateSMPTEClock();
}

void ClockPlugin::nextMeasureTextClicked() {
    nextMeasureDisplayMode_ = !nextMeasureDisplayMode_.load();
    updateNextMeasureTextField();
}

void ClockPlugin::zeroziduzRateButtonUsed(int rate) {
    if (deleted() || !clockDS_) return;
    // Only 1 (slow) and 3 (fast) pass; any other value becomes 2 (normal), the same reading
    // updateTempoButtonTypes uses for the three buttons.
    rate = rate == 1 || rate == 3 ? rate : 2;
    clockDS_->setWavebrainSnailMode(rate);
    // The three act as a radio group (models at once, views on the main thread).
    updateTempoButtonTypes();
}

void ClockPlugin::zeroziduzActiveButtonUsed(bool on) {
    if (deleted() || !clockDS_) return;
    clockDS_->setReceiversWithMIDINodeNamed("");
    // Turning the button off goes to the internal clock, whatever mode was in use before it was
    // turned on.
    clockDS_->setMode(on ? ClockDS::kModeZeroziduz : ClockDS::kModeInternal);
    if (inspected()) ClockSettingsInspector::shared()->setNeedsRefresh(true);
}

void ClockPlugin::zeroziduzGainChanged(double gain) {
    // The finite test comes first because std::clamp hands a NaN back unchanged. The clamped gain
    // is kept even without an engine; a request for 10 is stored and sent as 4.
    if (!std::isfinite(gain)) return;
    gain_ = std::clamp(gain, 0.25, 4.0);
    if (clockDS_) clockDS_->setWavebrainGain(gain_);
}

void ClockPlugin::zeroziduzAntiDelayChanged(double delay) {
    if (std::isfinite(delay)) antiDelay_ = std::clamp(delay, 0.0, 500.0);
}

void ClockPlugin::makeZeroziduzSliders() {
    struct Made {
        Ref<SliderUIObject>* slider;
        const char* name;
        double lo, hi, start;
        int64_t mode;
        void (ClockPlugin::*changed)(double);
    };
    // One row per slider. The ranges match the clamps in the handlers, so change the two together.
    const Made made[] = {
        {&gainSlider_, "Audio Gain", 0.25, 4.0, 1.0, 1, &ClockPlugin::zeroziduzGainChanged},
        {&antiDelaySlider_, "Anti Delay (ms)", 0, 500, 0, 0, &ClockPlugin::zeroziduzAntiDelayChanged},
        {&thresholdSlider_, "Silence Threshold", 0, 1, 0, 0, &ClockPlugin::zeroziduzThresholdChanged},
    };
    for (const Made& m : made) {
        Ref<SliderUIObject> s = SliderUIObject::make();
        s->setSliderName(m.name);
        // The range goes in before the start value, which is given in range units. The value is
        // set quietly and before the action is bound, so making a slider does not call its
        // handler.
        s->setMinRange(m.lo);
        s->setMaxRange(m.hi);
        s->setSliderMode(m.mode);
        s->setValueWithRangedValue(m.start, false);
        bindModelAction(s, selfRef<ClockPlugin>(), [changed = m.changed](ClockPlugin& c, SliderUIObject& slider) {
            if (!c.deleted()) (c.*changed)(slider.rangedValue());
        });
        *m.slider = s;
    }
    gainSlider_->createMarksWithRangedValues({1.0});
}

// These names are also the preset keys for both saving and loading; renaming one makes presets
// already saved lose that slider's value.
std::vector<std::pair<const char*, Ref<SliderUIObject>>> ClockPlugin::zeroziduzSliders() const {
    return {{"zeroziduzGainSlider", gainSlider_},
            {"zeroziduzThresholdSlider", thresholdSlider_},
            {"zeroziduzAntiDelaySlider", antiDelaySlider_}};
}

void ClockPlugin::zeroziduzThresholdChanged(double threshold) {
    if (!std::isfinite(threshold)) return;
    threshold_ = std::clamp(threshold, 0.0, 1.0);
    if (clockDS_) clockDS_->setWavebrainPauseOnSilenceDelayThresh(threshold_);
}

// ---- engine callbacks and displays

void ClockPlugin::clockTimeUpdated() {
    // Redraws the clocks on one callback in seven: the count runs from 0 to 6, drawing at 0 and
    // going back to 0 after 6. That last step is also when the inspector's level view is
    // refreshed.
    const int count = timeUpdateCounter_.load();
    if (count == 0) {
        updateSMPTEClock();
        updateBeatClock();
    }
    if (count >= 6) {
        timeUpdateCounter_ = 0;
        Ref<ClockSettingsController> settings = settingsController();
        if (clockDS_ && clockDS_->mode() == ClockDS::kModeZeroziduz && settings && settings->inspected())
            onMain([](ClockPlugin&) { ClockSettingsInspector::shared()->updateLevelViewValue(); });
    } else {
        timeUpdateCounter_ = count + 1;
    }
}

void ClockPlugin::clockLinkPeersChanged() {
    if (Ref<ClockSettingsController> settings = settingsController(); settings && settings->inspected())
        ClockSettingsInspector::shared()->setNeedsRefresh(true);
}

void ClockPlugin::clockMeasureDurationChanged() {
    if (deleted()) return;
    updateBPMField();
    updateSecondsField();
}

void ClockPlugin::clockModeChanged() {
    if (deleted()) return;
    updateTempoButtonTypes();
    updateControllerTabTitle();
}

void ClockPlugin::updateBeatClock() {
    Ref<ClockPluginMeasureDial> dial = this->dial();
    if (!clockDS_ || !dial) return;
    // At least 1, so the sums below cannot divide by zero. The engine counts from 0 and the dial
    // from 1: with 4 divisions a beat, division 6 gives beat 6 / 4 + 1 = 2 and place 6 % 4 + 1 =
    // 3.
    const int divs = std::max(1, clockDS_->divisions());
    const int division = clockDS_->currentDivision();
    dial->setZeroziduz(clockDS_->mode() == ClockDS::kModeZeroziduz);
    dial->setCurrentPosition(clockDS_->measuresElapsed() + 1, division / divs + 1, division % divs + 1,
                             clockDS_->measurePosition());
}

void ClockPlugin::updateSMPTEClock() {
    Ref<ClockPluginMeasureDial> dial = this->dial();
    if (!clockDS_ || !dial) return;
    // A time before the start shows as zero. Frames are thirtieths of a second: 3725.5 s gives 1
    // hour, 2 minutes, 5 seconds and frame 15. Hours do not wrap at 24.
    const double t = std::max(0.0, clockDS_->timeSinceStart());
    const int64_t frames = int64_t(std::floor((t - std::floor(t)) * 30)) % 30;
    const int64_t seconds = int64_t(std::floor(t)) % 60, minutes = int64_t(std::floor(t / 60)) % 60;
    const int64_t hours = int64_t(std::floor(t / 3600));
    const double shown = double(hours * 3600 + minutes * 60 + seconds) + frames / 30.0;
    // exchange stores the new time and returns the last one in one step, so the dial is written
    // only when the frame shown has changed.
    if (lastFrameTime_.exchange(shown) != shown) dial->setSMPTE(hours, minutes, seconds, frames);
}

void ClockPlugin::updateBPMField() {
    if (deleted() || !clockDS_) return;
    const double duration = clockDS_->measureDuration();
    // Written this way round so that a NaN duration is refused together with zero and negative
    // ones, before the division.
    if (!(duration > 0)) return;
    const double tempo = roundTo(clockDS_->beatsPerMeasure() * 60.0 / duration, 0.01);
    // A field being edited is left alone, so a tempo change from the engine does not overwrite
    // what the user is typing.
    auto apply = [tempo](ClockPlugin& self) {
        if (self.outlets_.bpmTextField && !self.outlets_.bpmTextField->isEditing())
            self.outlets_.bpmTextField->setStringValue(number(tempo, "%.2f"));
    };
    if (dispatch::isMainThread())
        apply(*this);
    else
        onMain(apply);
}

void ClockPlugin::updateSecondsField() {
    if (deleted() || !clockDS_) return;
    const double duration = clockDS_->measureDuration();
    auto apply = [duration](ClockPlugin& self) {
        if (self.outlets_.secTextField && !self.outlets_.secTextField->isEditing())
            self.outlets_.secTextField->setStringValue(number(duration, "%.4g"));
    };
    if (dispatch::isMainThread())
        apply(*this);
    else
        onMain(apply);
}

std::string ClockPlugin::smpteTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames) {
    // Pads to two digits and leaves longer numbers whole: 1, 2, 5 and 15 give 01:02:05.15, and 100
    // hours stay 100.
    auto pad = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return pad(hours) + ":" + pad(minutes) + ":" + pad(seconds) + "." + pad(frames);
}

void ClockPlugin::updateNextMeasureTextField() {
    if (deleted() || !clockDS_) return;
    double t = clockDS_->measureEndTime();
    // In this display mode the field counts down. A measure ending at 10 s, seen at 8.5 s, leaves
    // 1.5 s and shows 00:00:01.15; once the end is past, the clamp below holds it at zero.
    if (nextMeasureDisplayMode_) t -= clockDS_->timeSinceStart();
    t = std::max(0.0, t);
    const std::string text = smpteTime(int64_t(std::floor(t / 3600)), int64_t(std::floor(t / 60)) % 60,
                                       int64_t(std::floor(t)) % 60, int64_t(std::floor((t - std::floor(t)) * 30)) % 30);
    auto apply = [text](ClockPlugin& self) {
        if (self.outlets_.nextMeasureSMPTETextField) self.outlets_.nextMeasureSMPTETextField->setTitle(text);
    };
    if (dispatch::isMainThread())
        apply(*this);
    else
        onMain(apply);
}

void ClockPlugin::updateTempoButtonTypes() {
    if (!clockDS_) return;
    const int64_t mode = clockDS_->mode();
    const bool audio = mode == ClockDS::kModeZeroziduz, midi = mode == ClockDS::kModeMIDISlave;
    const int snail = clockDS_->wavebrainSnailMode();
    // The models are set on the calling thread and without output, so a state coming from the
    // engine does not press the button again. A rate other than 1 or 3 counts as normal, so one of
    // the three is on for any rate.
    for (const auto& [key, on] : {std::pair<const char*, bool>{"zeroziduzSlowRateButton", snail == 1},
                                  {"zeroziduzNormalRateButton", snail != 1 && snail != 3},
                                  {"zeroziduzFastRateButton", snail == 3},
                                  {"zeroziduzActiveButton", audio}})
        if (Ref<ButtonUIObject> model = buttonModel(key)) model->setBoolValueAndOutput(on, false);
    // Views are touched from here on. Another thread queues a whole new run, which reads the mode
    // afresh on the main thread instead of using the values above.
    if (!dispatch::isMainThread()) return onMain([](ClockPlugin& self) { self.updateTempoButtonTypes(); });
    const Outlets& o = outlets_;
    // In the audio mode the tempo buttons give way to the three rate buttons. As MIDI slave they
    // stay in view but cannot be pressed, since the tempo then comes from the MIDI clock.
    for (const auto& b : {o.tapTempoButton, o.doubleSpeedButton, o.halfSpeedButton}) show(b, !audio, !audio && !midi);
    for (const auto& b : {o.nudgeTempoSlowerButton, o.nudgeTempoFasterButton}) show(b, !audio, !midi);
    for (const auto& b : {o.zeroziduzSlowRateButton, o.zeroziduzNormalRateButton, o.zeroziduzFastRateButton})
        show(b, audio, true);
}

void ClockPlugin::updateControllerTabTitle() {
    if (!clockDS_) return;
    const std::string name = pluginName();
    const int64_t mode = clockDS_->mode();
    std::string title = name;
    // MIDI and audio modes are tested before Link, so Link shows only in the other modes. A clock
    // called "Main" with Link on becomes "Main- Ableton Link".
    if (mode == ClockDS::kModeMIDISlave)
        title = name + " '" + clockDS_->lastMIDIClockDeviceName() + "'";
    else if (mode == ClockDS::kModeZeroziduz) {
        const std::string device = clockDS_->wavebrainDeviceName();
        if (!device.empty()) title = name + " '" + device + "'";
    } else if (clockDS_->abletonLinkEnabled())
        title = name + "- Ableton Link";
    setControllerTabTitle(title);
}

void ClockPlugin::setDisplayTimeMode(int mode) {
    // Anything but 1 is taken as 0, so an odd number in a preset cannot hide both fields: 0 shows
    // the BPM and 1 the seconds.
    mode = mode == 1 ? 1 : 0;
    displayTimeMode_ = mode;
    auto apply = [mode](ClockPlugin& self) {
        if (self.outlets_.bpmTextField) self.outlets_.bpmTextField->setHidden(mode != 0);
        if (self.outlets_.secTextField) self.outlets_.secTextField->setHidden(mode != 1);
    };
    if (dispatch::isMainThread())
        apply(*this);
    else
        onMain(apply);
}

std::string ClockPlugin::stringOfDownbeatDataSource() const {
    return deleted() || !clockDS_ ? std::string() : clockDS_->stringOfDownbeatDataSource();
}

std::string ClockPlugin::stringOfMeasurePositionDataSource() const {
    return deleted() || !clockDS_ ? std::string() : clockDS_->stringOfMeasurePositionDataSource();
}

// ---- naming and inspection

void ClockPlugin::setInspected(bool inspected) {
    // The settings object is made by awakeFromNib, so the panel has to exist before
    // outlets_.settings is tested below.
    if (inspected) ensurePanel();
    KXPlugin::setInspected(inspected);
    if (!outlets_.settings) return;
    if (inspected)
        ClockSettingsInspector::shared()->inspectThisObject(outlets_.settings);
    else
        ClockSettingsInspector::shared()->uninspectThisObject(outlets_.settings);
}

void ClockPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (clockDS_) clockDS_->setUIItemDescription(description);
    if (localPresets_) localPresets_->setUIItemDescription(description + " -> Local Presets");
    // Keeps setOutlets from replacing the list of models while it is walked.
    std::lock_guard guard(outletsLock_);
    for (const auto& [key, model] : outlets_.buttonModels) model->setUIItemDescription(description);
    for (const auto& [key, model] : zeroziduzSliders()) model->setUIItemDescription(description);
    if (modeMenu_) modeMenu_->setUIItemDescription(description + " -> Mode");
}

// ---- presets

Value ClockPlugin::createLocalPresetSnapshot() {
    Value snap = Value::dictionary({});
    if (!clockDS_) return snap;
    snap.set("measureDuration", Value(clockDS_->measureDuration()));
    snap.set("beatsPerMeasure", Value(double(clockDS_->beatsPerMeasure())));
    snap.set("divisions", Value(double(clockDS_->divisions())));
    snap.set("mode", Value(int64_t(clockDS_->mode())));
    snap.set("wavebrainSnailMode", Value(int64_t(clockDS_->wavebrainSnailMode())));
    const std::string midi = clockDS_->lastMIDIClockDeviceName();
    if (!midi.empty()) snap.set("lastMIDIClockDeviceName", Value(midi));
    snap.set("displayTimeMode", Value(int64_t(displayTimeMode())));
    snap.set("abletonLink", Value(clockDS_->abletonLinkEnabled()));
    {
        std::lock_guard guard(outletsLock_);
        // Only buttons with receivers, senders or presets (their states follow the engine): a
        // clock shown or not saves alike.
        for (const auto& [key, model] : outlets_.buttonModels)
            if (!model->KXUIObject::defaultState()) snap.set(key, model->createSnapshot());
    }
    // Each slider's own snapshot (its receivers with its value).
    for (const auto& [key, model] : zeroziduzSliders())
        if (Value item = model->createSnapshot(); item.isDictionary()) snap.set(key, item);
    // The mode menu's own snapshot (its receivers); "mode" above stays what the engine loads.
    if (modeMenu_)
        if (Value item = modeMenu_->createSnapshot(); item.isDictionary()) snap.set("modeButton", item);
    return snap;
}

void ClockPlugin::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !clockDS_ || !snap.isDictionary()) return;
    // A stored number that is not finite is refused by the engine's setters (with a log line).
    if (snap.has("measureDuration")) clockDS_->setMeasureDuration(snap["measureDuration"].toDouble());
    auto count = [&](const char* key, void (ClockDS::*setter)(int)) {
        if (!snap.has(key)) return;
        const double v = snap[key].toDouble();
        // The clamp comes before the cast, because converting a double that int cannot hold is
        // undefined; 1e12 arrives at the setter as 1000000.
        if (std::isfinite(v))
            ((*clockDS_).*setter)(int(std::clamp(v, -1e6, 1e6)));
        else
            KXLog("err: refusing %s %g in a clock preset", key, v);
    };
    count("beatsPerMeasure", &ClockDS::setBeatsPerMeasure);
    count("divisions", &ClockDS::setDivisions);
    // The tempo buttons load with output, the audio-tracking ones without; a mapped button
    // needs its model, so the panel is made first.
    for (const char* key : {"tapTempoButton", "nudgeTempoSlowerButton", "nudgeTempoFasterButton", "downbeatButton",
                            "resetButton", "doubleSpeedButton", "halfSpeedButton", "zeroziduzSlowRateButton",
                            "zeroziduzNormalRateButton", "zeroziduzFastRateButton", "zeroziduzActiveButton"})
        if (snap.has(key)) ensurePanel();
    // Copied under the lock and loaded after it is released, because loading can fire actions, and
    // those can come back to buttonModel, which takes the same lock.
    std::vector<std::pair<std::string, Ref<ButtonUIObject>>> models;
    {
        std::lock_guard guard(outletsLock_);
        models = outlets_.buttonModels;
    }
    // Indexes 0 to 6 load with output and the rest quietly. The cut relies on buttonModels holding
    // the seven tempo and transport buttons first, so a button added among them moves it.
    for (size_t i = 0; i < models.size(); ++i)
        if (snap.has(models[i].first)) models[i].second->loadSnapshotAndOutput(snap[models[i].first], i < 7);
    // A slider's snapshot, or the bare value an older save holds.
    for (const auto& [key, model] : zeroziduzSliders()) {
        // A dictionary goes to the slider whole. Otherwise NAN is the fallback for a missing
        // number, so the finite test fails and the slider keeps its value; a bare gain of 9 is
        // pulled back to the slider's top, 4.
        if (snap[key].isDictionary())
            model->loadSnapshotAndOutput(snap[key], false);
        else if (const double v = snap[key].toDouble(NAN); std::isfinite(v))
            model->setValueWithRangedValue(std::clamp(v, model->minRange(), model->maxRange()), false, true);
    }
    // The sliders were loaded quietly, so their handlers are called here by hand; without this the
    // engine would keep the old gain and threshold.
    zeroziduzGainChanged(gainSlider_->rangedValue());
    zeroziduzThresholdChanged(thresholdSlider_->rangedValue());
    zeroziduzAntiDelayChanged(antiDelaySlider_->rangedValue());
    if (snap.has("displayTimeMode")) setDisplayTimeMode(int(snap["displayTimeMode"].toInt()));
    if (snap.has("wavebrainSnailMode")) clockDS_->setWavebrainSnailMode(int(snap["wavebrainSnailMode"].toInt()));
    const bool linkWasOn = clockDS_->abletonLinkEnabled();
    // Link is off while mode and MIDI source change. Its earlier state is kept in linkWasOn for
    // presets that do not mention it.
    clockDS_->setAbletonLinkEnabled(false);
    // An older save has only the bare mode; the engine's mode below is what is chosen.
    if (modeMenu_ && snap["modeButton"].isDictionary()) modeMenu_->loadSnapshotAndOutput(snap["modeButton"], false);
    if (snap.has("mode")) clockDS_->setMode(snap["mode"].toInt());
    // Asked of the engine, not of the preset, since a preset may lack a mode.
    const bool midi = clockDS_->mode() == ClockDS::kModeMIDISlave;
    clockDS_->setReceiversWithMIDINodeNamed(
        midi && snap.has("lastMIDIClockDeviceName") ? snap["lastMIDIClockDeviceName"].toString() : std::string());
    const bool link = snap.has("abletonLink") ? snap["abletonLink"].toBool() : linkWasOn;
    // Comes last, and Link is not combined with MIDI slave mode: a preset holding both ends with
    // Link off.
    clockDS_->setAbletonLinkEnabled(link && !midi);
    updateBPMField();
    updateSecondsField();
    updateBeatClock();
}

Value ClockPlugin::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // Has the same form as a local preset, so loadLocalPresetSnapshot reads both.
    snap.set("state", createLocalPresetSnapshot());
    if (localPresets_) snap.set("lclPrsts", localPresets_->createSnapshot());
    return snap;
}

void ClockPlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // Comes before any loading, so that the models a snapshot addresses exist.
    ensurePanel();
    KXPlugin::loadSnapshot(snap);
    // With restoreContent false only the base class's part is loaded; clock state and local
    // presets stay as they are.
    if (!restoreContent()) return;
    if (snap.has("state")) loadLocalPresetSnapshot(snap["state"]);
    if (snap["lclPrsts"].isDictionary() && localPresets_) localPresets_->loadSnapshotAndOutput(snap["lclPrsts"], false);
}
