// SliderUIObject: receivers, soft takeover, smoothing, data senders and echo.
#include <cmath>

#include "app/uiobjects/slider/SliderUIObject.h"

// Clock for the smoothing run. evalSmoothing divides differences of it by smoothDuration_, so both
// must be in the same unit. It is declared here by hand, so this signature has to match the
// definition.
double sliderSmoothNow();

namespace {
// Source types handled as hardware. They use one soft takeover mode, tolerance and last-value
// slot, and the remaining types use the data-source (DS) set in floatReceiverValueReceived.
constexpr int64_t kHardwareSources = kNodeReceiverSrcMIDI | kNodeReceiverSrcOSC | kNodeReceiverSrcDMX;
bool isHardware(int64_t srcType) { return (srcType & kHardwareSources) != 0; }
}  // namespace

// ---- receivers

Ref<KXNodeReceiver> SliderUIObject::makeReceiverWithSrc(const std::string& src, bool enabled) {
    // The slider's own receiver type is needed because its delegateTarget() tells value from
    // envelope. A receiver of another type counts as target 0 on input and is passed over by
    // echoValueToReceivers.
    return SliderFloatNodeReceiver::createWithSrc(src, enabled);
}

Ref<KXNodeReceiver> SliderUIObject::createNewReceiver() {
    auto r = KXUIObject::createNewReceiver();
    refreshInspectorTables();
    return r;
}

void SliderUIObject::deleteReceiverAtIndex(int32_t index) {
    // The base removes the receiver first, so the refreshed tables no longer find it.
    KXUIObject::deleteReceiverAtIndex(index);
    refreshInspectorTables();
}

// `receiver` may be null: a mark asks through here with nullptr, so the delegate has to accept
// that. With no delegate, or once deleted, every path is accepted.
bool SliderUIObject::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    if (auto d = sliderDelegate()) return d->isReceiverPathSafeForSlider(receiver, path, this);
    return true;
}

void SliderUIObject::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) {
    refreshInspectorTables();
    applyTextColors();
    allViewsNeedRender();
    // A receiver that has just been enabled is banged, unless the slider would drop the value
    // anyway because it is deleted, not visible or held by the mouse.
    if (receiver && receiver->enabled() && !skipReceivedValBecauseMouseDownOrNotVisible()) receiver->bang();
    if (auto d = sliderDelegate()) d->sliderReceiverEnableDidChange(this);
}

// Routes a received value by target: 1 sets the envelope minimum, 2 its maximum, 0 the value, and
// others are ignored. The checks at the top come before the routing, so a plain drag holds back
// envelope values too. Only target 0 goes through soft takeover.
void SliderUIObject::floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) {
    if (deleted() || !std::isfinite(x) || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    auto* sr = dynamic_cast<SliderFloatNodeReceiver*>(receiver);
    int32_t target = sr ? sr->delegateTarget() : 0;
    if (target == 1) {
        setMinEnv(x, true);
        return;
    }
    if (target == 2) {
        setMaxEnv(x, true);
        return;
    }
    if (target != 0) return;
    bool hardware = receiver && isHardware(receiver->srcType());
    // Recorded before the takeover check, so a value that is held back below is still available to
    // setSoftTakeoverFlag when mode 1 applies the last one.
    lastReceivedValue_.store(x);
    (hardware ? lastReceivedMIDIOSCValue_ : lastReceivedDSValue_).store(x);
    if (softTakeoverFlag()) {
        int32_t mode = hardware ? gSliderSoftTakeoverMode.load() : gSliderSoftTakeoverDSMode.load();
        double tolerance = hardware ? gSliderSoftTakeoverTolerance.load() : gSliderSoftTakeoverDSTolerance.load();
        // Mode 2 drops input until it comes near the value the mouse left. With the mouse at 0.50
        // and a tolerance of 0.02, 0.60 is dropped, while 0.51 clears the flag and is applied. In
        // other modes the value passes and the flag stays as it is.
        if (mode == 2) {
            if (std::fabs(lastReceivedMouseValue() - x) <= tolerance)
                setSoftTakeoverFlag(false);
            else
                return;
        }
    }
    setDoubleValue(x, true);
}

void SliderUIObject::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) { refreshInspectorTables(); }

void SliderUIObject::nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) {
    refreshInspectorTables();
    KXUIObject::nodeReceiverNodeDeleted(receiver, node);
}

void SliderUIObject::sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver*) { refreshInspectorTables(); }

void SliderUIObject::dataSourceDropHappened(const Value& dict) {
    // Checked before a receiver is made, so a drop without a receiver dictionary doesn't leave an
    // empty receiver behind.
    if (deleted() || !dict["FloatNodeReceiver"].isDictionary()) return;
    auto first = receiverArray()->lockFirstObject();
    if (!first) first = createNewReceiver();
    if (first) first->loadSnapshot(dict["FloatNodeReceiver"]);
}

// True while the mouse is editing the value itself, so that input doesn't fight the drag. With
// Option or Command held, or an envelope handle in use, the mouse is moving the envelope and input
// may continue. A deleted slider also answers true, which makes callers drop the value.
bool SliderUIObject::skipReceivedValBecauseMouseDown() const {
    if (deleted()) return true;
    auto view = viewWithMouseDown();
    if (!view) return false;
    uint64_t mods = view->mouseDownModifierFlags();
    bool editsEnvelope = (mods & (UIObjectViewProtocol::kOptionKeyMask | UIObjectViewProtocol::kCommandKeyMask)) ||
                         view->envHandleInUse();
    return !editsEnvelope;
}

bool SliderUIObject::skipReceivedValBecauseMouseDownOrNotVisible() const {
    if (deleted()) return true;
    if (skipReceivedValBecauseNotVisible()) return true;
    return skipReceivedValBecauseMouseDown();
}

// ---- mouse and soft takeover

void SliderUIObject::setLastReceivedMouseValue(double v, bool skipSmoothing) {
    if (!std::isfinite(v)) return;
    // Kept as the reference that soft takeover mode 2 compares later input with.
    lastReceivedMouseValue_.store(v);
    if (skipSmoothing) {
        // Ends a run in progress and moves its target here. Otherwise the next evalSmoothing would
        // pull the value back toward the old target.
        std::lock_guard lk(smoothLock_);
        smoothDestVal_ = v;
        smoothFlag_ = false;
    }
    setDoubleValueAndOutput(v, true, skipSmoothing);
}

// Clearing just drops the flag. Setting it is a request: the enabled receivers' source kinds and
// their modes decide whether it is armed, so the flag may still be false afterwards.
void SliderUIObject::setSoftTakeoverFlag(bool flag) {
    if (!flag) {
        if (softTakeoverFlag_.exchange(false)) allViewsNeedRender();
        return;
    }
    int64_t mask = enabledReceiverSrcMask();
    // -1 has all bits set, so without this return both kinds below would count as present.
    if (mask == -1) return;
    bool armed = false;
    // Handles one source kind. Mode 1 applies that kind's last received value at once, except a
    // stored -1, and modes 2 and 3 arm the flag. One arming kind is enough, so hardware in mode 1
    // can set the value while data sources in mode 2 arm it.
    auto kind = [&](bool present, int32_t mode, double last) {
        if (!present) return;
        if (mode == 1) {
            if (last != -1) setDoubleValue(last, true);
        } else if (mode == 2 || mode == 3) {
            armed = true;
        }
    };
    kind(mask & kHardwareSources, gSliderSoftTakeoverMode.load(), lastReceivedMIDIOSCValue());
    kind(mask & kNodeReceiverSrcDataSource, gSliderSoftTakeoverDSMode.load(), lastReceivedDSValue());
    if (softTakeoverFlag_.exchange(armed) != armed) allViewsNeedRender();
    // The flag is already stored here, so hasTickWork() answers true by the time the slider joins
    // the tick.
    if (armed) tickWorkStarted(std::dynamic_pointer_cast<SliderUIObject>(weak_from_this().lock()));
}

// ---- smoothing

void SliderUIObject::evalSmoothing() {
    if (deleted()) return;
    double next;
    {
        std::lock_guard lk(smoothLock_);
        if (!smoothFlag_) return;
        double current = value();
        if (smoothDuration_ > 0 && smoothStart_ && current != smoothDestVal_) {
            double now = sliderSmoothNow() - *smoothStart_;
            // The fraction of the full range covered since the last check. With a duration of 2
            // and 0.1 elapsed the step is 0.05, so a value of 0.50 heading for 0.80 goes to 0.55.
            double step = (now - smoothLastTimeChecked_) / smoothDuration_;
            smoothLastTimeChecked_ = now;
            if (step > std::fabs(current - smoothDestVal_)) {
                // A step longer than the remaining distance lands exactly on the target instead of
                // overshooting and swinging back.
                next = smoothDestVal_;
                smoothFlag_ = false;
            } else {
                next = current > smoothDestVal_ ? current - step : current + step;
                // A target outside the envelope: the run ends once the value rests at the bound.
                if (std::max(std::min(next, maxEnv()), minEnv()) == current) {
                    // With maxEnv() at 0.7, the value at 0.7 and a target of 0.9, a step of 0.05
                    // gives 0.75, which clamps back to 0.7.
                    smoothFlag_ = false;
                    return;
                }
            }
        } else {
            smoothFlag_ = false;
            return;
        }
    }
    // The last argument skips smoothing, since this value is already a step of the run.
    setDoubleValueAndOutput(next, true, true);
}

double SliderUIObject::smoothDuration() const {
    if (deleted()) return 0;
    std::lock_guard lk(smoothLock_);
    return smoothDuration_;
}

void SliderUIObject::setSmoothDuration(double seconds) {
    if (deleted() || !std::isfinite(seconds)) return;
    bool changed;
    {
        std::lock_guard lk(smoothLock_);
        // While the slider follows the global duration, its own can't be set. Negative durations
        // are stored as 0, which evalSmoothing treats as no smoothing.
        if (smoothUseGlobalDuration_) return;
        changed = smoothDuration_ != seconds;
        smoothDuration_ = std::max(seconds, 0.0);
    }
    if (changed) refreshInspector();
}

bool SliderUIObject::smoothUseGlobalDuration() const {
    std::lock_guard lk(smoothLock_);
    return smoothUseGlobalDuration_;
}

void SliderUIObject::setSmoothUseGlobalDuration(bool flag) {
    if (deleted()) return;
    {
        std::lock_guard lk(smoothLock_);
        if (smoothUseGlobalDuration_ == flag) return;
        smoothUseGlobalDuration_ = flag;
        // Copies the global duration in. Turning the flag off later keeps the last copy as the
        // slider's own duration.
        if (flag) smoothDuration_ = gSliderSmoothing.load();
    }
    refreshInspector();
}

bool SliderUIObject::sliderMayBeSmoothing() const {
    std::lock_guard lk(smoothLock_);
    return smoothFlag_;
}

// One torn down has none: the pass lets it go even if it joined again during the teardown.
bool SliderUIObject::hasTickWork() const { return !deleted() && (softTakeoverFlag_.load() || sliderMayBeSmoothing()); }

bool SliderUIObject::hasAtLeastOneEnabledNumFX() const {
    bool found = false;
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        if (auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r); f && f->hasAtLeastOneEnabledNumFX()) found = true;
    });
    return found;
}

void SliderUIObject::setSliderGlobalSmooth(double seconds) {
    if (!std::isfinite(seconds)) return;
    // The global is stored before the walk, so a slider that begins following it meanwhile already
    // copies the new duration.
    double old = gSliderSmoothing.exchange(seconds);
    sliderArray()->lockForEach([&](const Ref<SliderModelProtocol>& s) {
        if (auto* slider = dynamic_cast<SliderUIObject*>(s.get())) slider->_sliderGlobalSmoothChangedFrom(old, seconds);
    });
}

void SliderUIObject::_sliderGlobalSmoothChangedFrom(double, double to) {
    if (deleted()) return;
    {
        std::lock_guard lk(smoothLock_);
        if (!smoothUseGlobalDuration_) return;
        smoothDuration_ = to;
    }
    refreshInspector();
}

// ---- data senders and echo

Ref<DataSender> SliderUIObject::createNewSender() {
    Ref<DataSender> sender =
        createNewSenderWithTypes(MIDISenderType::SingleNote | MIDISenderType::NoteRange | MIDISenderType::Controller,
                                 MIDISenderType::Controller, DMXSenderType::ChannelValue, DMXSenderType::ChannelValue);
    if (sender) refreshInspectorTables();
    return sender;
}

void SliderUIObject::deleteSenderAtIndex(int32_t index) {
    KXUIObject::deleteSenderAtIndex(index);
    refreshInspectorTables();
}

void SliderUIObject::senderDetailsChanged(const Ref<DataSender>&) { refreshInspectorTables(); }

void SliderUIObject::pushValueToSenders(double v) {
    // Senders get the normalised value, its display-range value and that of the inverted value. On
    // a linear display range of 0 to 10, 0.25 is sent as 0.25, 2.5 and 7.5.
    const SentValue value = SliderSentValue{v, convertValToRanged(v), convertValToRanged(1 - v)};
    senderArray()->lockForEach([&](const Ref<DataSender>& ds) { ds->sendValue(value); });
}

// Echoes to receivers with the given target, using the same numbers as floatReceiverValueReceived.
// `v` is normalised, and receivers not set to normalised get it in the display range.
void SliderUIObject::echoValueToReceivers(double v, int32_t target) {
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        auto* sr = dynamic_cast<SliderFloatNodeReceiver*>(r.get());
        if (!sr || sr->delegateTarget() != target) return;
        if (sr->normalizedFlag())
            sr->echoNormalizedDouble(v);
        else
            sr->echoNonNormalizedDouble(convertValToRanged(v));
    });
}
