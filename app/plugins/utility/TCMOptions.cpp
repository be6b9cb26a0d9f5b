/*
 * Keeps the fade duration, its maximum and the audio flag, and shows them in one shared inspector.
 * The duration lives in a slider model: a change of it, from a view, a snapshot or code, runs
 * applyFadeTime, which hands the clamped seconds to the weakly held mixer. The inspector only
 * pulls: refresh copies the controller's state into its views, while its text field and checkbox
 * call the controller's setters. Once prepareToBeDeleted has set gone_, the methods that would
 * touch the slider on the mixer's behalf return early.
 */
#include "app/plugins/utility/TCMOptions.h"

#include <charconv>
#include <cmath>

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

// ---- options

Ref<TCMOptionsController> TCMOptionsController::make(const Ref<TwoChannelMixer>& mixer) {
    auto options = makeObject<TCMOptionsController>(mixer);
    Ref<SliderUIObject> slider = SliderUIObject::make();
    slider->setSliderName("Fade Duration");
    slider->setMaxRange(10);
    options->fadeTimeSlider_ = slider;
    // Bound before the first value is set, so the output of that value already reaches
    // applyFadeTime and gives the mixer its 1 s.
    bindModelAction(slider, options, [](TCMOptionsController& o, SliderUIObject&) { o.applyFadeTime(); });
    slider->setValueWithRangedValue(1.0, true);
    // The default is stored as the slider's place, not as seconds: 1 s in a range up to 10 is a
    // place of 0.1.
    slider->setDefaultValue(slider->value());
    return options;
}

void TCMOptionsController::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    // Uninspecting comes before the slider is torn down, because the inspector still has to take
    // its view off that slider.
    if (inspected()) TCMOptionsInspector::shared()->uninspectThisObject(selfRef<Object>());
    fadeTimeSlider_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Ref<InspectorObject> TCMOptionsController::inspectorInstance() const { return TCMOptionsInspector::shared(); }

void TCMOptionsController::setInspected(bool inspected) { inspected_.store(inspected); }

double TCMOptionsController::fadeTime() const { return fadeTimeSlider_->rangedValue(); }

void TCMOptionsController::applyFadeTime() {
    if (gone_.load()) return;
    // The mixer may already be gone, since it is held weakly; the duration then just stays in the
    // slider.
    if (Ref<TwoChannelMixer> mixer = tcm()) mixer->setFadeDuration(std::clamp(fadeTime(), 0.0, maxFadeDuration()));
    if (inspected()) TCMOptionsInspector::shared()->setNeedsRefresh(true);
}

void TCMOptionsController::fadeTimeSliderUsed(double seconds) {
    // A NaN would pass through std::clamp unchanged, so non-finite values are turned away first.
    if (gone_.load() || !std::isfinite(seconds)) return;
    fadeTimeSlider_->setValueWithRangedValue(std::clamp(seconds, 0.0, maxFadeDuration()), true);
}

void TCMOptionsController::setMaxFadeDuration(double seconds) {
    // Written as !(seconds > 0) so that NaN is refused along with zero and negatives. A positive
    // maximum also keeps the bounds of the clamps in this class in order.
    if (gone_.load() || !(seconds > 0) || !std::isfinite(seconds)) return;
    fadeTimeSlider_->setMaxRange(seconds);
    // The slider's place has not changed but the seconds it stands for have, so it must output
    // again for the mixer to follow. A place of 0.1 means 1 s at a maximum of 10 and 2 s at a
    // maximum of 20.
    fadeTimeSlider_->bang();
}

// After deletion the slider is left alone and a fixed positive bound is returned.
double TCMOptionsController::maxFadeDuration() const { return gone_.load() ? 1.0 : fadeTimeSlider_->maxRange(); }

Value TCMOptionsController::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = Value::dictionary({{"fadeTimeSlider", fadeTimeSlider_->createSnapshot()},
                                    {"fadeTime", Value(fadeTime())},
                                    {"mxFdDrtn", Value(maxFadeDuration())}});
    // Written only when off; loadSnapshot reads a missing "audio" as on.
    if (!audioFlag()) snap.set("audio", Value(false));
    return snap;
}

void TCMOptionsController::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    // The maximum goes in first because seconds are clamped to it: an older save of 15 s with a
    // maximum of 20 would otherwise be cut to 10. A missing maximum is read as 10.
    setMaxFadeDuration(snap["mxFdDrtn"].toDouble(10.0));
    const Value& slider = snap["fadeTimeSlider"];
    // Our older save: the seconds alone, beside the maximum.
    const bool seconds = !snap.has("fadeTime") && snap.has("mxFdDrtn") && slider.isDictionary() && slider.size() == 1 &&
                         slider["val"].isNumber();
    // Here "val" holds seconds rather than a place, so it has to go through the range: 5 with a
    // maximum of 20 becomes a place of 0.25. Loaded as a plain slider snapshot it would be taken
    // for the place itself.
    if (seconds)
        fadeTimeSliderUsed(slider["val"].toDouble(fadeTime()));
    else if (slider.isDictionary())
        fadeTimeSlider_->loadSnapshotAndOutput(slider, true);
    setAudioFlag(snap["audio"].toBool(true));
    // setAudioFlag only stores the flag, so the checkbox would not follow without this request.
    if (inspected()) TCMOptionsInspector::shared()->setNeedsRefresh(true);
}

// ---- inspector

Ref<TCMOptionsInspector> TCMOptionsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<TCMOptionsInspector>([] {
        // Runs once, on the first call. The views are built here and not in the constructor
        // because buildViews takes a reference to the finished object, and registration comes last
        // so that the chain gets a complete inspector.
        Ref<TCMOptionsInspector> i = makeObject<TCMOptionsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Two Channel Mixer Opts");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void TCMOptionsInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 300, 220));
    waveformView_ = KXWaveformGLView::initWithFrame(gfx::Rect(20, 90, 260, 124));
    waveformView_->setAutoresizingMask(ui::kViewWidthSizable);
    waveformView_->setGrid(4, 2, 4);
    pane->addSubview(waveformView_);
    // The inspector owns these controls, so their actions hold it weakly; a strong reference would
    // form a cycle.
    WeakRef<TCMOptionsInspector> weak = selfRef<TCMOptionsInspector>();
    auto act = [weak](void (TCMOptionsInspector::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (Ref<TCMOptionsInspector> i = weak.lock()) ((*i).*method)();
        });
    };
    Ref<ui::TextField> label = ui::TextField::labelWithString("Fade Duration");
    label->setFrame(gfx::Rect(20, 62, 100, 20));
    pane->addSubview(label);
    // Made without a slider: refresh attaches the one belonging to the inspected options.
    fadeSlider_ = KXSliderControl::makeShowing(gfx::Rect(20, 40, 260, 20), nullptr);
    fadeSlider_->setAutoresizingMask(ui::kViewWidthSizable);
    pane->addSubview(fadeSlider_);
    Ref<ui::TextField> maxLabel = ui::TextField::labelWithString("Max (s):");
    maxLabel->setFrame(gfx::Rect(20, 10, 60, 20));
    pane->addSubview(maxLabel);
    durationField_ = ui::TextField::initWithFrame(gfx::Rect(84, 10, 60, 20));
    durationField_->setEditable(true);
    durationField_->setAction(act(&TCMOptionsInspector::textFieldUsed));
    pane->addSubview(durationField_);
    audioToggle_ = ui::Button::checkboxWithTitle("Fade Audio", act(&TCMOptionsInspector::fadeAudioToggleUsed));
    audioToggle_->setFrame(gfx::Rect(160, 10, 120, 20));
    pane->addSubview(audioToggle_);
    pane->setObject(selfRef<TCMOptionsInspector>());
    setObjectView(pane);
}

bool TCMOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<TCMOptionsController> o = options();
    Ref<TwoChannelMixer> mixer = o ? o->tcm() : nullptr;
    // With nothing inspected, or the mixer already gone, the views keep what they last showed.
    if (!mixer) return result;
    char text[32];
    // One decimal is for display only: a maximum of 12.34 shows as 12.3 and stays 12.34 until the
    // field is used.
    std::snprintf(text, sizeof text, "%.1f", o->maxFadeDuration());
    durationField_->setStringValue(text);
    title_ = "(" + mixer->pluginName() + ")";
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    // Refresh is requested on every crossfader move while inspected, so the slider, like the
    // curves below, is attached again only when it differs from the one shown.
    if (fadeSlider_->slider() != o->fadeTimeSlider()) o->fadeTimeSlider()->addView(fadeSlider_->viewLink());
    audioToggle_->setState(o->audioFlag() ? ui::ControlState::On : ui::ControlState::Off);
    const std::vector<Ref<KXWaveform>> curves{mixer->leftFadeCurve(), mixer->rightFadeCurve()};
    if (waveformView_->waveforms() != curves) waveformView_->setWaveforms(curves);
    return result;
}

void TCMOptionsInspector::uninspectThisObject(const Ref<Object>& object) {
    // The base class goes first, so options() below tells whether anything is still inspected. If
    // another object is, its slider and curves stay in place.
    SingleObjectInspector<TCMOptionsController>::uninspectThisObject(object);
    // The slider and the curves leave the editor with their mixer.
    if (!options()) {
        if (Ref<SliderUIObject> shown = fadeSlider_->slider()) shown->removeView(fadeSlider_->viewLink());
        waveformView_->setWaveforms({});
    }
}

void TCMOptionsInspector::textFieldUsed() {
    Ref<TCMOptionsController> o = options();
    if (!o || deleted()) return;
    const std::string typed = durationField_->stringValue();
    double seconds = 0;
    const char* end = typed.data() + typed.size();
    auto [at, ec] = std::from_chars(typed.data(), end, seconds);
    // The whole text must be a number: "3.5 s" stops at the space and is refused, as is an empty
    // field. The finite check is needed because from_chars accepts "inf" and "nan".
    if (ec != std::errc() || at != end || !std::isfinite(seconds)) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[TCMOptionsInspector textFieldUsed:]", typed.c_str());
        setNeedsRefresh(true);
        return;
    }
    o->setMaxFadeDuration(seconds);
    // Zero and negatives parse but are ignored by setMaxFadeDuration; the refresh then puts the
    // maximum still in force back into the field.
    setNeedsRefresh(true);
}

void TCMOptionsInspector::fadeAudioToggleUsed() {
    // The flag is read at the next crossfader move; toggling it does not change the movie volume
    // by itself.
    if (Ref<TCMOptionsController> o = options(); o && !deleted())
        o->setAudioFlag(audioToggle_->state() == ui::ControlState::On);
}
