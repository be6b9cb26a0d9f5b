/*
 * Turns incoming messages into control values in two stages. The receive stage picks a number,
 * applies relative steps, range conversion and the two drop tests, and stores the result as the
 * last received value. The output pass starts from that stored value, so a control tick can run it
 * again without a new message. Both stages run under pipelineLock_ and work on a DelegateView
 * copied beforehand, while the delegate gets its value after the lock is released. Whatever
 * changes the delegate, chain or expression has to go through rebuildPassState(), or passes keep
 * using the old ones.
 */
#include "app/control/receivers/FloatNodeReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/control/ground/SliderModelProtocol.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/receivers/OlderSnapshotFormats.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/LineAllocator.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCSenderText.h"

namespace {
constexpr double kOneMIDIStep = 1.0 / 127.0;

// The step count of a relative value.
int64_t controllerSteps(double v, int32_t mode) {
    double factor = (v > 0 && v < kOneMIDIStep) ? 16384.0 : 127.0;
    // A hair of tolerance so that k/127 sent as a 32-bit float still reads as k.
    double scaled = std::clamp(v * factor, -1e6, 1e6);
    // The cast truncates toward zero, so without the tolerance 64.99999 would read as 64 instead
    // of 65. The clamp above keeps huge input inside the range the integer cast can represent.
    int64_t raw = static_cast<int64_t>(std::trunc(scaled + (scaled >= 0 ? 1e-4 : -1e-4)));
    // Each mode is another way of packing a signed step into raw. Modes 2 and 5 count from 64, so
    // 66 is +2. Mode 3 counts down above 64, so 67 is -3. Mode 4 wraps at 128, so 127 is -1. Modes
    // 0, 1 and 6 know one step each way and ignore other numbers.
    switch (mode) {
        case 0: return raw == 63 ? -1 : (raw == 65 ? 1 : 0);
        case 1: return raw == 0 ? -1 : (raw == 127 ? 1 : 0);
        case 2:
        case 5: return raw - 64;
        case 3: return raw < 64 ? raw : (raw == 64 ? 0 : 64 - raw);
        case 4: return raw <= 64 ? raw : raw - 128;
        case 6: return raw == 1 ? 1 : (raw == 127 ? -1 : 0);
        default: return 0;
    }
}

}  // namespace

// ---- class

void FloatNodeReceiver::classInit() {
    // Creates the manager and the registry before the first receiver needs them; initWithSrc()
    // calls this first.
    JEXO_CLASS_INIT_ONCE([] {
        NumFXChainManager::mainManager();
        _floatNodeArray();
    });
}

const Ref<MutNRLockArray<FloatNodeReceiver>>& FloatNodeReceiver::_floatNodeArray() {
    // The static is a plain pointer, so no destructor runs for it at exit and receivers that die
    // late can still reach the registry.
    static const auto* registry = weakregistry::make<FloatNodeReceiver>();
    return *registry;
}

Ref<FloatNodeReceiver> FloatNodeReceiver::createWithSrc(const std::string& src, bool enabled) {
    return makeReceiver<FloatNodeReceiver>(src, enabled);
}

Value FloatNodeReceiver::createGenericSnapshot() {
    return Value::dictionary({{"wantsEnbl", true}, {"src", kNoSrcChosen}});
}

// The generic snapshot with normalizing switched off, so a receiver loaded from it passes its
// input through the delegate's range conversion.
Value FloatNodeReceiver::createGenericNonNormalizedSnapshot() {
    Value snap = createGenericSnapshot();
    snap.set("norm", false);
    return snap;
}

// Three outcomes: null for a dictionary that is not in this format or is to be dropped, an empty
// dictionary when no path can be read, and otherwise a snapshot with the path as "src".
Value FloatNodeReceiver::_convertB7SliderSnapDict(const Value& dict) {
    // The older slider format is the one with a "behaviorFlag".
    if (!dict.isDictionary() || !dict.has("behaviorFlag")) return Value();
    Value result = Value::dictionary();
    const Value& sync = dict["syncArray"];
    if (!sync.isArray()) return result;
    std::optional<std::string> path = oldformats::pathFromSyncArray(sync);
    if (!path) return result;
    result.set("src", *path);
    if (dict["syncFlag"].toBool(false)) {
        result.set("wantsEnbl", true);
        return result;
    }
    // With syncing off, "/Mouse/X" yields null and the receiver is dropped; another path is kept,
    // without "wantsEnbl".
    return *path == "/Mouse/X" ? Value() : result;
}

// ---- life

FloatNodeReceiver::FloatNodeReceiver() { nodeType_ = 1; }

FloatNodeReceiver::~FloatNodeReceiver() = default;

// Joins the registry only after the base is initialised, so code walking the registry does not
// meet a receiver without its source.
void FloatNodeReceiver::initWithSrc(const std::string& src, bool enabled) {
    classInit();
    KXNodeReceiver::initWithSrc(src, enabled);
    _floatNodeArray()->lockAddObject(selfRef<FloatNodeReceiver>());
}

// Takes the receiver out of reach first, from the registry and then the manager's tick, before its
// chain and finally the base are torn down. A second call returns at once.
void FloatNodeReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (!basics::FinalTeardown::underway()) weakregistry::leave(_floatNodeArray(), this);
    NumFXChainManager::mainManager()->unsubscribeReceiver(this);
    if (auto chain = numFXChain()) chain->prepareToBeDeleted();
    KXNodeReceiver::prepareToBeDeleted();
}

// ---- snapshots

Value FloatNodeReceiver::createSnapshot() {
    // Settings are written only where they differ from the default, and loadSnapshotAndOutput()
    // fills in the same defaults for missing keys. A default changed in one place must be changed
    // in the other, or saved receivers load differently.
    Value snap = KXNodeReceiver::createSnapshot();
    if (!normalizedFlag()) snap.set("norm", false);
    if (listItemIndex() != 0) snap.set("LII", listItemIndex());
    if (!maxOutNoteFlag()) snap.set("mxNote", false);
    if (endlessFlag()) snap.set("endF", true);
    if (endlessMode() != 0) snap.set("endM", endlessMode());
    if (endlessDelta() != 0.01) snap.set("endD", endlessDelta());
    if (invertFlag()) snap.set("inv", true);
    if (!scaleFlag()) snap.set("scal", false);
    if (!useNumFX()) snap.set("useNFX", false);
    if (auto chain = numFXChain(); chain && chain->count() > 0) snap.set("NFX", chain->createSnapshot());
    if (skipDuplicates()) snap.set("skDp", true);
    // The width is saved only while the dead band is on.
    if (ignoreIfClose()) {
        snap.set("igIfCl", true);
        snap.set("igDelta", ignoreDelta());
    }
    expression_.addToSnapshot(snap);
    return snap;
}

void FloatNodeReceiver::addSnapshotToArray(Value& array) {
    Value snap = createSnapshot();
    if (!snap.isNull()) array.push_back(std::move(snap));
}

void FloatNodeReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    // A receiver that has received nothing keeps its loaded chain until its first value.
    if (!received_.load(std::memory_order_acquire)) holdChainUntilReceived_.store(true, std::memory_order_release);
    // A missing key loads as the default rather than leaving the present setting, so loading over
    // a used receiver does not mix old and new settings.
    normalizedFlag_ = snap["norm"].toBool(true);
    // The index is checked as 64 bits before narrowing; one that is negative or too large leaves
    // the present index alone.
    if (int64_t index = snap["LII"].toInt(0); index >= 0 && index <= INT32_MAX)
        listItemIndex_ = static_cast<int32_t>(index);
    maxOutNoteFlag_ = snap["mxNote"].toBool(true);
    endlessFlag_ = snap["endF"].toBool(false);
    endlessMode_ = static_cast<int32_t>(snap["endM"].toInt(0));
    endlessDelta_ = snap["endD"].toDouble(0.01);
    invertFlag_ = snap["inv"].toBool(false);
    scaleFlag_ = snap["scal"].toBool(true);
    skipDuplicates_ = snap["skDp"].toBool(false);
    if (snap.has("igIfCl")) {
        ignoreIfClose_ = snap["igIfCl"].toBool(false);
        ignoreDelta_ = snap["igDelta"].toDouble(0.075);
    } else {
        ignoreIfClose_ = false;
    }
    useNumFX_ = snap["useNFX"].toBool(true);
    if (snap["NFX"].isDictionary()) {
        // An existing chain is reused and reloaded in place. A new one is published under
        // chainLock_ and then made visible to passes by the rebuild.
        Ref<NumFXChain> chain = numFXChain();
        if (!chain) {
            chain = NumFXChainManager::mainManager()->createNumFXChain();
            chain->setUIItemDescription(receiverDescription());
            {
                std::lock_guard lk(chainLock_);
                numFXChain_ = chain;
            }
            rebuildPassState();
        }
        chain->loadSnapshot(snap["NFX"]);
    } else {
        // A snapshot without a chain removes the present one.
        setNumFXChain(nullptr);
    }
    setExprFlag(snap["exprF"].toBool(false));
    setExprString(snap["expr"].isString() ? snap["expr"].asString() : std::string());
    // The base loads last, when the settings, chain and expression above are already in place for
    // any output it is asked for.
    KXNodeReceiver::loadSnapshotAndOutput(snap, output);
}

// ---- state

bool FloatNodeReceiver::defaultState() const {
    if (!KXNodeReceiver::defaultState()) return false;
    if (!normalizedFlag() || listItemIndex() != 0 || !maxOutNoteFlag() || endlessFlag() || endlessMode() != 0 ||
        invertFlag() || !scaleFlag() || !useNumFX() || skipDuplicates())
        return false;
    // An empty chain counts as no chain, matching createSnapshot(), which does not save one
    // either.
    auto chain = numFXChain();
    return !chain || chain->count() == 0;
}

void FloatNodeReceiver::resetToDefault() {
    KXNodeReceiver::resetToDefault();
    normalizedFlag_ = true;
    listItemIndex_ = 0;
    maxOutNoteFlag_ = true;
    endlessFlag_ = false;
    endlessMode_ = 0;
    invertFlag_ = false;
    scaleFlag_ = true;
    useNumFX_ = true;
    // The chain is torn down explicitly here, since setNumFXChain() only drops the reference.
    if (auto chain = numFXChain()) chain->prepareToBeDeleted();
    setNumFXChain(nullptr);
    skipDuplicates_ = false;
    refreshInspector();
}

// ---- receive and output pipelines

FloatNodeReceiver::DelegateView FloatNodeReceiver::delegateView() const {
    DelegateView view;
    // useNumFX is read for every view, which is why switching it needs no rebuild of the pass
    // state.
    const bool useChain = useNumFX();
    // Copies only: nothing the view holds is released under the lock.
    std::lock_guard lk(passStateLock_);
    const PassState* state = passState_.get();
    if (!state) return view;
    if (useChain) view.chain = state->chain;
    view.expression = state->expression;
    view.owner = state->owner.lock();
    // With the delegate gone the raw interface pointers stay null. Otherwise they remain valid as
    // long as the view, because view.owner holds the object they point into. The chain and
    // expression are filled in either way.
    if (!view.owner) return view;
    view.floatDelegate = state->floatDelegate;
    view.slider = state->slider;
    return view;
}

void FloatNodeReceiver::rebuildPassState() {
    // The delegate, the old state and its chain are released after the lock: their teardown
    // may set this receiver again.
    Ref<Object> owner;
    std::shared_ptr<const PassState> old;
    bool hasChain = false;
    {
        // Held from reading the parts to the swap, so that of two concurrent rebuilds the later
        // one cannot be overwritten by a state the earlier one gathered before it.
        std::lock_guard lk(passStateBuildLock_);
        // Read by every message on the delivering thread: on lines of its own, so that no other
        // receiver's counts written by another thread share them.
        auto state = std::allocate_shared<PassState>(LineAllocator<PassState>());
        owner = delegate();
        if (owner) {
            // Only a weak reference is stored, so the pass state does not keep the delegate alive.
            state->owner = owner;
            state->floatDelegate = dynamic_cast<FloatReceiverDelegateProtocol*>(owner.get());
            state->slider = dynamic_cast<SliderModelProtocol*>(owner.get());
        }
        state->chain = numFXChain();
        state->expression = expression_.active();
        hasChain = state->chain != nullptr;
        // The spin lock is taken only now, after the allocation and the casts, so a message waits
        // for no more than the swap.
        std::lock_guard swap(passStateLock_);
        hasChain_.store(hasChain, std::memory_order_release);
        old = std::exchange(passState_, std::move(state));
    }
    // The manager's pass calls its subscribers at every control tick, and a receiver without a
    // chain has nothing to evaluate there: it subscribes with its first chain, once.
    // (Held weakly here: a teardown run by the last owner's release may rebuild the state.)
    if (hasChain && !objectDeleted() && !subscribed_.exchange(true, std::memory_order_acq_rel)) {
        if (auto self = std::dynamic_pointer_cast<FloatNodeReceiver>(weak_from_this().lock()))
            NumFXChainManager::mainManager()->subscribeReceiver(self);
    }
}

Ref<NumFXChain> FloatNodeReceiver::activeChain() const { return useNumFX() ? numFXChain() : nullptr; }

void FloatNodeReceiver::nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) {
    if (objectDeleted() || !msg) return;
    if (echoEnabled() && echoOutPortName().empty()) refreshEchoOutPortName();
    // A list index the message cannot satisfy gives no value, and the message is ignored.
    const OSCValue* value = pickValue(*msg, listItemIndex());
    if (!value) return;
    DelegateView view = delegateView();
    FloatReceiverDelegateProtocol* d = view.floatDelegate;
    bool convertible = d && d->hasConvertRangedToVal();
    // Only numbers count (a string holding one too); NaN and infinity are no control values.
    if (!value->hasNumericValue()) return;
    double v = value->calculateDoubleValue();
    // NaN compares unequal to everything, so it would slip past both the duplicate and the dead
    // band test below and be stored as the last value.
    if (!std::isfinite(v)) {
        // Any sender can repeat it at will: counted per node and sender.
        static logging::RepeatedLines notFinite;
        const std::string path = node ? node->fullName() : msg->address();
        char text[64];
        std::snprintf(text, sizeof text, "\t\terr: received value %g is not finite, ignored, ", v);
        notFinite.log(path + "\n" + std::to_string(msg->txAddress()),
                      text + std::string("-[FloatNodeReceiver nodeReceivedOSCMessage:] (") + logging::capped(path) +
                          " from " + osc::senderText(*msg) + ")");
        return;
    }
    // The control's present value is the base for relative steps and the centre of the dead band;
    // 0.5 stands in when the delegate has none to give.
    double cur = d && d->hasDoubleValue() ? d->doubleValue() : 0.5;
    int64_t type = srcType();

    double out = 0;
    bool pass = false;
    {
        // Covers the whole read, step and store, so two threads cannot lose each other's steps.
        // The delegate's value and conversion methods are called under it, and the mutex is not
        // recursive: a conversion that started an output pass on this receiver would deadlock.
        std::lock_guard lk(pipelineLock_);
        // Relative input is honoured for OSC sources and MIDI controllers only; other sources go
        // on with their value as received.
        if (endlessFlag() && (type == kNodeReceiverSrcOSC || midiSrcType() == kMIDISrcController)) {
            double fps = 0, base = 0;
            if (d) {
                // Restarts from the control's own value, so a step continues from where the user
                // or a loaded document left it, not from the last message.
                persistentFloatVal_.store(cur, std::memory_order_release);
                if (d->hasSMPTEFPS()) {
                    fps = d->SMPTEFPS();
                    base = d->convertValToRanged(cur);
                } else {
                    base = cur;
                }
            }
            int64_t steps = 0;
            if (type == kNodeReceiverSrcOSC) {
                // OSC input knows only mode 0: a non-zero value is one step up, zero one step
                // down. In the other modes it moves nothing.
                steps = endlessMode() == 0 ? (v != 0 ? 1 : -1) : 0;
            } else {
                steps = controllerSteps(v, endlessMode());
            }
            // With a frame rate, one step is one frame: at 25 fps a step adds 1/25 = 0.04 to the
            // ranged value, which is then converted back.
            if (fps > 0) {
                double e = base + static_cast<double>(steps) / fps;
                if (convertible) e = d->convertRangedToVal(e);
                persistentFloatVal_.store(e, std::memory_order_release);
                v = e;
            } else {
                // Without a frame rate a step is endlessDelta wide: from 0.5, three steps of 0.01
                // give 0.53.
                v = persistentFloatVal() + static_cast<double>(steps) * endlessDelta();
                persistentFloatVal_.store(v, std::memory_order_release);
            }
        }
        if (!normalizedFlag() || midiSrcType() == kMIDISrcMTC) {
            // Brings a DMX value to the 0 to 255 scale before the delegate converts it: 0.5
            // becomes 127.5.
            if (type == kNodeReceiverSrcDMX) v *= 255.0;
            if (convertible) v = d->convertRangedToVal(v);
        }
        if (skipDuplicates() && v == lastReceivedVal()) return;
        // Measured from the control's present value, not from the last message, so a slow drift
        // gets through once it has left the band.
        if (ignoreIfClose()) {
            // Example: if the delegate maps -100..100 to 0..1, a width of 10 converts to 0.55 and
            // 0 converts to 0.5, leaving a band of 0.05. Converting the width alone would give
            // 0.55, over half the range.
            double delta = ignoreDelta();
            // The dead band is a width: convert the difference, not the position.
            if (convertible) delta = std::fabs(d->convertRangedToVal(delta) - d->convertRangedToVal(0));
            // A value on the edge of the band (in decimal terms) counts as inside it.
            if (std::fabs(v - cur) <= delta + 1e-9) return;
        }
        // Reached only by values that passed both tests; a dropped one leaves this and the flags
        // below untouched. Later ticks start their passes from here.
        lastReceivedVal_.store(v, std::memory_order_release);
        // Stored only when they change: their line is read by every message and written by none.
        if (!received_.load(std::memory_order_relaxed)) received_.store(true, std::memory_order_release);
        if (holdChainUntilReceived_.load(std::memory_order_relaxed))
            holdChainUntilReceived_.store(false, std::memory_order_release);
        pass = runOutputPassLocked(view, out);
    }
    // Called after the lock is released, so the delegate may set this receiver or start another
    // pass from its callback.
    if (pass) handOn(view, out);
}

// Runs the output pass again from the last received value, so a chain whose result changes over
// time can move the control between messages.
void FloatNodeReceiver::evaluateNumFXAndOutput() {
    DelegateView view = delegateView();
    double out = 0;
    bool pass = false;
    {
        std::lock_guard lk(pipelineLock_);
        pass = runOutputPassLocked(view, out);
    }
    if (pass) handOn(view, out);
}

// Expects pipelineLock_ to be held. False means nothing is to be handed on, and out is then left
// unset.
bool FloatNodeReceiver::runOutputPassLocked(const DelegateView& view, double& out) {
    if (objectDeleted()) return false;
    double x = lastReceivedVal();
    if (NumFXChain* chain = view.chain.get()) {
        // The chain works on this receiver as its holder: the input goes into persistentNumFXVal_,
        // the effects change it there, and the result is read back. Two passes at once would
        // overwrite each other's value.
        persistentNumFXVal_.store(x, std::memory_order_release);
        chain->passHolderThruChain(this);
        x = persistentNumFXVal();
    }
    if (x == persistentFloatVal() && skipDuplicates()) return false;
    persistentFloatVal_.store(x, std::memory_order_release);
    double min = view.slider ? view.slider->minEnv() : 0.0;
    double max = view.slider ? view.slider->maxEnv() : 1.0;
    if (view.expression) {
        // An expression without a result leaves the value as it came from the chain.
        if (std::optional<double> result = view.expression->evaluate(x, min, max)) {
            x = *result;
            persistentFloatVal_.store(x, std::memory_order_release);
        }
    }
    // persistentFloatVal_ keeps the value from before inversion and scaling. For an envelope of
    // 0.2 to 0.8 with inversion on, 0.25 becomes 0.75 and then 0.2 + 0.6 * 0.75 = 0.65.
    out = invertFlag() ? 1.0 - x : x;
    if (view.slider && scaleFlag()) out = min + (max - min) * out;
    return true;
}

void FloatNodeReceiver::handOn(const DelegateView& view, double out) {
    // The enabled flag is tested only here, so a disabled receiver still runs its passes and keeps
    // its stored values current.
    if (enabled() && view.floatDelegate) view.floatDelegate->floatReceiverValueReceived(this, out);
}

void FloatNodeReceiver::numFXEvalCallback() {
    // Called for every receiver at every control tick: most have no chain.
    if (!useNumFX() || !hasChain_.load(std::memory_order_acquire) || objectDeleted()) return;
    const DelegateView view = delegateView();
    NumFXChain* chain = view.chain.get();
    if (!chain) return;
    // A chain loaded before any value arrived has none to evaluate: its default would replace
    // the control's own (loaded) value. It runs with the first value received.
    if ((chain->needsEval() && !holdChainUntilReceived_.load(std::memory_order_acquire)) ||
        (chain->evalConsistently() && chain->timeSinceLastEval() > 0.015))
        evaluateNumFXAndOutput();
}

bool FloatNodeReceiver::hasAtLeastOneEnabledNumFX() const {
    if (objectDeleted()) return false;
    auto chain = activeChain();
    return chain && chain->hasAtLeastOneEnabledObject();
}

// ---- echo: the inverse of scaling and inversion

double FloatNodeReceiver::unscale(const DelegateView& view, double value) const {
    // Undoes the steps in reverse order, the envelope first and then the inversion. With an
    // envelope of 0.2 to 0.8, 0.65 goes back to 0.75 and, inverted, to 0.25.
    double a = value;
    if (scaleFlag() && view.slider) {
        double min = view.slider->minEnv(), max = view.slider->maxEnv();
        // An envelope of width 0 leaves the value unscaled rather than dividing by zero.
        if (max != min) a = (value - min) / (max - min);
    }
    return invertFlag() ? 1.0 - a : a;
}

void FloatNodeReceiver::echoNormalizedDouble(double value) {
    KXNodeReceiver::echoNormalizedDouble(unscale(delegateView(), value));
}

void FloatNodeReceiver::echoNonNormalizedDouble(double value) {
    DelegateView view = delegateView();
    auto* d = view.floatDelegate;
    // Both conversions are needed, one to reach the normalized value that unscale() works on and
    // one to return; lacking either, the value is echoed as it is.
    if (!d || !d->hasConvertRangedToVal() || !d->hasConvertValToRanged()) {
        KXNodeReceiver::echoNonNormalizedDouble(value);
        return;
    }
    KXNodeReceiver::echoNonNormalizedDouble(d->convertValToRanged(unscale(view, d->convertRangedToVal(value))));
}

// ---- setters

void FloatNodeReceiver::enableFlagChanged() {
    if (auto d = delegateAs<FloatReceiverDelegateProtocol>()) d->floatReceiverEnableFlagChanged(this);
}

// Uses the same delegate callback as the enable flag, so the delegate has to read the receiver to
// learn which of the two changed.
void FloatNodeReceiver::echoSwitchSet() {
    if (auto d = delegateAs<FloatReceiverDelegateProtocol>()) d->floatReceiverEnableFlagChanged(this);
}

bool FloatNodeReceiver::delegateAcceptsPath(const std::string& path) {
    auto d = delegateAs<FloatReceiverDelegateProtocol>();
    // Without a delegate there is nobody to object, and the path is accepted.
    return !d || d->floatReceiverIsPathSafe(this, path);
}

void FloatNodeReceiver::setReceiverDescription(const std::string& text) {
    KXNodeReceiver::setReceiverDescription(text);
    if (auto chain = numFXChain()) chain->setUIItemDescription(text);
}

// These setters do nothing on a deleted receiver. The fields are atomics that a pass reads
// directly, so a change needs no rebuild of the pass state.
void FloatNodeReceiver::setNormalizedFlag(bool value) { storeLiveSetting(normalizedFlag_, value); }
void FloatNodeReceiver::setMaxOutNoteFlag(bool value) { storeLiveSetting(maxOutNoteFlag_, value); }
void FloatNodeReceiver::setEndlessFlag(bool value) { storeLiveSetting(endlessFlag_, value); }
void FloatNodeReceiver::setEndlessMode(int32_t value) { storeLiveSetting(endlessMode_, value); }
void FloatNodeReceiver::setEndlessDelta(double value) { storeLiveSetting(endlessDelta_, value); }
void FloatNodeReceiver::setInvertFlag(bool value) { storeLiveSetting(invertFlag_, value); }
void FloatNodeReceiver::setScaleFlag(bool value) { storeLiveSetting(scaleFlag_, value); }
void FloatNodeReceiver::setUseNumFX(bool value) { storeLiveSetting(useNumFX_, value); }
void FloatNodeReceiver::setSkipDuplicates(bool value) { storeLiveSetting(skipDuplicates_, value); }
void FloatNodeReceiver::setIgnoreIfClose(bool value) { storeLiveSetting(ignoreIfClose_, value); }
void FloatNodeReceiver::setIgnoreDelta(double value) { storeLiveSetting(ignoreDelta_, value); }

void FloatNodeReceiver::setListItemIndex(int32_t index) {
    if (objectDeleted() || index < 0) return;
    listItemIndex_ = index;
    refreshInspector();
}

Ref<NumFXChain> FloatNodeReceiver::numFXChain() const {
    std::lock_guard lk(chainLock_);
    return numFXChain_;
}

void FloatNodeReceiver::setNumFXChain(const Ref<NumFXChain>& chain) {
    if (objectDeleted()) return;
    // Declared outside the block so that the old chain is not released while chainLock_ is held.
    Ref<NumFXChain> old;
    {
        std::lock_guard lk(chainLock_);
        if (chain == numFXChain_) return;
        old = std::move(numFXChain_);
        numFXChain_ = chain;
    }
    // Has to follow the block: the rebuild calls numFXChain(), which takes chainLock_ again, and
    // that mutex is not recursive.
    rebuildPassState();
    if (chain) chain->setUIItemDescription(receiverDescription());
}

bool FloatNodeReceiver::exprFlag() const { return expression_.flag(); }

void FloatNodeReceiver::setExprFlag(bool flag) {
    // Passes read the expression from the pass state, so a change in the setting reaches them only
    // through the rebuild.
    if (expression_.setFlag(flag)) rebuildPassState();
    refreshInspector();
}

std::string FloatNodeReceiver::exprString() const { return expression_.text(); }

void FloatNodeReceiver::setExprString(const std::string& text) {
    if (!expression_.setText(text)) return;
    rebuildPassState();
    refreshInspector();
}
