/*
 * Moves a play head through a duration and builds the panel that controls it. advanceTime makes
 * one step per call: in time mode 0 by the time passed since the last step, in mode 1 by the
 * progress of the clock that the receiver reports, both times the rate, and then bounds the result
 * by the loop region. Much of the state lives in the item models themselves (rate, pause,
 * direction, loop mode and region), while currentTime_ is atomic because steps and user moves can
 * come from different threads. Views change on the main thread. Instances come from make(), which
 * builds the controls before it wires the receiver to them.
 */
#include "app/plugins/clocks/KXTransportControls.h"

#include <cmath>

#include "app/control/ground/ControlClock.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

namespace {
// A region no longer than this counts as empty: looping in it would divide by almost nothing.
constexpr double kRegionEpsilon = 1e-9;
constexpr double kShortestDuration = 0.001;
// The tags are tested as bits against the mask in setLoopModeMask, and the table's order is the
// menu's order.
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

// One observer serves the whole process, however many panels are made or image loads are asked
// for. It empties the shared images and then tells the panels to fetch them again.
void observeButtonRedraws() {
    static std::once_flag once;
    std::call_once(once, [] {
        static NotificationToken token;
        token = NotificationCenter::defaultCenter().addObserver(
            kRedrawButtonsNotification, nullptr,
            [](const Notification&) { KXTransportControls::buttonRedrawNotification(); });
    });
}

// Written as v > 0 so that zero, negative values and NaN all fail; infinity fails the first test.
bool acceptableDuration(double v, const char* what) {
    if (std::isfinite(v) && v > 0) return true;
    KXLog("err: refusing %s %g", what, v);
    return false;
}
}  // namespace

// The order matters. The receiver needs the clock picker that buildView makes, quantizeUsed reads
// the source that selectFirstClock chose, and selectLoopMode needs the items that setLoopModeMask
// puts in the menu. The sync switch starts on only if there is a clock plugin. The image observer
// holds the panel weakly and goes to the main thread, as it changes views.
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
    t->rateSlider_->setValueWithRangedValue(1.0, false);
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

// The images are cleared before the notification goes out, so the first panel that reloads finds
// none and loads the set, and the panels after it share that set.
void KXTransportControls::buttonRedrawNotification() {
    buttonImages().clear();
    NotificationCenter::defaultCenter().post(kReloadButtonImagesNotification);
}

void KXTransportControls::reloadTptButtonImagesNotification() {
    if (deleted()) return;
    if (!buttonImageTileDict(kPlayPause)) loadButtonImageResources();
    const std::pair<const Ref<ButtonUIObject>*, ButtonImage> table[] = {
        {&reverseButton_, kPlayDirection}, {&pauseButton_, kPlayPause},   {&jumpBackButton_, kBack},
        {&jumpFwdButton_, kFwd},           {&quantizeButton_, kQuantize}, {&syncButton_, kQuantizeReset}};
    for (const auto& [button, slot] : table) {
        const Ref<ButtonImageTileDict> dict = buttonImageTileDict(slot);
        if (*button) (*button)->useThisImageTileDict(dict, buttonimages::tileSizeOf(dict));
    }
}

void KXTransportControls::buildView() {
    // Four rows of controls, the duration's on top. Each control is an item model shown by an
    // item control; the actions that touch the panel run on the main thread.
    uiView_ = ui::View::initWithFrame(gfx::Rect(0, 0, 320, 98));
    uiView_->setAutoresizingMask(ui::kViewWidthSizable);
    const Ref<KXTransportControls> self = selfRef<KXTransportControls>();
    using Method = void (KXTransportControls::*)();
    // A null method leaves the model without an action: pause, reverse, rate and jump length are
    // simply read when a step or a jump needs them. Bound actions run on the main thread and do
    // nothing once the panel is deleted.
    auto bind = [&](const auto& model, Method method) {
        if (!method) return;
        model->setTriggerOnMain(true);
        bindModelAction(model, self, [method](KXTransportControls& t, auto&) {
            if (!t.deleted()) (t.*method)();
        });
    };
    auto slider = [&](gfx::Rect r, const char* name, double lo, double hi, Method method) {
        Ref<SliderUIObject> s = SliderUIObject::make();
        s->setMinRange(lo);
        s->setMaxRange(hi);
        s->setSliderName(name);
        bind(s, method);
        Ref<SliderUIObjectControl> view = SliderUIObjectControl::make(r);
        s->addView(view->viewLink());
        uiView_->addSubview(view);
        return s;
    };
    auto button = [&](gfx::Rect r, const char* title, bool toggle, Method method) {
        Ref<ButtonUIObject> b = ButtonUIObject::make();
        b->setButtonType(toggle ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
        b->setTitle(title);
        b->setTitle2(title);
        bind(b, method);
        Ref<KXButton> view = KXButton::initWithFrame(r);
        view->deleteLocalButtonUIObject();
        b->addView(view->viewLink());
        uiView_->addSubview(view);
        return b;
    };
    auto popUp = [&](gfx::Rect r) {
        Ref<PopUpButtonUIObject> p = PopUpButtonUIObject::make();
        Ref<KXPopUpButton> view = KXPopUpButton::initWithFrame(r);
        view->deleteLocalPopUpButtonUIObject();
        p->addView(view->viewLink());
        uiView_->addSubview(view);
        return p;
    };
    timeSlider_ = SliderUIObject::make();
    timeSlider_->setMinRange(0);
    timeSlider_->setMaxRange(displayMax_);
    timeSlider_->setSliderName(timeSliderName_.get());
    // Bound without setTriggerOnMain, unlike the other actions: timeUsed just stores an atomic, so
    // it needs no view and no particular thread.
    bindModelAction(timeSlider_, self, [](KXTransportControls& t, SliderUIObject&) {
        if (!t.deleted()) t.timeUsed();
    });
    timeSliderView_ = SliderUIObjectControl::make(gfx::Rect(4, 4, 312, 18));
    timeSlider_->addView(timeSliderView_->viewLink());
    timeSliderView_->setAutoresizingMask(ui::kViewWidthSizable);
    uiView_->addSubview(timeSliderView_);
    pauseButton_ = button({4, 26, 60, 20}, "Pause", true, nullptr);
    reverseButton_ = button({66, 26, 50, 20}, "Rev", true, nullptr);
    jumpBackButton_ = button({118, 26, 24, 20}, "<", false, &KXTransportControls::jumpBackUsed);
    jumpFwdButton_ = button({144, 26, 24, 20}, ">", false, &KXTransportControls::jumpFwdUsed);
    jumpTimeSlider_ = slider({170, 26, 60, 20}, "Jump", 0, 10, nullptr);
    quantizeButton_ = button({232, 26, 36, 20}, "Q", true, &KXTransportControls::quantizeUsed);
    syncButton_ = button({270, 26, 46, 20}, "Reset", false, &KXTransportControls::syncUsed);
    rateSlider_ = slider({4, 50, 92, 20}, "Rate", -8, 8, nullptr);
    scratchSlider_ = slider({98, 50, 68, 20}, "Scratch", -1, 1, &KXTransportControls::scratchUsed);
    scratchSlider_->setDelegate(self);
    loopModePUB_ = popUp({168, 50, 70, 20});
    clockPickerPUB_ = popUp({240, 50, 76, 20});
    unitsField_ = ui::TextField::labelWithString("S:");
    unitsField_->setFrame(gfx::Rect(4, 74, 20, 20));
    uiView_->addSubview(unitsField_);
    durationField_ = ui::TextField::initWithFrame(gfx::Rect(26, 74, 60, 20));
    durationField_->setEditable(true);
    WeakRef<KXTransportControls> weak = self;
    WeakRef<ui::TextField> weakField = durationField_;
    // The field belongs to the panel, so strong references to either one in its action would form
    // a cycle and keep both alive.
    durationField_->setAction(ui::Action([weak, weakField](Object*) {
        auto t = weak.lock();
        auto f = weakField.lock();
        if (t && f) t->measuresDurationUsed(f->stringValue());
    }));
    uiView_->addSubview(durationField_);
    setMaxRate(8);
    showDuration(durationInMeasures_);
}

// The exchange makes a second call return at once, and the flag, set first, turns away actions and
// callbacks that still arrive. The image observer goes before the models, so no reload is asked
// for while they are torn down.
void KXTransportControls::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    if (imagesToken_) NotificationCenter::defaultCenter().removeObserver(imagesToken_);
    for (const Ref<KXUIObject>& model : std::initializer_list<Ref<KXUIObject>>{
             loopModePUB_, scratchSlider_, pauseButton_, timeSlider_, jumpBackButton_, jumpFwdButton_, jumpTimeSlider_,
             quantizeButton_, syncButton_, clockPickerPUB_, reverseButton_, rateSlider_})
        if (model) model->prepareToBeDeleted();
    if (receiver_) receiver_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// Direction and pause have no field of their own: the toggle buttons hold them, so user, snapshots
// and code change one and the same state.
bool KXTransportControls::reverse() const { return on(reverseButton_); }

void KXTransportControls::setReverse(bool reverse) { setOn(reverseButton_, reverse); }

bool KXTransportControls::paused() const { return on(pauseButton_); }

bool KXTransportControls::on(const Ref<ButtonUIObject>& button) { return button && button->boolValue(); }

void KXTransportControls::setOn(const Ref<ButtonUIObject>& button, bool on) {
    if (button) button->setBoolValueAndOutput(on, false);
}

// ---- the step

double KXTransportControls::boundTime(double t, double min, double max, int64_t tag, bool& reverse) {
    if (tag < 0) tag = kOnce;
    const bool clamps = tag == kOnce || tag == kCutToBlack || tag == kHold;
    // A tag outside the known modes leaves the time unbounded. The three modes that stop at an end
    // share one clamp and never change the direction.
    if (!clamps && tag != kLoop && tag != kReversingLoop) return t;
    const double range = max - min;
    if (!std::isfinite(t)) return min;
    if (clamps) return t < min ? min : t > max ? max : t;
    // A region without length pins the play head to its start in both looping modes.
    if (!(range > kRegionEpsilon)) return min;
    if (t >= min && t <= max) return t;
    const bool below = t < min;
    // d is how far the time ran past an end, folds the whole regions in it and r the rest. In a
    // region 0 to 4, time 9 gives d = 5, folds = 1 and r = 1, so a plain loop goes on at 1; time
    // -1 gives r = 1 and goes on at 3.
    const double d = below ? min - t : t - max;
    const double folds = std::floor(d / range);
    const double r = d - folds * range;
    if (tag == kLoop) return below ? max - r : min + r;
    // A triangle wave: an even number of whole folds leaves the play head coming back from the
    // end it passed, an odd number coming back from the other one, in its old direction.
    const bool even = std::fmod(folds, 2.0) == 0.0;
    // In a region 0 to 4, time 5 has no whole fold: it comes back from the top to 3 with the
    // direction flipped. Time 9 has one: it has turned at both ends and is at 1, moving as before.
    // Below the region it mirrors, so -1 becomes 1, flipped, and -5 becomes 3.
    if (even) reverse = !reverse;
    if (below) return even ? min + r : max - r;
    return even ? max - r : min + r;
}

// One step of the play head on the caller's thread. The position is read once, moved, bounded and
// written back only if nobody changed it meanwhile; after that the slider and the delegate are
// told. Other time modes than 0 and 1 take no step here.
void KXTransportControls::advanceTime() {
    if (deleted()) return;
    const int64_t mode = timeMode();
    if (mode != 0 && mode != 1) return;
    bool reverse = this->reverse();
    const bool wasReverse = reverse;
    double rate = rateSlider_->rangedValue();
    if (reverse) rate = -rate;
    const bool paused = on(pauseButton_);
    const double now = controlclock::now();
    double t = currentTime();
    const double read = t;
    if (paused) {
        // Keeps the time base current during a pause, so that in mode 0 the play head goes on from
        // where it stood instead of leaping over the pause.
        lastAdvance_ = now;
    } else if (mode == 1) {
        // -1 means that no clock time has come in yet. The step follows the clock's own progress:
        // from 3.0 to 3.25 at rate 2 the play head moves 0.5.
        const double next = nextClockTime_.load();
        if (next != -1.0) t += rate * (next - lastClockTime_.load());
        lastClockTime_ = next;
    } else {
        t += rate * (now - lastAdvance_.exchange(now));
    }
    t = boundTime(t, loopMin(), loopMax(), loopModeTag(), reverse);
    // A jump made on another thread since the read stands: this advance is dropped.
    if (double expected = read; !currentTime_.compare_exchange_strong(expected, t)) return;
    // The button flips only after the new time was stored, so a dropped step leaves the direction
    // alone too.
    if (reverse != wasReverse) setReverse(reverse);
    const bool measures = mode == 1 && receiver_ && receiver_->timeMode() == TimeCodeClockReceiver::kClock;
    // The time is scaled from its own length to the slider's range; where the two are equal, shown
    // is t. The floor keeps the divisor away from zero.
    const double length = std::max(kShortestDuration, measures ? durationInMeasures() : durationInSeconds());
    const double shown = t / length * duration();
    // The controls are views: they change on the main thread.
    WeakRef<KXTransportControls> weak = selfRef<KXTransportControls>();
    dispatch::asyncMainOrNow([weak, shown] {
        auto self = weak.lock();
        if (!self || self->deleted()) return;
        // Set without output: otherwise timeUsed would write this older value back into
        // currentTime_ over a later step.
        self->timeSlider_->setValueWithRangedValue(shown, false);
    });
    if (auto d = delegate()) d->transCtrlTimeChanged();
}

// ---- settings

void KXTransportControls::setLoopModeMask(int64_t mask) {
    loopModeMask_ = mask;
    // Items that stay keep their receivers.
    Ref<KXMenuRep> menu = KXMenuRep::make();
    for (const auto& [tag, title] : kLoopModes) {
        if (!(mask & tag)) continue;
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(std::string(title));
        item->setTag(tag);
        menu->addItem(item);
    }
    loopModePUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

int64_t KXTransportControls::loopModeTag() const {
    // With nothing selected the panel loops.
    if (!loopModePUB_ || loopModePUB_->selectedItemIndex() < 0) return kLoop;
    return loopModePUB_->selectedItemTag();
}

void KXTransportControls::selectLoopMode(int64_t tag) { loopModePUB_->selectItemWithTag(int32_t(tag), false); }

void KXTransportControls::setMaxRate(double rate) {
    if (!std::isfinite(rate)) return;
    maxRate_ = std::fabs(rate);
    // Read before the range changes and put back clamped: a rate of 3 becomes 2 when the maximum
    // drops to 2. The old marks are deleted first or they would pile up; a maximum of 4 gives
    // marks at 0, 1, 2 and 4 and their negatives.
    const double value = rateSlider_->rangedValue();
    rateSlider_->deleteAllMarks();
    rateSlider_->setMinRange(-maxRate_);
    rateSlider_->setMaxRange(maxRate_);
    std::vector<double> marks = {0};
    for (double m : {1.0, 2.0, 4.0, 8.0})
        if (m <= maxRate_) marks.insert(marks.end(), {-m, m});
    rateSlider_->createMarksWithRangedValues(marks);
    rateSlider_->setValueWithRangedValue(std::clamp(value, -maxRate_, maxRate_), false);
}

void KXTransportControls::setSyncTitle(const std::string& title) {
    syncButton_->setTitle(title);
    syncButton_->setTitle2(title);
}

void KXTransportControls::setDisplayMaximum(double max) {
    // The play head and a loop region keep their times (cut to the new range); a region over
    // the whole range stays so.
    const double value = timeSlider_->rangedValue();
    const bool whole = timeSlider_->minEnv() <= 0 && timeSlider_->maxEnv() >= 1;
    // Read in units of the old range, before setMaxRange changes what the envelope's fractions
    // stand for. A region 2 to 6 of 10 becomes 2 to 4 when the maximum drops to 4; a whole-range
    // region needs no new values, as its ends stay at 0 and 1.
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

// The value is kept in either mode, but the slider range and the field follow only in mode 0.
// After a later switch of mode applySourceSettings shows what was stored.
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

// Comes from the slider, not from currentTime_, so it follows a step only once the main-thread
// update has run.
double KXTransportControls::normalizedTime() const { return duration() > 0 ? timeSlider_->value() : 0.0; }

// The region is kept nowhere but in the time slider's envelope, where loopMin and loopMax read it
// back. min equal to max is accepted and holds a looping play head at min.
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

// Held weakly, so the owner must keep the delegate alive. A null leaves the present one in place.
void KXTransportControls::setDelegate(const Ref<TransportControlsDelegate>& delegate) {
    if (deleted() || !delegate) return;
    delegate_ = delegate;
}

Ref<TransportControlsDelegate> KXTransportControls::delegate() const { return deleted() ? nullptr : delegate_.lock(); }

void KXTransportControls::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    loopModePUB_->setUIItemDescription(description + " -> Loop Mode");
    clockPickerPUB_->setUIItemDescription(description + " -> Clock Picker");
    for (const Ref<KXUIObject>& model : std::initializer_list<Ref<KXUIObject>>{
             scratchSlider_, pauseButton_, timeSlider_, jumpBackButton_, jumpFwdButton_, jumpTimeSlider_,
             quantizeButton_, syncButton_, reverseButton_, rateSlider_})
        model->setUIItemDescription(description);
    if (receiver_) receiver_->setUIItemDescription(description);
}

// ---- time mode

void KXTransportControls::applySourceSettings(int64_t mode, bool touchSwitch) {
    // Sets range, field, unit label and sync title together for one of three cases: a clock counts
    // in measures, timecode in seconds, and everything else, including mode 1 without a source,
    // runs in seconds with a "Reset" button. touchSwitch is false when the sync switch itself
    // started the change, so it is not set again.
    const int64_t source = receiver_ ? receiver_->timeMode() : TimeCodeClockReceiver::kNone;
    if (touchSwitch) setOn(quantizeButton_, mode == 1);
    std::string name;
    if (mode == 1 && source == TimeCodeClockReceiver::kClock) {
        setDisplayMaximum(durationInMeasures());
        showDuration(durationInMeasures());
        unitsField_->setStringValue("M:");
        name = "Measures";
        smpteMode_ = false;
        setSyncTitle("Sync");
    } else if (mode == 1 && source == TimeCodeClockReceiver::kTimecode) {
        smpteMode_ = true;
        setDisplayMaximum(durationInSeconds());
        showDuration(durationInSeconds());
        unitsField_->setStringValue("S:");
        name = "Seconds";
        setSyncTitle("Sync");
    } else {
        smpteMode_ = false;
        setDisplayMaximum(durationInSeconds());
        showDuration(durationInSeconds());
        unitsField_->setStringValue("S:");
        name = "Seconds";
        setSyncTitle("Reset");
        // Steps in clock mode do not move this time base, so without the new stamp the first
        // free-running step would add all the time spent there.
        lastAdvance_ = controlclock::now();
    }
    timeSliderName_.set(name);
    timeSlider_->setSliderName(name);
}

void KXTransportControls::setTimeMode(int64_t mode) {
    if (deleted()) return;
    // Stored before the settings are applied, because showDuration reads it. A mode other than 0
    // or 1 is stored too, but the controls stay as they are and advanceTime stops moving the play
    // head.
    timeMode_ = mode;
    if (mode == 0 || mode == 1) applySourceSettings(mode, true);
}

void KXTransportControls::quantizeUsed() {
    if (deleted()) return;
    const bool sync = on(quantizeButton_);
    const bool hasSource = receiver_ && receiver_->timeMode() != TimeCodeClockReceiver::kNone;
    // Clock mode needs both the switch and a receiver with a source. With the switch on and no
    // source the panel runs in seconds, and the button stays on.
    timeMode_ = sync && hasSource ? 1 : 0;
    applySourceSettings(timeMode(), false);
}

// ---- actions

void KXTransportControls::timeUsed() {
    if (deleted()) return;
    // This store also makes a step in progress on another thread fail its compare-exchange, so the
    // user's move wins.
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
    // Places the play head where the clock would be if the duration had been repeating since 0: at
    // clock time 10.5 with a duration of 4, q is 2.625 and the play head goes to 0.625 * 4 = 2.5.
    // A clock that has not reported yet (-1) counts as 0.
    const double next = std::max(0.0, nextClockTime_.load());
    const float q = float(next / max);
    setCurrentTime(max * (q - std::floor(q)));
}

// Wraps round the start: with a duration of 8, a jump of 3 from 1 gives -2 and lands on 6. The
// slider is set with output, and its action, timeUsed, carries the move into currentTime_.
void KXTransportControls::jumpBackUsed() {
    if (deleted()) return;
    double v = timeSlider_->rangedValue() - jumpTimeSlider_->rangedValue();
    if (v < 0) v += duration();
    timeSlider_->setValueWithRangedValue(v, true, true);
}

void KXTransportControls::jumpFwdUsed() {
    if (deleted()) return;
    double v = timeSlider_->rangedValue() + jumpTimeSlider_->rangedValue();
    // Landing exactly on the end stays there; beyond it the play head wraps, so 7 plus 3 in a
    // duration of 8 becomes 2.
    if (v > duration()) v -= duration();
    timeSlider_->setValueWithRangedValue(v, true, true);
}

bool KXTransportControls::measuresDurationUsed(const std::string& text) {
    if (deleted()) return false;
    std::optional<double> value;
    if (smpteMode_ && timeMode() == 0) {
        value = strings::timeInSecondsForSMPTEString(text, SMPTEFPS());
    } else if (std::unique_ptr<ReceiverExpression> expr = ReceiverExpression::parse(text)) {
        value = expr->evaluate(0, 0, 1);
    }
    // The test is made on the float the value becomes, so a positive number too small for a float
    // is refused as zero. A refused text is replaced in the field by the current duration.
    if (!value || !std::isfinite(*value) || float(*value) <= 0) {
        KXLog("\t\terr: %s, cant parse string %s, bailing", "-[KXTransportControls measuresDurationUsed:]",
              text.c_str());
        showDuration(timeMode() == 1 ? durationInMeasures() : durationInSeconds());
        return false;
    }
    const double v = float(*value);
    // One typed number sets both durations: 8 means 8 measures and 8 seconds. Each setter changes
    // the display only in its own time mode.
    setDurationInMeasures(v);
    setDurationInSeconds(v);
    return true;
}

void KXTransportControls::scratchReceiverEnableDidChange(bool enabled) {
    if (deleted() || enabled == scratching()) return;
    scratching_ = enabled;
    if (enabled) {
        // The old pause state is kept so that letting go of the scratch does not start a panel
        // that was paused before. Pausing keeps advanceTime from moving the play head against the
        // hand.
        pausedOnScratch_ = on(pauseButton_);
        scratchValInitialTime_ = timeSlider_->rangedValue();
        scratchValInitialScratch_ = scratchSlider_->rangedValue();
        setOn(pauseButton_, true);
    } else {
        setOn(pauseButton_, pausedOnScratch_);
    }
}

void KXTransportControls::scratchUsed() {
    if (deleted() || !scratching()) return;
    // The scratch is relative to where it began: a start at time 5 with the scratch slider at 0.2,
    // now at 0.7, gives 5.5. Output is on so that currentTime_ follows.
    timeSlider_->setValueWithRangedValue(
        scratchValInitialTime_ + (scratchSlider_->rangedValue() - scratchValInitialScratch_), true, true);
}

void KXTransportControls::sliderReceiverEnableDidChange(SliderUIObject* slider) {
    if (deleted() || slider != scratchSlider_.get()) return;
    // The model tells on the thread that switched the receiver; the play head's state changes on
    // the main one.
    WeakRef<KXTransportControls> weak = selfRef<KXTransportControls>();
    dispatch::asyncMainOrNow([weak] {
        // The state is read when the block runs, not when it was queued, so quick switching on and
        // off ends in the latest state.
        if (auto self = weak.lock(); self && !self->deleted())
            self->scratchReceiverEnableDidChange(self->scratchSlider_->usingAReceiver());
    });
}

// ---- the receiver

void KXTransportControls::timeCodeClockReceiverChanged(TimeCodeClockReceiver*) {
    if (deleted() || timeMode() != 1) return;
    // Applies the new source's units and range first, because syncUsed wraps the clock time by the
    // display range set here.
    setTimeMode(1);
    syncUsed();
}

void KXTransportControls::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver*, double fps) {
    if (deleted() || timeMode() != 1) return;
    setSMPTEFPS(fps);
}

void KXTransportControls::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) {
    if (deleted() || timeMode() != 1 || receiver != receiver_.get() || !std::isfinite(time)) return;
    // Only noted here; the next advanceTime turns it into movement. The first time ever received
    // also places the play head directly, as otherwise the step would be counted from -1: a clock
    // standing at 40 would move it by 41.
    nextClockTime_ = time;
    if (lastClockTime_.load() == -1.0) {
        currentTime_ = time;
        lastClockTime_ = time;
    }
}

// ---- snapshots

Value KXTransportControls::createLocalPresetSnapshot() {
    Value snap = Value::dictionary({});
    // Durations are saved at single precision, the same that measuresDurationUsed gives to typed
    // ones.
    snap.set("durationInSeconds", Value(double(float(durationInSeconds()))));
    snap.set("durationInMeasures", Value(double(float(durationInMeasures()))));
    return snap;
}

void KXTransportControls::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // An entry that is no number becomes NaN, which the setter refuses and logs, so the present
    // duration stays.
    if (snap.has("durationInSeconds")) setDurationInSeconds(snap["durationInSeconds"].toDouble(NAN));
    if (snap.has("durationInMeasures")) setDurationInMeasures(snap["durationInMeasures"].toDouble(NAN));
    quantizeUsed();
}

std::vector<std::pair<const char*, Ref<KXUIObject>>> KXTransportControls::controls() const {
    // The names are the keys of saved snapshots, written by createSnapshot and looked up by
    // loadControl: a renamed one would no longer find its saved value.
    return {
        {"loopModePUB", loopModePUB_},       {"scratchSlider", scratchSlider_}, {"pauseButton", pauseButton_},
        {"timeSlider", timeSlider_},         {"rateSlider", rateSlider_},       {"reverseButton", reverseButton_},
        {"jumpBackButton", jumpBackButton_}, {"jumpFwdButton", jumpFwdButton_}, {"jumpTimeSlider", jumpTimeSlider_},
        {"quantizeButton", quantizeButton_}, {"syncButton", syncButton_},       {"clockPickerPUB", clockPickerPUB_}};
}

Value KXTransportControls::createSnapshot() {
    if (deleted()) return Value();
    Value snap = createLocalPresetSnapshot();
    for (const auto& [key, model] : controls())
        if (Value item = model->createSnapshot(); item.isDictionary()) snap.set(key, item);
    // The clock is saved by its title as well, so that loadSnapshot can look for it by name in the
    // menu of the day.
    snap.set("desiredClockReceiverName", Value(clockPickerPUB_->titleOfSelectedItem()));
    return snap;
}

// A control's snapshot, or the bare value of an older save (a slider's ranged value, a
// button's state, a loop mode's tag).
void KXTransportControls::loadControl(const Value& snap, const std::string& key) {
    if (!snap.has(key)) return;
    Ref<KXUIObject> model;
    for (const auto& [name, m] : controls())
        if (key == name) model = m;
    if (!model) return;
    const Value& item = snap[key];
    if (item.isDictionary()) {
        model->loadSnapshotAndOutput(item, false);
    } else if (auto* slider = dynamic_cast<SliderUIObject*>(model.get())) {
        const double v = item.toDouble(NAN);
        if (std::isfinite(v))
            slider->setValueWithRangedValue(std::clamp(v, slider->minRange(), slider->maxRange()), false);
    } else if (auto* button = dynamic_cast<ButtonUIObject*>(model.get())) {
        button->setBoolValueAndOutput(item.toBool(), false);
    } else if (model == loopModePUB_) {
        selectLoopMode(item.toInt(kLoop));
    }
}

void KXTransportControls::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // Durations come first, as they set the ranges in which slider values are read.
    loadLocalPresetSnapshot(snap);
    for (const char* key : {"loopModePUB", "rateSlider", "scratchSlider", "reverseButton", "pauseButton"})
        loadControl(snap, key);
    if (snap.has("desiredClockReceiverName") && receiver_) {
        const std::string name = snap["desiredClockReceiverName"].toString();
        // The name is handed over even if the menu does not list it now. If it does, the item is
        // selected without output, so the receiver has to be told by hand.
        receiver_->setDesiredName(name);
        if (clockPickerPUB_->indexOfItemWithTitle(name) >= 0) {
            clockPickerPUB_->selectItemWithTitle(name, false);
            receiver_->popUpButtonUsed();
        }
    }
    for (const char* key : {"jumpBackButton", "jumpFwdButton", "jumpTimeSlider", "syncButton", "clockPickerPUB"})
        loadControl(snap, key);
    // Loaded after the clock was chosen, because quantizeUsed turns clock mode on only if the
    // receiver has a source by then.
    if (snap.has("quantizeButton")) {
        loadControl(snap, "quantizeButton");
        quantizeUsed();
    }
    // The play head last: the picker's rebinding syncs it to the clock and the sync switch sets
    // the display range its value is read in.
    if (snap.has("timeSlider")) {
        loadControl(snap, "timeSlider");
        // loadControl sets the slider without output, so timeUsed does not run and the time is
        // copied here.
        currentTime_ = timeSlider_->rangedValue();
    }
}
