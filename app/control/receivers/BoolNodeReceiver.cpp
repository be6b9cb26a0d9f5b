/*
 * Turns numeric OSC values into an on/off state by a threshold and tells the delegate about it,
 * either as toggles on edges or as the state itself. nodeReceivedOSCMessage does this work, and
 * enabling the receiver runs the node's last message through it again. Both modes use lastValSent_
 * as their memory for edges and repeats. Snapshots hold this class's settings only where they
 * differ from the defaults, so createSnapshot, loadSnapshotAndOutput, defaultState and
 * resetToDefault must agree on those defaults.
 */
#include "app/control/receivers/BoolNodeReceiver.h"

#include <algorithm>
#include <cmath>

#include "app/control/receivers/OlderSnapshotFormats.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCSenderText.h"

Ref<BoolNodeReceiver> BoolNodeReceiver::createWithSrc(const std::string& src, bool enabled) {
    return makeReceiver<BoolNodeReceiver>(src, enabled);
}

// Settings left out take their defaults on loading: toggle on latched rises, with a threshold of
// 0.1.
Value BoolNodeReceiver::createGenericToggleOnInputSnapshot() {
    return Value::dictionary({{"wantsEnbl", true}, {"src", kNoSrcChosen}});
}

// Without the latch every value that counts as on toggles: 0.5 followed by 0.7 fires twice, where
// the latch would allow one.
Value BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot() {
    return Value::dictionary(
        {{"wantsEnbl", true}, {"src", kNoSrcChosen}, {"tog", true}, {"rise", true}, {"fall", false}, {"ltch", false}});
}

Value BoolNodeReceiver::createGenericValFromInputSnapshot() {
    return Value::dictionary({{"wantsEnbl", true}, {"src", kNoSrcChosen}, {"tog", false}});
}

// Gives null when the dictionary is not in this format, an empty dictionary when the sync array
// yields no path, and otherwise a snapshot for loadSnapshotAndOutput.
Value BoolNodeReceiver::_convertB7ButtonSnapDict(const Value& dict) {
    if (!dict.isDictionary() || !dict.has("triggerMode") || !dict["syncArray"].isArray()) return Value();
    Value result = Value::dictionary();
    std::optional<std::string> path = oldformats::pathFromSyncArray(dict["syncArray"]);
    if (!path) return result;
    result.set("src", *path);
    if (dict.has("syncFlag") && dict["syncFlag"].toBool(false)) {
        // With sync off the source is kept without wantsEnbl, except that /Mouse/X then counts as
        // no receiver at all.
        result.set("wantsEnbl", true);
    } else if (*path == "/Mouse/X") {
        return Value();
    }
    if (dict["threshVal"].isNumber() && dict["threshVal"].toDouble() != 0.1) result.set("thr", dict["threshVal"]);
    // Mode 1 toggles; another number, or none, follows the value. This key is written in either
    // case, while thr, rise and fall are written only when they differ from the defaults.
    result.set("tog", dict["triggerMode"].toInt(0) == 1);
    if (dict.has("triggerOnRise") && !dict["triggerOnRise"].toBool(true)) result.set("rise", false);
    if (dict.has("triggerOnFall") && dict["triggerOnFall"].toBool(false)) result.set("fall", true);
    return result;
}

// ---- snapshots

Value BoolNodeReceiver::createSnapshot() {
    Value snap = KXNodeReceiver::createSnapshot();
    if (snap.isNull()) return snap;
    // Narrowed to a float, so 0.3 is stored as about 0.30000001.
    if (thresh() != 0.1) snap.set("thr", static_cast<float>(thresh()));
    if (listItemIndex() != 0) snap.set("LII", listItemIndex());
    if (!latchFlag()) snap.set("ltch", false);
    if (!toggleOnInputFlag()) snap.set("tog", false);
    if (!triggerOnRiseFlag()) snap.set("rise", false);
    if (triggerOnFallFlag()) snap.set("fall", true);
    if (invertFlag()) snap.set("inv", true);
    return snap;
}

void BoolNodeReceiver::addSnapshotToArray(Value& array) {
    Value snap = createSnapshot();
    if (!snap.isNull()) array.push_back(std::move(snap));
}

void BoolNodeReceiver::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary()) return;
    // A missing key sets the default instead of keeping the present setting, which is what lets
    // createSnapshot leave defaults out.
    double thr = snap["thr"].toDouble(0.1);
    thresh_ = std::isfinite(thr) ? thr : 0.1;
    // An index that does not fit leaves the present one; a missing key gives 0.
    if (int64_t index = snap["LII"].toInt(0); index >= 0 && index <= INT32_MAX)
        listItemIndex_ = static_cast<int32_t>(index);
    latchFlag_ = snap["ltch"].toBool(true);
    toggleOnInputFlag_ = snap["tog"].toBool(true);
    triggerOnRiseFlag_ = snap["rise"].toBool(true);
    triggerOnFallFlag_ = snap["fall"].toBool(false);
    invertFlag_ = snap["inv"].toBool(false);
    // Comes last so that whatever the base class sets off while loading, such as
    // enableFlagChanged, already finds the new settings.
    KXNodeReceiver::loadSnapshotAndOutput(snap, output);
}

// ---- receiving

void BoolNodeReceiver::nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) {
    if (objectDeleted() || !msg) return;
    if (echoEnabled() && echoOutPortName().empty()) refreshEchoOutPortName();
    const OSCValue* value = pickValue(*msg, listItemIndex());
    // A message without a usable number changes nothing, not even lastValSent_.
    if (!value || !value->hasNumericValue()) return;
    double v = value->calculateDoubleValue();
    double t = thresh();
    // At a threshold of 0 the comparison is strict, since v >= 0 would make 0 count as on and the
    // state could not fall. With 0.1, the value 0.1 is on and 0.05 off; with 0, the value 0 is off
    // and 0.01 on.
    bool on = (t > 0 && v >= t) || (t == 0 && v > 0);
    auto d = delegateAs<BoolReceiverDelegateProtocol>();
    // Skipped output silences the delegate only; lastValSent_ is still kept up to date.
    bool tell = d && !skipAllOutput();
    if (toggleOnInputFlag()) {
        bool last = lastValSent();
        // With the default flags the values 0, 1, 1, 0 fire once, at the first 1. With the fall
        // flag the last 0 fires too; without the latch the second 1 does.
        bool fire =
            on ? (triggerOnRiseFlag() && (!last || !latchFlag())) : (triggerOnFallFlag() && (last || !latchFlag()));
        if (fire) {
            // Stored before the call, so a delegate that reads lastValSent() during a toggle sees
            // the new state. In the branch below it still sees the former one.
            lastValSent_ = on;
            if (tell) d->boolReceiverToggleReceived(this);
        } else {
            if (tell) d->boolReceiverValReceivedButNoActionTaken(this);
            lastValSent_ = on;
        }
    } else if (std::isnan(v)) {
        // A value to follow that holds no state: the owner only re-shows its own. Infinities
        // (an OSC impulse reads as +infinity) compare as usual.
        // Any sender can repeat it at will: counted per node and sender.
        static logging::RepeatedLines notANumber;
        // Without a node, the message's own address names the source.
        const std::string path = node ? node->fullName() : msg->address();
        notANumber.log(
            path + "\n" + std::to_string(msg->txAddress()),
            "\t\terr: received value is not a number, ignored, -[BoolNodeReceiver nodeReceivedOSCMessage] (" +
                logging::capped(path) + " from " + osc::senderText(*msg) + ")");
        if (tell) d->boolReceiverValReceivedButNoActionTaken(this);
    } else {
        // Inversion applies in value mode only and comes before the latch, so lastValSent_ then
        // holds the inverted state. On a fresh inverted receiver a first 1 gives off, equals the
        // initial false and is treated as a repeat.
        bool state = invertFlag() ? !on : on;
        if (latchFlag() && state == lastValSent()) {
            // A repeat is not handed to the delegate, but the last echo goes out again.
            if (!skipAllOutput()) resendLastEchoMsg();
        } else {
            lastValSent_ = state;
            if (tell) d->boolReceiverValueReceived(this, state);
        }
    }
    if (inspected()) {
        if (auto inspector = inspectorInstance().get()) inspector->updateLevelViewImmediately(v);
    }
}

// Replaying the last message lets a receiver take up its node's present state at once; in toggle
// mode this can fire. It runs before the output check because lastValSent_ has to follow even when
// output is skipped.
void BoolNodeReceiver::enableFlagChanged() {
    if (enabled()) {
        if (auto node = srcNode()) {
            if (auto msg = node->lastReceivedMessage()) nodeReceivedOSCMessage(node, msg);
        }
    }
    if (skipAllOutput()) return;
    if (auto d = delegateAs<BoolReceiverDelegateProtocol>()) d->boolReceiverEnableFlagChanged(this);
}

// ---- learning

void BoolNodeReceiver::applyDefaultTriggerMode(const char* defaultsKey) {
    if (objectDeleted()) return;
    Value mode = UserDefaults::standard().objectForKey(defaultsKey);
    // A missing default or 0 selects toggle mode, other numbers value mode.
    setToggleOnInputFlag(mode.isNull() || mode.toInt(0) == 0);
}

void BoolNodeReceiver::midiDetectNotification(const Notification& note) {
    // The detect flag is read before the base class handles the notification, so the trigger mode
    // is applied even if detection ends there.
    if (objectDeleted() || !detectFlag()) return;
    KXNodeReceiver::midiDetectNotification(note);
    applyDefaultTriggerMode("BoolRxrDefMIDITriggerMode");
}

void BoolNodeReceiver::oscDetectNotification(const Notification& note) {
    if (objectDeleted() || !detectFlag()) return;
    KXNodeReceiver::oscDetectNotification(note);
    applyDefaultTriggerMode("BoolRxrDefOSCTriggerMode");
}

// ---- settings

bool BoolNodeReceiver::delegateAcceptsPath(const std::string& path) {
    auto d = delegateAs<BoolReceiverDelegateProtocol>();
    // Without a delegate every path is accepted.
    return !d || d->boolReceiverIsPathSafe(this, path);
}

// The delegate has no call of its own for the echo switch and hears of it as a change of the
// enable flag.
void BoolNodeReceiver::echoSwitchSet() {
    if (auto d = delegateAs<BoolReceiverDelegateProtocol>()) d->boolReceiverEnableFlagChanged(this);
}

// Comparing with exactly 0.1 works because the initializer, resetToDefault and a snapshot without
// thr all give that same literal.
bool BoolNodeReceiver::defaultState() const {
    return KXNodeReceiver::defaultState() && thresh() == 0.1 && listItemIndex() == 0 && latchFlag() &&
           toggleOnInputFlag() && triggerOnRiseFlag() && !triggerOnFallFlag() && !invertFlag();
}

void BoolNodeReceiver::resetToDefault() {
    KXNodeReceiver::resetToDefault();
    thresh_ = 0.1;
    listItemIndex_ = 0;
    // Forgetting the last state makes the next value that is on count as a rise.
    lastValSent_ = false;
    toggleOnInputFlag_ = true;
    triggerOnRiseFlag_ = true;
    triggerOnFallFlag_ = false;
    latchFlag_ = true;
    invertFlag_ = false;
    refreshInspector();
}

void BoolNodeReceiver::setThresh(double value) {
    // NaN has to be refused first, as clamp would return it unchanged; infinities end at 0 or 1.
    if (objectDeleted() || std::isnan(value)) return;
    thresh_ = std::clamp(value, 0.0, 1.0);
    refreshInspector();
}

void BoolNodeReceiver::setListItemIndex(int32_t index) {
    if (objectDeleted() || index < 0) return;
    listItemIndex_ = index;
    refreshInspector();
}

void BoolNodeReceiver::setLatchFlag(bool flag) { storeSetting(latchFlag_, flag); }
void BoolNodeReceiver::setToggleOnInputFlag(bool flag) { storeSetting(toggleOnInputFlag_, flag); }
void BoolNodeReceiver::setTriggerOnRiseFlag(bool flag) { storeSetting(triggerOnRiseFlag_, flag); }
void BoolNodeReceiver::setTriggerOnFallFlag(bool flag) { storeSetting(triggerOnFallFlag_, flag); }
void BoolNodeReceiver::setInvertFlag(bool flag) { storeSetting(invertFlag_, flag); }
