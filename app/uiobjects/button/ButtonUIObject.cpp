/*
 * Keeps a button's state and carries values between its inputs and outputs. Mouse values, received
 * values and restored states end in setBoolValueAndOutput or toggle, which bang when output is
 * wanted, push to the senders and echo to the receivers. While soft takeover is armed in mode 2,
 * received values are held back until one equals lastReceivedMouseValue_. Snapshot loads are
 * filtered by localPresetUpdateFlag_, which therefore has to be stored before a load starts.
 * Setters do nothing on a deleted button, and the class settings are process-wide atomics that are
 * read when needed or copied into new buttons.
 */
#include "app/uiobjects/button/ButtonUIObject.h"

#include <cmath>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/button/ButtonColors.h"
#include "app/uiobjects/button/ButtonViewProtocol.h"
#include "platform/foundation/Log.h"

std::atomic<int32_t> gButtonSoftTakeoverMode{0};
std::atomic<int32_t> gButtonSoftTakeoverDSMode{0};
std::atomic<int32_t> gButtonEchoMIDINoteOn{127};
std::atomic<int32_t> gButtonEchoMIDINoteOff{0};

namespace {
// A MIDI value from anything numeric: the integer part clamped to 0-127, a log line when it
// was out of range; fallback for what is no finite number.
int32_t velocityFrom(const Value& v, int32_t fallback, const char* op) {
    // A missing setting is normal and takes the fallback without a log line; only a value that is
    // present but unusable is logged.
    if (v.isNull()) return fallback;
    const double d = v.isNumber() ? v.toDouble(NAN) : NAN;
    if (!std::isfinite(d)) {
        KXLog("\t\terr: echo velocity is not a number, %d used, %s", fallback, op);
        return fallback;
    }
    // The fraction is dropped before the range check: 127.9 becomes 127 with no log line, while
    // 130 becomes 127 and is logged.
    const double clamped = std::clamp(std::trunc(d), 0.0, 127.0);
    if (clamped != std::trunc(d)) KXLog("\t\terr: echo velocity %g clamped to %d, %s", d, int(clamped), op);
    return int32_t(clamped);
}

int32_t clampedVelocity(int32_t v, const char* op) { return velocityFrom(Value(int64_t(v)), 0, op); }

bool isMIDIOrOSC(int64_t srcType) { return srcType == kNodeReceiverSrcMIDI || srcType == kNodeReceiverSrcOSC; }
}  // namespace

// ---- class set-up and lifecycle ------------------------------------------------------------------

void ButtonUIObject::classInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        loadClassSettings(UserDefaults::standard());
        buttoncolors::loadStoredColors(UserDefaults::standard(), *buttontheme::colorDict());
    });
}

void ButtonUIObject::loadClassSettings(const UserDefaults& defaults) {
    constexpr const char* op = "+[ButtonUIObject initialize]";
    // A missing key leaves the field as it is, while a value that is no number or lies outside 0
    // to 2 switches the mode off. Fractions are cut, so 1.7 is stored as mode 1.
    auto mode = [&](const char* key, std::atomic<int32_t>& field) {
        const Value v = defaults.objectForKey(key);
        if (v.isNull()) return;
        const double d = v.isNumber() ? v.toDouble(NAN) : NAN;
        if (!std::isfinite(d) || d < 0 || d > 2) {
            KXLog("\t\terr: %s is not a soft takeover mode, off used, %s", key, op);
            field.store(0);
            return;
        }
        field.store(int32_t(d));
    };
    mode("buttonSoftTakeoverMode", gButtonSoftTakeoverMode);
    mode("buttonSoftTakeoverDSMode", gButtonSoftTakeoverDSMode);
    gButtonEchoMIDINoteOn.store(velocityFrom(defaults.objectForKey("buttonEchoMIDINoteOn"), 127, op));
    gButtonEchoMIDINoteOff.store(velocityFrom(defaults.objectForKey("buttonEchoMIDINoteOff"), 0, op));
}

Ref<ButtonUIObject> ButtonUIObject::make() {
    // The class settings must be loaded before the item is made, because generalInit copies the
    // echo velocities out of them.
    classInit();
    return makeItem<ButtonUIObject>();
}

Ref<ButtonUIObject> ButtonUIObject::makeToggle(const std::string& title) {
    Ref<ButtonUIObject> b = make();
    b->setButtonType(kToggle);
    b->setTitle(title);
    b->setTitle2(title);
    return b;
}

void ButtonUIObject::generalInit() {
    KXUIObject::generalInit();
    // Each button gets its own copy of the two velocities, so a later change of the globals
    // reaches only buttons made after it.
    echoNoteOnVel_.store(clampedVelocity(gButtonEchoMIDINoteOn.load(), "-[ButtonUIObject generalInit]"));
    echoNoteOffVel_.store(clampedVelocity(gButtonEchoMIDINoteOff.load(), "-[ButtonUIObject generalInit]"));
    // The observer holds the button weakly; a strong reference in the callback would keep the
    // button alive for as long as it is registered.
    WeakRef<ButtonUIObject> weak = std::static_pointer_cast<ButtonUIObject>(shared_from_this());
    redrawToken_ = NotificationCenter::defaultCenter().addObserver(kRedrawButtonsNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto self = weak.lock())
                                                                           self->redrawNotification();
                                                                   });
}

std::string ButtonUIObject::description() const { return "<ButtonUIObject " + title() + ">"; }

void ButtonUIObject::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) uninspectThisObject(this);
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    KXUIObject::prepareToBeDeleted();
}

// ---- state -------------------------------------------------------------------------------------

void ButtonUIObject::setBoolValueAndOutput(bool value, bool output) {
    if (deleted()) return;
    if (buttonType() != kMomentary) {
        // A quiet set can be dropped here, before the exchange, so the state, the senders and the
        // echoes all stay untouched.
        if (!output && quietSetWaitsForAction()) return;
        // The exchange stores the new state and yields the old one in a single step, so the
        // comparison in toggleStateSet uses the value that was really replaced.
        toggleStateSet(value_.exchange(value), value, output);
        return;
    }
    // A momentary button keeps no state and fires only on true: a press followed by a release
    // gives one bang, and the false is ignored.
    if (!value) return;
    if (output) bang();
    // This goes out even when output is false; that flag governs only the bang.
    if (senderArray()->count() > 0) pushValThroughSenders(true);
    forEachView([](UIObjectViewProtocol& v) {
        if (auto* b = dynamic_cast<ButtonViewProtocol*>(&v))
            b->setNeedsExtraRedraw();
        else
            v.setNeedsRender();
    });
}

// Senders and receivers get the value even when it did not change, so setting an already lit
// button to on sends on again. Only the redraw depends on a real change.
void ButtonUIObject::toggleStateSet(bool old, bool now, bool output) {
    if (output) bang();
    pushValThroughSenders(now);
    if (old != now) allViewsNeedRender();
}

void ButtonUIObject::toggle() {
    if (deleted()) return;
    if (buttonType() != kToggle) {
        setBoolValueAndOutput(true, true);
        return;
    }
    // One atomic flip: toggles from several threads each take their own turn.
    bool old = value_.load();
    // A failed exchange reloads old, so the next try flips the fresh value. Two toggles starting
    // from off thus go off to on and on to off, and each reports its own step.
    while (!value_.compare_exchange_weak(old, !old)) {}
    toggleStateSet(old, !old, true);
}

void ButtonUIObject::pushValThroughSenders(bool value) {
    // The value to send is built once for all senders, with a flag telling them whether the button
    // is momentary. Disabled senders are passed over, and the echo below follows even when there
    // are no senders.
    if (senderArray()->count() > 0) {
        const SentValue sent = ButtonSentValue{value, buttonType() == kMomentary};
        senderArray()->lockForEach([&](const Ref<DataSender>& ds) {
            if (ds->enabled()) ds->sendValue(sent);
        });
    }
    echoThroughReceivers(value);
}

void ButtonUIObject::echoThroughReceivers(bool value) {
    // Both velocities are read once up front, so all receivers in this pass echo with the same
    // pair.
    const int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    receiverArray()->lockForEach(
        [&](const Ref<KXNodeReceiver>& r) { r->echoBoolValMIDINoteOffMIDINoteOn(value, off, on); });
}

void ButtonUIObject::resendLastEchoMsg() {
    receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { r->resendLastEchoMsg(); });
}

void ButtonUIObject::setLastReceivedMouseValue(bool value) {
    if (deleted()) return;
    // Besides driving the state, this value is the one a received value has to match while soft
    // takeover is armed.
    lastReceivedMouseValue_.store(value);
    setBoolValueAndOutput(value, true);
}

// ---- soft takeover -----------------------------------------------------------------------------

void ButtonUIObject::setSoftTakeoverFlag(bool flag) {
    if (deleted()) return;
    if (!flag) {
        softTakeoverFlag_.store(false);
        return;
    }
    // Setting the flag is a request, not a plain store: armSoftTakeover may send the button back
    // to its last received value, arm it or leave it unarmed, depending on the modes and the
    // enabled sources.
    armSoftTakeover(true);
}

void ButtonUIObject::armSoftTakeover(bool returnToReceived) {
    const int64_t mask = enabledReceiverSrcMask();
    // The negative result must be caught here, since -1 has all bits set and would pass both mask
    // tests below. The flag then keeps its former value.
    if (mask < 0) return;
    bool armed = false;
    // Mode 1 returns the button to the last value of that kind of source, and mode 2 arms the
    // pick-up. With both kinds enabled, one in mode 2 is enough to arm; if both are in mode 1, the
    // data source value is applied last and stays.
    auto kind = [&](int32_t mode, const std::atomic<bool>& last) {
        if (mode == 1 && returnToReceived)
            setBoolValueAndOutput(last.load(), true);
        else if (mode >= 2)
            armed = true;
    };
    if (mask & (kNodeReceiverSrcMIDI | kNodeReceiverSrcOSC))
        kind(gButtonSoftTakeoverMode.load(), lastReceivedMIDIOSCValue_);
    if (mask & kNodeReceiverSrcDataSource) kind(gButtonSoftTakeoverDSMode.load(), lastReceivedDSValue_);
    // Stored after both kinds were looked at, so a button whose sources are all in mode 0 or 1
    // ends up disarmed.
    softTakeoverFlag_.store(armed);
}

void ButtonUIObject::forEachBoolReceiver(const std::function<void(BoolNodeReceiver&)>& fn) const {
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        if (auto* b = dynamic_cast<BoolNodeReceiver*>(r.get())) fn(*b);
    });
}

// Combines the source types of the receivers that deliver a value. Those that are disabled or flip
// the button on input do not count, and -1 says that none is left.
int64_t ButtonUIObject::enabledReceiverSrcMask() const {
    if (deleted()) return -1;
    int64_t mask = 0;
    bool any = false;
    forEachBoolReceiver([&](BoolNodeReceiver& r) {
        if (!r.enabled() || r.toggleOnInputFlag()) return;
        mask |= r.srcType();
        any = true;
    });
    return any ? mask : -1;
}

// ---- appearance ----------------------------------------------------------------------------------

std::string ButtonUIObject::title() const {
    std::lock_guard lock(titleLock_);
    return title_;
}

void ButtonUIObject::setTitle(const std::string& title) {
    if (deleted()) return;
    {
        // The lock covers just the assignment. It is released before the views are told, so code
        // that reads title() in response finds it free.
        std::lock_guard lock(titleLock_);
        title_ = title;
    }
    allViewsNeedRender();
    updateGLViewLabels();
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

std::string ButtonUIObject::title2() const {
    std::lock_guard lock(titleLock_);
    return title2_;
}

void ButtonUIObject::setTitle2(const std::string& title) {
    if (deleted()) return;
    {
        std::lock_guard lock(titleLock_);
        title2_ = title;
    }
    allViewsNeedRender();
    updateGLViewLabels();
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

void ButtonUIObject::updateGLViewLabels() const {
    forEachView([](UIObjectViewProtocol& v) {
        if (v.drawsInGL())
            if (auto* b = dynamic_cast<ButtonViewProtocol*>(&v)) b->_updateLabelFontAttribs();
    });
}

void ButtonUIObject::setButtonType(int64_t type) {
    if (deleted()) return;
    // The button is switched off while it still has its old type, because once it is momentary
    // setBoolValueAndOutput ignores false and the senders would never hear of the off.
    if (type == kMomentary && buttonType() != kMomentary && boolValue()) setBoolValueAndOutput(false, true);
    buttonType_.store(type);
    // Echoes are blocked for momentary buttons, which have no lasting state to report;
    // createNewReceiver applies the same rule to receivers added later.
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { r->setEchoAllowed(type != kMomentary); });
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

void ButtonUIObject::setButtonDrawType(int64_t type) {
    if (deleted()) return;
    // The exchange returns the former type, so setting the same type again costs no sprite update.
    if (buttonDrawType_.exchange(type) != type) allViewsSpritesNeedUpdate();
}

void ButtonUIObject::setEchoNoteOnVel(int32_t velocity) {
    if (deleted()) return;
    echoNoteOnVel_.store(clampedVelocity(velocity, "-[ButtonUIObject setEchoNoteOnVel:]"));
    // The present state is echoed again at once, so the new velocity takes effect without waiting
    // for the next press.
    echoThroughReceivers(boolValue());
    refreshInspectorTables();
}

void ButtonUIObject::setEchoNoteOffVel(int32_t velocity) {
    if (deleted()) return;
    echoNoteOffVel_.store(clampedVelocity(velocity, "-[ButtonUIObject setEchoNoteOffVel:]"));
    echoThroughReceivers(boolValue());
    refreshInspectorTables();
}

// ---- snapshots -----------------------------------------------------------------------------------

Value ButtonUIObject::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    if (!snap.isDictionary()) snap = Value::dictionary();
    // Without this key a load leaves the state alone, which suits a momentary button.
    if (buttonType() != kMomentary) snap.set("val", boolValue());
    return snap;
}

Value ButtonUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createSnapshot();
    if (!snap.isDictionary()) snap = Value::dictionary();
    // Only velocities other than 127 and 0 are written, and loadSnapshotAndOutput fills in the
    // same two numbers for missing keys. These must stay in step: with user defaults of 100 and 0,
    // a new button writes echNOn as 100 and gets 100 back.
    if (echoNoteOnVel() != 127) snap.set("echNOn", echoNoteOnVel());
    if (echoNoteOffVel() != 0) snap.set("echNOff", echoNoteOffVel());
    return snap;
}

void ButtonUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    const SnapshotLoading loading(*this);
    // A preset triggered earlier may have left a partial flag behind, which would make this load
    // skip senders, receivers or the state.
    localPresetUpdateFlag_.store(ButtonUIObjectPreset::kRestoreAll);
    if (snap.isDictionary()) {
        constexpr const char* op = "-[ButtonUIObject loadSnapshot:andOutput:]";
        // The velocities are in place before the base class loads the rest, so echoes sent from
        // then on use the restored values.
        echoNoteOnVel_.store(velocityFrom(snap["echNOn"], 127, op));
        echoNoteOffVel_.store(velocityFrom(snap["echNOff"], 0, op));
    }
    KXUIObject::loadSnapshotAndOutput(snap, output);
}

void ButtonUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    const SnapshotLoading loading(*this);
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    if (!snap.isDictionary()) return;
    const int32_t flag = localPresetUpdateFlag();
    const Value& val = snap["val"];
    // A snapshot without a numeric val keeps the current state, as does a preset that does not
    // restore the state.
    if ((flag & ButtonUIObjectPreset::kRestoreState) && buttonType() != kMomentary && val.isNumber())
        setBoolValueAndOutput(val.toBool(), output);
    // The restored value becomes the one to match. If it is true and mode 2 applies, a received
    // false is ignored until the source delivers true. A missing val counts as false here.
    if ((flag & ButtonUIObjectPreset::kRestoreReceivers) && hasEnabledNonToggleReceiver()) {
        // Only pick-up: a load never sends the state back to what a receiver last delivered.
        lastReceivedMouseValue_.store(val.toBool(false));
        armSoftTakeover(false);
    }
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

// The preset flag decides whether the saved senders replace the present ones; without its bit the
// call does nothing.
void ButtonUIObject::loadSenderSnapArray(const Value& array) {
    if (localPresetUpdateFlag() & ButtonUIObjectPreset::kRestoreSenders) KXUIObject::loadSenderSnapArray(array);
}

void ButtonUIObject::loadReceiverSnapArray(const Value& array) {
    if (!(localPresetUpdateFlag() & ButtonUIObjectPreset::kRestoreReceivers)) return;
    KXUIObject::loadReceiverSnapArray(array);
    // With an empty receiver list there is no receiver to report a change, so the inspector and
    // the views are refreshed from here, using a null receiver.
    if (receiverArray()->count() == 0) boolReceiverEnableFlagChanged(nullptr);
}

// The stored value counts only for buttons that keep a state; a momentary one is at its default as
// soon as the base class says so.
bool ButtonUIObject::defaultState() const {
    return KXUIObject::defaultState() && (buttonType() == kMomentary || boolValue() == defaultValue());
}

void ButtonUIObject::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    KXUIObject::resetToDefaultAndOutput(output);
    // On a momentary button a default of false does nothing here, while a default of true fires
    // it.
    setBoolValueAndOutput(defaultValue(), output);
    allViewsSpritesNeedUpdate();
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

bool ButtonUIObject::_isB7SnapDict(const Value& dict) { return dict.isDictionary() && dict.has("buttonValue"); }

// Rewrites a dictionary with a buttonValue key into the keys used by snapshots here: the value
// becomes val, and a converted receiver becomes the single entry of rcvrs. A buttonValue that is
// no number leaves val out.
Value ButtonUIObject::_convertB7SnapDict(const Value& dict) {
    if (!_isB7SnapDict(dict)) return Value();
    Value out = Value::dictionary();
    if (dict["buttonValue"].isNumber()) out.set("val", dict["buttonValue"].toBool());
    Value receiver = BoolNodeReceiver::_convertB7ButtonSnapDict(dict);
    if (!receiver.isNull()) out.set("rcvrs", Value::array({receiver}));
    return out;
}

// ---- receivers and senders -----------------------------------------------------------------------

Ref<KXNodeReceiver> ButtonUIObject::makeReceiverWithSrc(const std::string& src, bool enabled) {
    return BoolNodeReceiver::createWithSrc(src, enabled);
}

Ref<KXNodeReceiver> ButtonUIObject::createNewReceiver() {
    Ref<KXNodeReceiver> r = KXUIObject::createNewReceiver();
    if (!r) return nullptr;
    // A new receiver has to learn the echo rule of the current type, since setButtonType reaches
    // only receivers that exist when it is called.
    r->setEchoAllowed(buttonType() != kMomentary);
    if (inspected()) inspectorInstance().setNeedsRefresh();
    return r;
}

void ButtonUIObject::deleteReceiverAtIndex(int32_t index) {
    if (deleted()) return;
    KXUIObject::deleteReceiverAtIndex(index);
    refreshInspectorTables();
}

void ButtonUIObject::deleteSenderAtIndex(int32_t index) {
    if (deleted()) return;
    KXUIObject::deleteSenderAtIndex(index);
    refreshInspectorTables();
}

Ref<DataSender> ButtonUIObject::createNewSender() {
    Ref<DataSender> sender =
        createNewSenderWithTypes(MIDISenderType::SingleNote | MIDISenderType::NoteRange | MIDISenderType::Controller,
                                 MIDISenderType::Controller, DMXSenderType::ChannelValue, DMXSenderType::ChannelValue);
    if (sender && inspected()) inspectorInstance().setNeedsRefresh();
    return sender;
}

void ButtonUIObject::setUIItemDescription(const std::string& description) {
    // For a description of Page and a title of Play the result is Page -> 'Play' Button. The title
    // is read at the time of the call, so a later setTitle does not alter it.
    KXUIObject::setUIItemDescription(description + " -> '" + title() + "' Button");
}

void ButtonUIObject::dataSourceDropHappened(const Value& dict) {
    if (deleted() || !dict["BoolNodeReceiver"].isDictionary()) return;
    // The drop loads into the first receiver; a new one is made only when the button has none, so
    // repeated drops do not pile up receivers.
    Ref<KXNodeReceiver> first = receiverArray()->lockFirstObject();
    if (!first) first = createNewReceiver();
    if (first) first->loadSnapshot(dict["BoolNodeReceiver"]);
}

// A path is refused only when a delegate of the right kind says so; without one, or on a deleted
// button, the answer is true.
bool ButtonUIObject::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    auto d = std::dynamic_pointer_cast<ButtonUIObjDelegateProtocol>(delegate());
    return !d || d->isReceiverPathSafeForButton(receiver, path, this);
}

void ButtonUIObject::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    // A value arriving while the button must not react is not even remembered, so a later return
    // in mode 1 uses the last one that got past this check.
    if (deleted() || !receiver || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    // Recorded before the takeover test, so that values held back there are still known when
    // armSoftTakeover returns the button to what its source last sent.
    lastReceivedValue_.store(value);
    const bool midiOSC = isMIDIOrOSC(receiver->srcType());
    (midiOSC ? lastReceivedMIDIOSCValue_ : lastReceivedDSValue_).store(value);
    // The mode is checked again along with the flag, so turning soft takeover off lets values
    // through at once even if the flag is still set.
    if (softTakeoverFlag_.load() && (midiOSC ? gButtonSoftTakeoverMode : gButtonSoftTakeoverDSMode).load() >= 2) {
        if (value != lastReceivedMouseValue_.load()) return;  // not picked up yet
        softTakeoverFlag_.store(false);
    }
    setBoolValueAndOutput(value, true);
}

void ButtonUIObject::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    // A flip carries no value that could match, so it ends a pending takeover and acts
    // immediately.
    softTakeoverFlag_.store(false);
    toggle();
}

void ButtonUIObject::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    // The last echo is sent again because the source may have changed its own display although the
    // button did nothing. Only visibility is tested here, so this also happens while the mouse is
    // down.
    if (!deleted() && receiver && !skipReceivedValBecauseNotVisible()) receiver->resendLastEchoMsg();
}

void ButtonUIObject::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) {
    if (deleted()) return;
    // A learned or picked source shows in the receive table at once.
    if (inspected()) inspectorInstance().setTablesNeedRefresh();
    updateGLViewLabels();
    allViewsNeedRender();
    // The refreshes above come before this test, so the display is brought up to date even when
    // the value must not be taken over.
    if (skipReceivedValBecauseMouseDownOrNotVisible()) return;
    // A toggle takes the present state of the hardware it was just bound to.
    if (buttonType() != kMomentary && receiver && receiver->enabled() && outputOnReceiverUpdate() &&
        !receiver->toggleOnInputFlag())
        receiver->bang();
}

// ---- presets -------------------------------------------------------------------------------------

Ref<KXUIObjectPreset> ButtonUIObject::createNewPreset() {
    if (deleted()) return nullptr;
    auto preset = ButtonUIObjectPreset::createWithObject(std::static_pointer_cast<KXUIObject>(shared_from_this()));
    if (!preset) return nullptr;
    // The name is picked before the preset joins the array, so the new preset's own name plays no
    // part in the search for a unique one.
    preset->setPresetName(getUniquePresetName());
    presetArray()->lockAddObject(preset);
    applyPresetLabelAttribs();
    allViewsSpritesNeedUpdate();
    if (inspected()) inspectorInstance().setNeedsRefresh();
    return preset;
}

void ButtonUIObject::deletePresetAtIndex(int32_t index) {
    if (deleted()) return;
    KXUIObject::deletePresetAtIndex(index);
    refreshInspectorTables();
}

void ButtonUIObject::presetUpdated(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset) return;
    // Only this preset's label is restyled, whereas createNewPreset and its call without arguments
    // cover the whole set.
    applyPresetLabelAttribs(preset, getPartialRelevantColorDict());
    allViewsNeedRender();
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

void ButtonUIObject::presetTriggered(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset || !preset->hasSnap()) return;
    auto buttonPreset = std::dynamic_pointer_cast<ButtonUIObjectPreset>(preset);
    // The flag has to be stored before the load, which reads it to decide what to restore. A
    // preset of another class carries no flag and restores everything.
    localPresetUpdateFlag_.store(buttonPreset ? buttonPreset->presetUpdateFlag() : ButtonUIObjectPreset::kRestoreAll);
    loadLocalSnapshot(preset->snap());
}

// ---- inspection ----------------------------------------------------------------------------------

TablesInspectorSlot& ButtonUIObject::inspectorInstance() {
    // The slot is created on first use and never destroyed, so buttons torn down late in the
    // process can still uninspect themselves.
    static auto* slot = new TablesInspectorSlot;
    return *slot;
}

void ButtonUIObject::inspectThisObject(const Ref<ButtonUIObject>& button) {
    // A null or disabled button is turned away before anything is uninspected, so the current
    // inspection survives such a call.
    if (!button || !button->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(button);
}

void ButtonUIObject::inspectThisObjectToo(const Ref<ButtonUIObject>& button) {
    if (!button || !button->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObjectToo(button);
}

void ButtonUIObject::uninspectThisObject(const ButtonUIObject* button) {
    if (button) inspectorInstance().uninspectThisObject(button);
}

void ButtonUIObject::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> ButtonUIObject::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
