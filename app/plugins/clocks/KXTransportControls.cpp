#include "app/plugins/clocks/KXTransportControls.h"

#include <cmath>

#include "app/control/ground/ControlClock.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {
constexpr double kRegionEpsilon = 1e-9;
constexpr double kShortestDuration = 0.001;
const std::pair<int64_t, const char*> kLoopModes[] = {
    {KXTransportControls::kOnce, "Once"},
    {KXTransportControls::kCutToBlack, "Cut to Black"},
    {KXTransportControls::kHold, "Hold"},
    {KXTransportControls::kLoop, "Loop"},
    {KXTransportControls::kReversingLoop, "Reversing Loop"},
};

buttonimages::TileDictSet& buttonImages() {
    static auto* set = new buttonimages::TileDictSet({"FilePlayerButton-PlayDirection", "FilePlayerButton-PlayPause",
                                                      "FilePlayerButton-Back", "FilePlayerButton-Fwd",
                                                      "FilePlayerButton-Quantize", "FilePlayerButton-QuantizeReset"});
    return *set;  // process-wide, never torn down
}

void observeButtonRedraws() {
    static std::once_flag once;
    std::call_once(once, [] {
        static NotificationToken token;
        token = NotificationCenter::defaultCenter().addObserver(
            kRedrawButtonsNotification, nullptr,
            [](const Notification&) { KXTransportControls::buttonRedrawNotification(); });
    });
}

bool acceptableDuration(double v, const char* what) {
    if (std::isfinite(v) && v > 0) return true;
    KXLog("err: refusing %s %g", what, v);
    return false;
}
}  // namespace

Ref<KXTransportControls> KXTransportControls::make() {
    auto t = makeObject<KXTransportControls>();
    t->lastAdvance_ = controlclock::now();
    t->buildView();
    t->receiver_ = TimeCodeClockReceiver::make();
    t->receiver_->setDelegate(std::static_pointer_cast<TimeCodeClockReceiverDelegate>(t));
    t->receiver_->setPopUpButton(t->clockPickerPUB_);
    t->receiver_->selectFirstClock();
    if (ClockPlugin::firstClockPluginInstance()) t->setOn(t->quantizeButton_, true);
    t->quantizeUsed();
    t->syncUsed();
    t->setLoopModeMask(kOnce | kLoop | kReversingLoop);
    t->selectLoopMode(kLoop);
    t->rateSlider_->setValue(1.0);
    observeButtonRedraws();
    WeakRef<KXTransportControls> weak = t;
    t->imagesToken_ = NotificationCenter::defaultCenter().addObserver(
        kReloadButtonImagesNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (Ref<KXTransportControls> self = weak.lock()) self->reloadTptButtonImagesNotification();
            });
        });
    t->reloadTptButtonImagesNotification();
    return t;
}

void KXTransportControls::loadButtonImageResources() {
    observeButtonRedraws();
    buttonImages().load();
}

Ref<ButtonImageTileDict> KXTransportControls::buttonImageTileDict(ButtonImage slot) {
    return buttonImages().dict(slot);
}

void KXTransportControls::buttonRedrawNotification() {
    buttonImages().clear();
    NotificationCenter::defaultCenter().post(kReloadButtonImagesNotification);
}

void KXTransportControls::reloadTptButtonImagesNotification() {
    if (deleted()) return;
    if (!buttonImageTileDict(kPlayPause)) loadButtonImageResources();
    // The buttons draw the look of an uninspected button without receivers.
    const std::pair<const Ref<ui::Button>*, ButtonImage> table[] = {
        {&reverseButton_, kPlayDirection}, {&pauseButton_, kPlayPause},   {&jumpBackButton_, kBack},
        {&jumpFwdButton_, kFwd},           {&quantizeButton_, kQuantize}, {&syncButton_, kQuantizeReset}};
    for (const auto& [button, slot] : table) {
        const Ref<ButtonImageTileDict> dict = buttonImageTileDict(slot);
        Ref<ui::Image> strip = dict ? dict->image("unselected", "unsync") : nullptr;
        if (*button) (*button)->setImageTile(strip, buttonimages::tileSizeOf(dict));
    }
}

void KXTransportControls::buildView() {
    // Four rows of controls, the duration's on top.
    uiView_ = ui::View::initWithFrame(gfx::Rect(0, 0, 320, 98));
    uiView_->setAutoresizingMask(ui::kViewWidthSizable);
    WeakRef<KXTransportControls> weak = selfRef<KXTransportControls>();
    auto act = [weak](void (KXTransportControls::*method)()) {
        return ui::Action([weak, method](Object*) {
            if (auto t = weak.lock(); t && !t->deleted()) ((*t).*method)();
        });
    };
    auto slider = [&](gfx::Rect r, double lo, double hi, ui::Action action) {
        Ref<ui::Slider> s = ui::Slider::initWithFrame(r);
        s->setRange(lo, hi);
        s->setAction(std::move(action));
        uiView_->addSubview(s);
        return s;
    };
    auto button = [&](Ref<ui::Button> b, gfx::Rect r) {
        // Toggles are push-on/push-off buttons, which can show an image tile.
        if (b->buttonType() == ui::ButtonType::Switch) b->setButtonType(ui::ButtonType::PushOnPushOff);
        b->setFrame(r);
        uiView_->addSubview(b);
        return b;
    };
    timeSlider_ = SliderUIObject::make();
    timeSlider_->setMinRange(0);
    timeSlider_->setMaxRange(displayMax_);
    timeSlider_->setSliderName(timeSliderName_.get());
    bindModelAction(timeSlider_, selfRef<KXTransportControls>(), [](KXTransportControls& t, SliderUIObject&) {
        if (!t.deleted()) t.timeUsed();
    });
    timeSliderView_ = SliderUIObjectControl::make(gfx::Rect(4, 4, 312, 18));
    timeSlider_->addView(timeSliderView_->viewLink());
    timeSliderView_->setAutoresizingMask(ui::kViewWidthSizable);
    uiView_->addSubview(timeSliderView_);
    pauseButton_ = button(ui::Button::checkboxWithTitle("Pause"), {4, 26, 60, 20});
    reverseButton_ = button(ui::Button::checkboxWithTitle("Rev", ui::Action([weak](Object*) {
                                                              if (auto t = weak.lock())
                                                                  t->reverse_ = t->on(t->reverseButton_);
                                                          })),
                            {66, 26, 50, 20});
    jumpBackButton_ =
        button(ui::Button::buttonWithTitle("<", act(&KXTransportControls::jumpBackUsed)), {118, 26, 24, 20});
    jumpFwdButton_ =
        button(ui::Button::buttonWithTitle(">", act(&KXTransportControls::jumpFwdUsed)), {144, 26, 24, 20});
    jumpTimeSlider_ = slider({170, 26, 60, 20}, 0, 10, {});
    quantizeButton_ =
        button(ui::Button::checkboxWithTitle("Q", act(&KXTransportControls::quantizeUsed)), {232, 26, 36, 20});
    syncButton_ = button(ui::Button::buttonWithTitle("Reset", act(&KXTransportControls::syncUsed)), {270, 26, 46, 20});
    rateSlider_ = slider({4, 50, 100, 20}, -8, 8, {});
    scratchSlider_ = slider({106, 50, 60, 20}, -1, 1, act(&KXTransportControls::scratchUsed));
    loopModePUB_ = ui::PopUpButton::initWithFrame(gfx::Rect(168, 50, 70, 20));
    uiView_->addSubview(loopModePUB_);
    clockPickerPUB_ = ui::PopUpButton::initWithFrame(gfx::Rect(240, 50, 76, 20));
    uiView_->addSubview(clockPickerPUB_);
    unitsField_ = ui::TextField::labelWithString("S:");
    unitsField_->setFrame(gfx::Rect(4, 74, 20, 20));
    uiView_->addSubview(unitsField_);
    durationField_ = ui::TextField::initWithFrame(gfx::Rect(26, 74, 60, 20));
    durationField_->setEditable(true);
    WeakRef<ui::TextField> weakField = durationField_;
    durationField_->setAction(ui::Action([weak, weakField](Object*) {
        auto t = weak.lock();
        auto f = weakField.lock();
        if (t && f) t->measuresDurationUsed(f->stringValue());
    }));
    uiView_->addSubview(durationField_);
    setMaxRate(8);
    showDuration(durationInMeasures_);
}

void KXTransportControls::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    if (imagesToken_) NotificationCenter::defaultCenter().removeObserver(imagesToken_);
    if (timeSlider_) timeSlider_->prepareToBeDeleted();
    if (receiver_) receiver_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void KXTransportControls::setReverse(bool reverse) {
    reverse_ = reverse;
    setOn(reverseButton_, reverse);
}

bool KXTransportControls::on(const Ref<ui::Button>& button) const {
    return button && button->state() == ui::ControlState::On;
}

void KXTransportControls::setOn(const Ref<ui::Button>& button, bool on) {
    if (button) button->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

// ---- the step

double KXTransportControls::boundTime(double t, double min, double max, int64_t tag, bool& reverse) {
    if (tag < 0) tag = kOnce;
    const bool clamps = tag == kOnce || tag == kCutToBlack || tag == kHold;
    if (!clamps && tag != kLoop && tag != kReversingLoop) return t;
    const double range = max - min;
    if (!std::isfinite(t)) return min;
    if (clamps) return t < min ? min : t > max ? max : t;
    if (!(range > kRegionEpsilon)) return min;
    if (t >= min && t <= max) return t;
    const bool below = t < min;
    const double d = below ? min - t : t - max;
    const double folds = std::floor(d / range);
    const double r = d - folds * range;
    if (tag == kLoop) return below ? max - r : min + r;
    // A triangle wave: an even number of whole folds leaves the play head coming back from the
    // end it passed, an odd number coming back from the other one, in its old direction.
    const bool even = std::fmod(folds, 2.0) == 0.0;
    if (even) reverse = !reverse;
    if (below) return even ? min + r : max - r;
    return even ? max - r : min + r;
}

void KXTransportControls::advanceTime() {
    if (deleted()) return;
    const int64_t mode = timeMode();
    if (mode != 0 && mode != 1) return;
    bool reverse = reverse_.load();
    const bool wasReverse = reverse;
    double rate = rateSlider_->value();
    if (reverse) rate = -rate;
    const bool paused = on(pauseButton_);
    const double now = controlclock::now();
    double t = currentTime();
    const double read = t;
    if (paused) {
        lastAdvance_ = now;
    } else if (mode == 1) {
        const double next = nextClockTime_.load();
        if (next != -1.0) t += rate * (next - lastClockTime_.load());
        lastClockTime_ = next;
    } else {
        t += rate * (now - lastAdvance_.exchange(now));
    }
    t = boundTime(t, loopMin(), loopMax(), loopModeTag(), reverse);
    // A jump made on another thread since the read stands: this advance is dropped.
    if (double expected = read; !currentTime_.compare_exchange_strong(expected, t)) return;
    reverse_ = reverse;
    const bool measures = mode == 1 && receiver_ && receiver_->timeMode() == TimeCodeClockReceiver::kClock;
    const double length = std::max(kShortestDuration, measures ? durationInMeasures() : durationInSeconds());
    const double shown = t / length * duration();
    // The controls are views: they change on the main thread.
    WeakRef<KXTransportControls> weak = selfRef<KXTransportControls>();
    dispatch::asyncMainOrNow([weak, shown, reverse, flip = reverse != wasReverse] {
        auto self = weak.lock();
        if (!self || self->deleted()) return;
        if (flip) self->setOn(self->reverseButton_, reverse);
        self->timeSlider_->setValueWithRangedValue(shown, false);
    });
    if (auto d = delegate()) d->transCtrlTimeChanged();
}

// ---- settings

void KXTransportControls::setLoopModeMask(int64_t mask) {
    loopModeMask_ = mask;
    loopModePUB_->removeAllItems();
    for (const auto& [tag, title] : kLoopModes) {
        if (!(mask & tag)) continue;
        loopModePUB_->addItemWithTitle(title);
        loopModePUB_->lastItem()->setTag(tag);
    }
}

int64_t KXTransportControls::loopModeTag() const {
    Ref<ui::MenuItem> item = loopModePUB_ ? loopModePUB_->selectedItem() : nullptr;
    return item ? item->tag() : kLoop;
}

void KXTransportControls::selectLoopMode(int64_t tag) {
    for (long i = 0; i < loopModePUB_->numberOfItems(); ++i)
        if (loopModePUB_->itemAtIndex(i)->tag() == tag) loopModePUB_->selectItemAtIndex(i);
}

void KXTransportControls::setMaxRate(double rate) {
    if (!std::isfinite(rate)) return;
    maxRate_ = std::fabs(rate);
    rateSlider_->setRange(-maxRate_, maxRate_);
}

void KXTransportControls::setDisplayMaximum(double max) {
    // The play head and a loop region keep their times (cut to the new range); a region over
    // the whole range stays so.
    const double value = timeSlider_->rangedValue();
    const bool whole = timeSlider_->minEnv() <= 0 && timeSlider_->maxEnv() >= 1;
    const double lo = timeSlider_->rangedMinEnv(), hi = timeSlider_->rangedMaxEnv();
    displayMax_ = max;
    timeSlider_->setMaxRange(max);
    if (!whole) timeSlider_->setRangedMinEnvRangedMaxEnv(std::min(lo, max), std::min(hi, max), false);
    timeSlider_->setValueWithRangedValue(std::min(value, max), false);
}

double KXTransportControls::duration() const { return displayMax_.load(); }

void KXTransportControls::showDuration(double value) {
    if (!durationField_) return;
    durationField_->setStringValue(smpteMode_ && timeMode() == 0
                                       ? strings::smpteStringForTimeInSeconds(value, SMPTEFPS())
                                       : strings::decimalTextWithOneFractionDigit(value));
}

void KXTransportControls::setDurationInSeconds(double seconds) {
    if (!acceptableDuration(seconds, "duration in seconds")) return;
    durationInSeconds_ = seconds;
    if (timeMode() != 0) return;
    setDisplayMaximum(seconds);
    showDuration(seconds);
}

void KXTransportControls::setDurationInMeasures(double measures) {
    if (!acceptableDuration(measures, "duration in measures")) return;
    durationInMeasures_ = measures;
    if (timeMode() != 1) return;
    setDisplayMaximum(measures);
    showDuration(measures);
}

void KXTransportControls::setCurrentTime(double t) {
    if (!std::isfinite(t)) return;
    currentTime_ = t;
    timeSlider_->setValueWithRangedValue(t, false);
}

double KXTransportControls::normalizedTime() const { return duration() > 0 ? timeSlider_->value() : 0.0; }

void KXTransportControls::setLoopRegion(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max) || max < min) {
        KXLog("err: refusing loop region %g...%g", min, max);
        return;
    }
    timeSlider_->setRangedMinEnvRangedMaxEnv(min, max, false);
}

double KXTransportControls::loopMin() const { return timeSlider_->rangedMinEnv(); }

double KXTransportControls::loopMax() const { return timeSlider_->rangedMaxEnv(); }

void KXTransportControls::setSMPTEFPS(double fps) {
    if (std::isfinite(fps) && fps >= 0) smpteFPS_ = fps;
}

void KXTransportControls::setDelegate(const Ref<TransportControlsDelegate>& delegate) {
    if (deleted() || !delegate) return;
    delegate_ = delegate;
}

Ref<TransportControlsDelegate> KXTransportControls::delegate() const { return deleted() ? nullptr : delegate_.lock(); }

void KXTransportControls::setUIItemDescription(const std::string& description) {
    if (receiver_)
        receiver_->setUIItemDescription(description + " -> Receiver for timecode metadata",
                                        description + " -> Receiver for timecode");
}

// ---- time mode

void KXTransportControls::applySourceSettings(int64_t mode, bool touchSwitch) {
    const int64_t source = receiver_ ? receiver_->timeMode() : TimeCodeClockReceiver::kNone;
    if (touchSwitch) setOn(quantizeButton_, mode == 1);
    std::string name;
    if (mode == 1 && source == TimeCodeClockReceiver::kClock) {
        setDisplayMaximum(durationInMeasures());
        showDuration(durationInMeasures());
        unitsField_->setStringValue("M:");
        name = "Measures";
        smpteMode_ = false;
        syncButton_->setTitle("Sync");
    } else if (mode == 1 && source == TimeCodeClockReceiver::kTimecode) {
        smpteMode_ = true;
        setDisplayMaximum(durationInSeconds());
        showDuration(durationInSeconds());
        unitsField_->setStringValue("S:");
        name = "Seconds";
        syncButton_->setTitle("Sync");
    } else {
        smpteMode_ = false;
        setDisplayMaximum(durationInSeconds());
        showDuration(durationInSeconds());
        unitsField_->setStringValue("S:");
        name = "Seconds";
        syncButton_->setTitle("Reset");
        lastAdvance_ = controlclock::now();
    }
    timeSliderName_.set(name);
    timeSlider_->setSliderName(name);
}

void KXTransportControls::setTimeMode(int64_t mode) {
    if (deleted()) return;
    timeMode_ = mode;
    if (mode == 0 || mode == 1) applySourceSettings(mode, true);
}

void KXTransportControls::quantizeUsed() {
    if (deleted()) return;
    const bool sync = on(quantizeButton_);
    const bool hasSource = receiver_ && receiver_->timeMode() != TimeCodeClockReceiver::kNone;
    timeMode_ = sync && hasSource ? 1 : 0;
    applySourceSettings(timeMode(), false);
}

// ---- actions

void KXTransportControls::timeUsed() {
    if (deleted()) return;
    currentTime_ = timeSlider_->rangedValue();
}

void KXTransportControls::syncUsed() {
    if (deleted()) return;
    if (timeMode() != 1) {
        setCurrentTime(0);
        return;
    }
    const double max = duration();
    if (!(max > kRegionEpsilon)) {
        setCurrentTime(0);
        return;
    }
    const double next = std::max(0.0, nextClockTime_.load());
    const float q = float(next / max);
    setCurrentTime(max * (q - std::floor(q)));
}

void KXTransportControls::jumpBackUsed() {
    if (deleted()) return;
    double v = timeSlider_->rangedValue() - jumpTimeSlider_->value();
    if (v < 0) v += duration();
    timeSlider_->setValueWithRangedValue(v, false);
    timeUsed();
}

void KXTransportControls::jumpFwdUsed() {
    if (deleted()) return;
    double v = timeSlider_->rangedValue() + jumpTimeSlider_->value();
    if (v > duration()) v -= duration();
    timeSlider_->setValueWithRangedValue(v, false);
    timeUsed();
}

bool KXTransportControls::measuresDurationUsed(const std::string& text) {
    if (deleted()) return false;
    std::optional<double> value;
    if (smpteMode_ && timeMode() == 0) {
        value = strings::timeInSecondsForSMPTEString(text, SMPTEFPS());
    } else if (std::unique_ptr<ReceiverExpression> expr = ReceiverExpression::parse(text)) {
        value = expr->evaluate(0, 0, 1);
    }
    if (!value || !std::isfinite(*value) || float(*value) <= 0) {
        KXLog("\t\terr: %s, cant parse string %s, bailing", "-[KXTransportControls measuresDurationUsed:]",
              text.c_str());
        showDuration(timeMode() == 1 ? durationInMeasures() : durationInSeconds());
        return false;
    }
    const double v = float(*value);
    setDurationInMeasures(v);
    setDurationInSeconds(v);
    return true;
}

void KXTransportControls::scratchReceiverEnableDidChange(bool enabled) {
    if (deleted() || enabled == scratching()) return;
    scratching_ = enabled;
    if (enabled) {
        pausedOnScratch_ = on(pauseButton_);
        scratchValInitialTime_ = timeSlider_->rangedValue();
        scratchValInitialScratch_ = scratchSlider_->value();
        setOn(pauseButton_, true);
    } else {
        setOn(pauseButton_, pausedOnScratch_);
    }
}

void KXTransportControls::scratchUsed() {
    if (deleted() || !scratching()) return;
    timeSlider_->setValueWithRangedValue(scratchValInitialTime_ + (scratchSlider_->value() - scratchValInitialScratch_),
                                         false);
    timeUsed();
}

// ---- the receiver

void KXTransportControls::timeCodeClockReceiverChanged(TimeCodeClockReceiver*) {
    if (deleted() || timeMode() != 1) return;
    setTimeMode(1);
    syncUsed();
}

void KXTransportControls::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver*, double fps) {
    if (deleted() || timeMode() != 1) return;
    setSMPTEFPS(fps);
}

void KXTransportControls::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) {
    if (deleted() || timeMode() != 1 || receiver != receiver_.get() || !std::isfinite(time)) return;
    nextClockTime_ = time;
    if (lastClockTime_.load() == -1.0) {
        currentTime_ = time;
        lastClockTime_ = time;
    }
}

// ---- snapshots

Value KXTransportControls::createLocalPresetSnapshot() {
    Value snap = Value::dictionary({});
    snap.set("durationInSeconds", Value(double(float(durationInSeconds()))));
    snap.set("durationInMeasures", Value(double(float(durationInMeasures()))));
    return snap;
}

void KXTransportControls::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (snap.has("durationInSeconds")) setDurationInSeconds(snap["durationInSeconds"].toDouble(NAN));
    if (snap.has("durationInMeasures")) setDurationInMeasures(snap["durationInMeasures"].toDouble(NAN));
    quantizeUsed();
}

Value KXTransportControls::createSnapshot() {
    if (deleted()) return Value();
    Value snap = createLocalPresetSnapshot();
    snap.set("loopModePUB", Value(loopModeTag()));
    snap.set("rateSlider", Value(rateSlider_->value()));
    snap.set("timeSlider", timeSlider_->createSnapshot());
    snap.set("jumpTimeSlider", Value(jumpTimeSlider_->value()));
    snap.set("pauseButton", Value(on(pauseButton_)));
    snap.set("reverseButton", Value(on(reverseButton_)));
    snap.set("quantizeButton", Value(on(quantizeButton_)));
    snap.set("desiredClockReceiverName", Value(clockPickerPUB_->titleOfSelectedItem()));
    return snap;
}

void KXTransportControls::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    loadLocalPresetSnapshot(snap);
    if (snap.has("loopModePUB")) selectLoopMode(snap["loopModePUB"].toInt(kLoop));
    if (snap.has("rateSlider")) {
        const double rate = snap["rateSlider"].toDouble(1);
        if (std::isfinite(rate)) rateSlider_->setValue(std::clamp(rate, -maxRate_, maxRate_));
    }
    if (snap.has("reverseButton")) setReverse(snap["reverseButton"].toBool());
    if (snap.has("pauseButton")) setOn(pauseButton_, snap["pauseButton"].toBool());
    // The slider's snapshot (value and loop region); files of an earlier version hold the time.
    if (snap["timeSlider"].isDictionary()) {
        timeSlider_->loadSnapshotAndOutput(snap["timeSlider"], false);
        currentTime_ = timeSlider_->rangedValue();
    } else if (snap.has("timeSlider")) {
        setCurrentTime(snap["timeSlider"].toDouble(0));
    }
    if (snap.has("desiredClockReceiverName") && receiver_) {
        const std::string name = snap["desiredClockReceiverName"].toString();
        receiver_->setDesiredName(name);
        if (clockPickerPUB_->selectItemWithTitle(name)) receiver_->popUpButtonUsed();
    }
    if (snap.has("jumpTimeSlider")) {
        const double jump = snap["jumpTimeSlider"].toDouble(0);
        if (std::isfinite(jump)) jumpTimeSlider_->setValue(jump);
    }
    if (snap.has("quantizeButton")) {
        setOn(quantizeButton_, snap["quantizeButton"].toBool());
        quantizeUsed();
    }
}
