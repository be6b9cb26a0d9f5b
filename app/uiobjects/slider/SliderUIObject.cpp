/*
 * Carries a slider's value from input to output. Value setters end in setDoubleValueAndOutput,
 * which leaves the new value to the tick's smoothing or clamps it to the envelope and sends it on.
 * Envelope changes run the last input through that same setter, so the value follows the new
 * bounds. Range and curve only change how the normalised value is shown and read. Class settings
 * and badge images are loaded once, before the first slider is made.
 */
#include "app/uiobjects/slider/SliderUIObject.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/Dispatch.h"

std::atomic<double> gSliderSmoothing{0};
std::atomic<double> gSliderSoftTakeoverTolerance{0.05};
std::atomic<double> gSliderSoftTakeoverDSTolerance{0.05};
std::atomic<bool> gSliderMarksLocked{true};

namespace {
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

namespace {
// Allocated once and never freed, as is the clock slot, so both can still be used while other
// statics are destroyed at exit.
std::mutex& clockLock() {
    static auto* m = new std::mutex;
    return *m;
}
SliderUIObject::Clock& clockSlot() {
    static auto* c = new SliderUIObject::Clock;
    return *c;
}
}  // namespace

double sliderSmoothNow() {
    SliderUIObject::Clock clock;
    {
        std::lock_guard lk(clockLock());
        clock = clockSlot();
    }
    // The copied clock runs with the lock released, so a clock function that installs another one
    // does not deadlock.
    if (clock) return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SliderUIObject::setSmoothingClock(Clock clock) {
    std::lock_guard lk(clockLock());
    clockSlot() = std::move(clock);
}

const Ref<MutNRLockArray<SliderRenderTarget>>& SliderRenderTarget::renderQueue() {
    static const auto* queue = weakregistry::make<SliderRenderTarget>();
    return *queue;
}

std::string SliderUIObject::formatTwoDecimals(double v) {
    // "%0.2f" without the cost of printf: it runs on every change of the value.
    char buf[400];
    // The longest finite double needs 309 digits before the point; with sign, point and two
    // decimals that is 313 characters, which fits the buffer. 0.5 gives "0.50".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0.00");
}

// ---- class state and lifecycle

void SliderUIObject::classInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Comes first because it publishes the colour theme, before the badge images are loaded.
        loadClassSettings(UserDefaults::standard());
        // Every published theme retints the badges.
        static NotificationToken token;
        token = NotificationCenter::defaultCenter().addObserver(
            kKXRedrawSlidersNotification, nullptr,
            [](const Notification&) { SliderBadges::loadBadgeImageResources(); });
        SliderBadges::loadBadgeImageResources();
    });
}

void SliderUIObject::loadClassSettings(const UserDefaults& defaults) {
    // A missing, non-numeric or non-finite setting takes the fallback, so no NaN gets into the
    // tolerances or the smoothing time.
    auto readD = [&](const char* key, std::atomic<double>& field, double fallback) {
        Value v = defaults.objectForKey(key);
        field.store(v.isNumber() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback);
    };
    // Modes run from 0 to 3; a stored 7 reads as 0.
    auto readI = [&](const char* key, std::atomic<int32_t>& field) {
        Value v = defaults.objectForKey(key);
        int64_t mode = v.isNumber() ? v.toInt() : 0;
        field.store(mode >= 0 && mode <= 3 ? static_cast<int32_t>(mode) : 0);
    };
    readD("sliderSmoothing", gSliderSmoothing, 0);
    readI("sliderSoftTakeoverMode", gSliderSoftTakeoverMode);
    readD("sliderSoftTakeoverTolerance", gSliderSoftTakeoverTolerance, 0.05);
    readD("sliderSoftTakeoverSpeed", gSliderSoftTakeoverSpeed, 0.05);
    readI("sliderSoftTakeoverDSMode", gSliderSoftTakeoverDSMode);
    readD("sliderSoftTakeoverDSTolerance", gSliderSoftTakeoverDSTolerance, 0.05);
    readD("sliderSoftTakeoverDSSpeed", gSliderSoftTakeoverDSSpeed, 0.05);
    slidercolors::publish(slidercolors::loadedColorDict(defaults));
}

Ref<SliderUIObject> SliderUIObject::make() {
    classInit();
    return makeItem<SliderUIObject>();
}

void SliderUIObject::generalInit() {
    KXUIObject::generalInit();
    sliderNameText_ = UIObjectText::initWithString(sliderName_);
    sliderNameGLText_ = UIObjectText::initWithString(sliderName_);
    // Value texts are made when drawn, not on every value change.
    auto valueString = [weak = weakSelf<SliderUIObject>()]() -> std::optional<std::string> {
        if (auto self = weak.lock()) return self->displayValueString().value_or("");
        return std::nullopt;
    };
    valueText_ = UIObjectText::initWithSource(valueString);
    valueGLText_ = UIObjectText::initWithSource(valueString);
    envText_ = UIObjectText::initWithString("");
    updateEnvText();
    applyTextColors();
    WeakRef<SliderUIObject> weak = std::static_pointer_cast<SliderUIObject>(shared_from_this());
    redrawToken_ = NotificationCenter::defaultCenter().addObserver(kKXRedrawSlidersNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto self = weak.lock())
                                                                           self->redrawNotification();
                                                                   });
    // Joined last, so that code walking the registry finds the slider with its texts and observer
    // in place.
    sliderArray()->lockAddObject(std::static_pointer_cast<SliderUIObject>(shared_from_this()));
}

void SliderUIObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Nothing walks the sliders once the application quits.
    if (!basics::FinalTeardown::underway()) weakregistry::leave(sliderArray(), static_cast<SliderModelProtocol*>(this));
    // The slider leaves the registry and the tick list before its marks are torn down, so that
    // later walks and ticks no longer find it half dismantled.
    leaveTickArray(this);
    if (inspected()) uninspectThisObject(this);
    takeAllAndTearDown(markArray_);
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    KXUIObject::prepareToBeDeleted();
}

std::string SliderUIObject::description() const { return "<SliderUIObject " + sliderName() + ">"; }

Ref<KXSliderDelegateProtocol> SliderUIObject::sliderDelegate() const {
    return std::dynamic_pointer_cast<KXSliderDelegateProtocol>(delegate());
}

void SliderUIObject::tellDelegateProperty(int property) {
    if (auto d = sliderDelegate()) d->sliderPropertyDidChange(this, property);
}

void SliderUIObject::refreshInspector() const {
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

void SliderUIObject::refreshInspectorTables() const {
    if (inspected()) inspectorInstance().setTablesNeedRefresh();
}

// ---- the curve

double SliderUIObject::valToRanged(int64_t mode, double n, double lo, double hi) {
    // Any mode other than 0 and 1 answers 0. In mode 1 a range from 0 to 99 turns n = 0.5 into
    // 100^0.5 - 1 = 9. A range starting below 0 has two mirrored curves that meet at n = 0.5,
    // where r is 0: for -99 to 99, n = 0.25 gives -9 and n = 0.75 gives 9.
    double r = 0;
    if (mode == 0) {
        r = lo + (hi - lo) * n;
    } else if (mode == 1) {
        if (lo >= 0)
            r = std::pow(hi - lo + 1, n) - 1 + lo;
        else if (n < 0.5)
            r = 1 - std::pow(1 - lo, (0.5 - n) * 2);
        else
            r = std::pow(hi + 1, (n - 0.5) * 2) - 1;
    }
    return finiteOr(r, 0);
}

// The inverse of valToRanged: in mode 1 with the range 0 to 99, r = 9 gives log(10) / log(100) =
// 0.5. Only the linear branch clamps its result to 0..1; the logarithmic one can pass 1, as r =
// 999 gives 1.5 there, and the value setter then limits it to the envelope.
double SliderUIObject::rangedToVal(int64_t mode, double r, double lo, double hi) {
    double n = 0;
    if (mode == 0) {
        // A zero range answers 0.
        if (hi != lo) n = std::max(std::min((r - lo) / (hi - lo), 1.0), 0.0);
    } else if (mode == 1) {
        // The logarithms' arguments are kept at or above 1: a value below the range reads as
        // its end, and a range whose logarithm base is 1 answers 0.
        if (lo >= 0) {
            double base = std::log(hi - lo + 1);
            if (base != 0) n = std::log(std::max(r - lo + 1, 1.0)) / base;
        } else if (r < 0) {
            double base = std::log(1 - lo);
            if (base != 0) n = 0.5 - 0.5 * std::log(1 - r) / base;
        } else {
            double base = std::log(hi + 1);
            if (base != 0) n = 0.5 + 0.5 * std::log(r + 1) / base;
        }
    }
    return finiteOr(n, 0);
}

double SliderUIObject::convertValToRanged(double n) const {
    return valToRanged(sliderMode(), n, minRange(), maxRange());
}
double SliderUIObject::convertRangedToVal(double r) const {
    return rangedToVal(sliderMode(), r, minRange(), maxRange());
}

// ---- the value setter

void SliderUIObject::setValueWithRangedValue(double r, bool output, bool skipSmoothing) {
    if (!std::isfinite(r)) return;
    double v = convertRangedToVal(r);
    if (skipSmoothing) {
        // Cancels a move under way, so that the tick does not pull the value back to the older
        // destination. The lock is released before the set, which runs the slider's action.
        std::lock_guard lk(smoothLock_);
        smoothFlag_ = false;
        smoothDestVal_ = v;
    }
    setDoubleValueAndOutput(v, output, skipSmoothing);
}

namespace {
// The slider whose set runs its action on this thread, and the value that set gave.
struct OutputInFlight {
    const SliderUIObject* slider = nullptr;
    double value = 0;
};
thread_local OutputInFlight tOutput;

// Runs the slider's action with the value it is for kept for outputValue().
void bangWith(SliderUIObject& slider, double value) {
    // The outer entry is put back afterwards because actions nest: when slider A's action sets
    // slider B, outputValue() of A must answer A's value again once B's action returns.
    const OutputInFlight outer = std::exchange(tOutput, OutputInFlight{&slider, value});
    slider.bang();
    tOutput = outer;
}
}  // namespace

double SliderUIObject::outputValue() const { return tOutput.slider == this ? tOutput.value : value(); }

void SliderUIObject::setDoubleValueAndOutput(double v, bool output, bool skipSmoothing) {
    if (deleted() || !std::isfinite(v) || (!output && quietSetWaitsForAction())) return;
    if (!skipSmoothing) {
        bool smoothing = false;
        {
            std::lock_guard lk(smoothLock_);
            // With a duration of 0, or when the value is already there, there is nothing to smooth
            // and the set goes straight through below.
            if (smoothDuration_ > 0 && v != value()) {
                smoothFlag_ = true;
                // The stopwatch restarts only when the previous move had arrived. A new
                // destination in the middle of a move keeps the running time and just replaces
                // smoothDestVal_.
                if (!smoothStart_ || value() == smoothDestVal_) {
                    smoothStart_ = sliderSmoothNow();
                    smoothLastTimeChecked_ = 0;
                }
                smoothing = true;
            } else {
                smoothFlag_ = false;
            }
            smoothDestVal_ = v;
        }
        if (smoothing) {
            // The control tick's pass takes the value there.
            tickWorkStarted(std::dynamic_pointer_cast<SliderUIObject>(weak_from_this().lock()));
            return;
        }
        // Called after the lock is released, and with skipSmoothing true, so it recurses only
        // once.
        setDoubleValueAndOutput(v, output, true);
        return;
    }
    // Kept unclamped so that a later envelope change can recover it: an input of 0.9 under a
    // maxEnv of 0.6 gives 0.6, and raising maxEnv to 1 brings back 0.9.
    lastInputValue_.store(v);
    double lo = minEnv(), hi = maxEnv();
    // Should the bounds be crossed, the minimum wins, since it is applied last.
    double clamped = std::max(std::min(v, hi), lo);
    double old = value_.exchange(clamped);
    if (clamped != old) {
        updateValueTexts();
        refreshInspector();
        allViewsSpritesNeedUpdate();
    }
    // Setting the same value again still runs the action, but reaches no senders, receivers or
    // marks.
    if (clamped == lastOutputValue_.load()) {
        if (output) bangWith(*this, clamped);
        return;
    }
    // Stored before the action, so that a set of the same value from inside the action takes the
    // short way above and is not sent twice. The calls after the action use the local clamped
    // value, whatever the action has set meanwhile.
    lastOutputValue_.store(clamped);
    if (output) bangWith(*this, clamped);
    pushValueToSenders(clamped);
    echoValueToReceivers(clamped, 0);
    echoSliderMarks();
}

void SliderUIObject::updateValueTexts() {
    valueText_->invalidate();
    valueGLText_->invalidate();
}

void SliderUIObject::updateEnvText() {
    // These are display-range numbers, so a range change must rebuild the text too: an envelope of
    // 0.25 to 0.75 on a linear range of 0 to 200 reads "50.00 / 150.00".
    envText_->setString(formatTwoDecimals(rangedMinEnv()) + " / " + formatTwoDecimals(rangedMaxEnv()));
}

// ---- envelope

void SliderUIObject::afterEnvelopeChange(bool output, bool skipSmoothing) {
    updateEnvText();
    allViewsSpritesNeedUpdate();
    if (skipSmoothing) {
        std::lock_guard lk(smoothLock_);
        smoothFlag_ = false;
        smoothDestVal_ = lastInputValue();
    }
    // The value is always clamped again; envCausesValOutput() decides only whether the action runs
    // for it.
    setDoubleValueAndOutput(lastInputValue(), output && envCausesValOutput(), skipSmoothing);
}

// The argument which is 1 for the minimum and 2 for the maximum, and serves both as the receivers'
// target and as the delegate's property number. The value is fitted to the new bound before either
// hears of it. The delegate is told even when the bound did not change.
void SliderUIObject::storeEnvelopeBound(std::atomic<double>& bound, double next, int32_t which, bool output,
                                        bool skipSmoothing) {
    double old = bound.exchange(next);
    afterEnvelopeChange(output, skipSmoothing);
    echoValueToReceivers(next, which);
    if (old != next) {
        refreshInspector();
        allViewsSpritesNeedUpdate();
    }
    tellDelegateProperty(which);
}

void SliderUIObject::setMinEnvAndOutput(double v, bool output, bool skipSmoothing) {
    if (!std::isfinite(v)) return;
    double hi = maxEnv();
    // The minimum stays at least 0.0001 below the maximum, except where the floor of 0 stops it:
    // with maxEnv 0.5, a request for 0.7 stores 0.4999.
    storeEnvelopeBound(minEnv_, std::max(hi - v < 0.0001 ? hi - 0.0001 : v, 0.0), 1, output, skipSmoothing);
}

void SliderUIObject::setMaxEnvAndOutput(double v, bool output, bool skipSmoothing) {
    if (!std::isfinite(v)) return;
    double lo = minEnv();
    // The mirror case: with minEnv 0.5, a request for 0.2 stores 0.5001, and 1 is the ceiling.
    storeEnvelopeBound(maxEnv_, std::min(v - lo < 0.0001 ? lo + 0.0001 : v, 1.0), 2, output, skipSmoothing);
}

void SliderUIObject::setMinEnvMaxEnv(double lo, double hi, bool output, bool skipSmoothing) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    double oldLo = minEnv(), oldHi = maxEnv();
    // Both bounds are stored before the value is clamped once. Going from 0..0.2 to 0.6..0.8 one
    // bound at a time would stop the minimum at 0.1999, just under the old maximum. No smallest
    // distance between the bounds is kept here.
    minEnv_.store(std::clamp(lo, 0.0, 1.0));
    maxEnv_.store(std::clamp(hi, 0.0, 1.0));
    afterEnvelopeChange(output, skipSmoothing);
    if (lo != oldLo) echoValueToReceivers(minEnv(), 1);
    if (hi != oldHi) echoValueToReceivers(maxEnv(), 2);
    if (lo != oldLo || hi != oldHi) {
        refreshInspector();
        allViewsSpritesNeedUpdate();
    }
    if (lo != oldLo) tellDelegateProperty(1);
    if (hi != oldHi) tellDelegateProperty(2);
}

// ---- range, curve and plain fields

void SliderUIObject::setRangeBound(std::atomic<double>& bound, double v) {
    // The normalised value stays as it is and nothing is output; only its reading changes. A value
    // of 0.5 on a linear range of 0 to 1 reads 5 once the maximum is 10.
    if (!std::isfinite(v) || bound.exchange(v) == v) return;
    updateEnvText();
    updateValueTexts();
    allViewsSpritesNeedUpdate();
    refreshInspector();
}

void SliderUIObject::setMinRange(double v) { setRangeBound(minRange_, v); }
void SliderUIObject::setMaxRange(double v) { setRangeBound(maxRange_, v); }

void SliderUIObject::setSliderMode(int64_t mode) {
    // Any number is accepted as a mode, but with one other than 0 or 1 both conversions answer 0.
    if (deleted() || sliderMode_.exchange(mode) == mode) return;
    refreshInspector();
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::setFillValue(double v) {
    if (!std::isfinite(v)) return;
    fillValue_.store(v);
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::setLockUIFlag(bool flag) {
    if (lockUIFlag_.exchange(flag) == flag) return;
    allViewsSpritesNeedUpdate();
    refreshInspector();
}

// ---- default state

bool SliderUIObject::defaultState() const {
    std::lock_guard lk(smoothLock_);
    // Range, curve and fill value are not tested here, so changing them alone does not fail these
    // checks.
    return KXUIObject::defaultState() && minEnv() == 0 && maxEnv() == 1 && value() == defaultValue() &&
           markArray_->count() == 0 && !smoothUseGlobalDuration_ && smoothDuration_ == 0;
}

void SliderUIObject::resetToDefaultAndOutput(bool output) {
    KXUIObject::resetToDefaultAndOutput(output);
    // Smoothing is turned off before the value is set below, so that the default is reached at
    // once and not over several ticks.
    setSmoothUseGlobalDuration(false);
    setSmoothDuration(0);
    deleteAllMarks();
    // Stored directly, without the envelope setters, so the old input is not output on the way.
    // Opening the envelope first also keeps the default from being clamped: with a minEnv of 0.8
    // left in place, a default of 0.5 would end as 0.8.
    minEnv_.store(0);
    maxEnv_.store(1);
    updateEnvText();
    setDoubleValue(defaultValue(), output);
    allViewsSpritesNeedUpdate();
    refreshInspector();
}
