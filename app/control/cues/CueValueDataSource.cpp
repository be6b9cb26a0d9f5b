/*
 * Keeps the type, range, list of possible values and senders of one cue value, which is tied to a
 * node of the address space. Snapshots, setters and dropped remote values write to the same props
 * and value list. The type decides which kinds of sender are offered and how listed values are
 * stored and titled. propLock_ covers the props, the node, the delegate, the sender list pointer
 * and the pop-up cell, while valsLock_ covers the possible values. Changes are reported to a
 * weakly held delegate after these locks are released.
 */
#include "app/control/cues/CueValueDataSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/control/ground/ControlClock.h"
#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/osc/OSCPath.h"

namespace {
bool supportsPossibleVals(int64_t type) {
    return type == kCueTypeFloat || type == kCueTypeIndex || type == kCueTypeString;
}

// A finite number from a snapshot or a remote range, else nullopt.
std::optional<double> finiteNumber(const Value& v) {
    if (!v.isNumber()) return std::nullopt;
    double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

Value colorToValue(const OSCColor& c) { return Value::array({c.red, c.green, c.blue, c.alpha}); }

std::optional<OSCColor> colorFromValue(const Value& v) {
    if (!v.isArray() || v.size() < 3 || v.size() > 4) return std::nullopt;
    // Alpha starts at 1, so a three-part colour such as [1, 0.5, 0] loads as opaque. One part that
    // is not a finite number rejects the whole colour.
    double parts[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        auto d = finiteNumber(v.at(i));
        if (!d) return std::nullopt;
        parts[i] = *d;
    }
    return OSCColor{parts[0], parts[1], parts[2], parts[3]};
}

// A node name fit for the main address space made from a remote node's name; "" when
// nothing usable is left.
std::string sanitizedNodeName(const std::string& name) {
    std::string path = osc::stringBySanitizingForOSCPath(name);
    std::string trimmed = osc::trimFirstAndLastSlashes(path);
    return osc::isValidNodeName(trimmed) ? trimmed : std::string();
}
}  // namespace

CueValueDataSource::CueValueDataSource(const Ref<OSCNode>& node, int64_t type)
    : cueNode_(node), dataSenders_(MutLockArray<DataSender>::make()), lastUpdateStart_(controlclock::now()) {
    dmxEventLatch_.start.store(controlclock::now());
    props_.type = type;
    // Only an index cue starts with its lower limit switched on. Loading a snapshot or dropping a
    // remote value sets the flag anew.
    props_.hasMin = type == kCueTypeIndex;
}

Ref<CueValueDataSource> CueValueDataSource::createWithNode(const Ref<OSCNode>& node, int64_t type) {
    // The node is held weakly, so the data source does not keep it alive. Code that needs it takes
    // a strong reference through cueNode() or settings() and has to allow for null.
    if (!node) return nullptr;
    return makeObject<CueValueDataSource>(node, type);
}

void CueValueDataSource::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // This has to come before the base class call: setColorMode returns at once when
    // objectDeleted() is true, and the colour sub-nodes would then stay in the address space.
    setColorMode(0);
    setDelegate(nullptr);
    Object::prepareToBeDeleted();
    Ref<OSCNode> node;
    Ref<MutLockArray<DataSender>> senders;
    {
        // The members are taken out under the lock and disposed of after it is released. The swap
        // leaves dataSenders_ null, which is why users of senderArray() test the result. cueNode_
        // is locked directly because cueNode() returns null for a deleted object.
        std::lock_guard lk(propLock_);
        node = cueNode_.lock();
        cueNode_.reset();
        senders.swap(dataSenders_);
    }
    if (node) {
        if (auto space = node->addressSpace()) space->setNode(nullptr, node->fullName());
    }
    if (senders) {
        for (auto& sender : senders->lockCreateArrayCopy()) sender->prepareToBeDeleted();
        senders->lockRemoveAllObjects();
    }
}

CueValueDataSource::Settings CueValueDataSource::settings() const {
    // One lock for the whole copy, so the props and the node in the result belong to the same
    // moment. The node is a strong reference and stays alive as long as the caller keeps the
    // Settings.
    std::lock_guard lk(propLock_);
    Settings s;
    static_cast<Props&>(s) = props_;
    s.node = cueNode_.lock();
    return s;
}

// Writes one prop, chosen by member pointer, and reports it once the lock is released, since
// delegate() takes propLock_ itself. The optional flag is passed on as displayNeedsUpdate; nullopt
// stores the value without telling the delegate.
template <class T>
void CueValueDataSource::setSetting(T Props::*field, T value, std::optional<bool> tellDelegate) {
    {
        std::lock_guard lk(propLock_);
        props_.*field = value;
    }
    if (tellDelegate) changed(*tellDelegate);
}

void CueValueDataSource::changed(bool displayNeedsUpdate) {
    auto d = delegate();
    // weak_from_this().lock() gives null when no shared reference is left, for instance during
    // destruction, and the delegate is then not called.
    auto self = std::static_pointer_cast<CueValueDataSource>(weak_from_this().lock());
    if (d && self) d->cueValueDataSourceChanged(self, displayNeedsUpdate);
}

void CueValueDataSource::possibleValsChanged(const std::vector<OSCValue>& old) {
    auto d = delegate();
    auto self = std::static_pointer_cast<CueValueDataSource>(weak_from_this().lock());
    if (d && self) d->cueValueDataSourcePossibleValsChangedFrom(self, old);
}

// ---- snapshot

Value CueValueDataSource::createSnapshot() const {
    Settings s = settings();
    Value snap = Value::dictionary({{"type", s.type}});
    if (s.node) {
        if (auto name = s.node->nodeName(); !name.empty()) snap.set("nodeName", name);
    }
    Value senders(Value::Array{});
    if (auto list = senderArray()) {
        for (auto& sender : list->lockCreateArrayCopy()) sender->addSnapshotToArray(senders);
    }
    snap.set("dataSenders", senders);
    snap.set("fadeCurve", s.fadeCurve);
    // The limits have no flags of their own in the snapshot: the presence of minVal or maxVal is
    // what loadSnapshot reads back as hasMin or hasMax.
    if (s.hasMin) snap.set("minVal", s.minVal);
    if (s.hasMax) snap.set("maxVal", s.maxVal);
    snap.set("usePossibleVals", s.usePossibleVals);
    auto vals = possibleVals();
    // Each value is written in the form of the cue's type, so loadSnapshot needs the type to read
    // the list back. With an empty list or a type without listed values the key is left out.
    if (!vals.empty() && (supportsPossibleVals(s.type) || s.type == kCueTypeColor)) {
        Value list(Value::Array{});
        for (const auto& v : vals) {
            switch (s.type) {
                case kCueTypeFloat: list.push_back(static_cast<float>(v.calculateDoubleValue())); break;
                case kCueTypeIndex: list.push_back(v.calculateIntValue()); break;
                case kCueTypeColor: list.push_back(colorToValue(v.colorValue())); break;
                default: list.push_back(v.calculateStringValue()); break;
            }
        }
        snap.set("possibleVals", list);
    }
    return snap;
}

void CueValueDataSource::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || objectDeleted()) return;
    // The type goes first because later steps depend on it: createDataSender configures each
    // sender by it, and the possible values are filtered by it. It is stored directly, without the
    // delegate call and the sender update that setType makes.
    if (const Value& v = snap["type"]; v.isInteger()) {
        std::lock_guard lk(propLock_);
        props_.type = v.toInt();
    }
    if (const Value& v = snap["nodeName"]; v.isString()) {
        if (auto node = cueNode()) node->setNodeName(v.asString());
    }
    if (const Value& list = snap["dataSenders"]; list.isArray()) {
        if (auto senders = senderArray()) {
            // The old senders are copied, taken off the list and only then disposed of, so the
            // shared list does not hand out a sender that is being torn down. A snapshot without a
            // dataSenders array leaves the present senders in place.
            auto old = senders->lockCreateArrayCopy();
            senders->lockRemoveAllObjects();
            for (auto& sender : old) sender->prepareToBeDeleted();
        }
        for (const Value& entry : list.asArray()) {
            if (!entry.isDictionary()) continue;
            // createDataSender applies the defaults of the type first, and the saved entry is
            // loaded on top of them.
            if (auto sender = createDataSender()) sender->loadSnapshot(entry);
        }
    }
    auto minVal = finiteNumber(snap["minVal"]);
    auto maxVal = finiteNumber(snap["maxVal"]);
    {
        std::lock_guard lk(propLock_);
        if (const Value& v = snap["fadeCurve"]; v.isNumber()) props_.fadeCurve = v.toInt();
        // A limit that is missing or not finite is switched off, but the number stored for it
        // stays as it was.
        props_.hasMin = minVal.has_value();
        if (minVal) props_.minVal = *minVal;
        props_.hasMax = maxVal.has_value();
        if (maxVal) props_.maxVal = *maxVal;
        if (const Value& v = snap["usePossibleVals"]; v.isNumber()) props_.usePossibleVals = v.toBool();
    }
    if (const Value& list = snap["possibleVals"]; list.isArray()) {
        const int64_t t = type();
        std::vector<OSCValue> vals;
        // Entries that do not fit the cue's type are skipped one by one, so a string in the list
        // of a float cue is dropped and the numbers around it are kept.
        for (const Value& entry : list.asArray()) {
            if (t == kCueTypeFloat && entry.isNumber()) {
                vals.push_back(OSCValue::createWithFloat(static_cast<float>(entry.toDouble())));
            } else if (t == kCueTypeIndex && entry.isNumber()) {
                // Clamping comes before the narrowing cast, so 3000000000 loads as 2147483647 and
                // does not wrap to a negative number.
                vals.push_back(OSCValue::createWithInt(static_cast<int32_t>(std::clamp<int64_t>(
                    entry.toInt(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))));
            } else if (t == kCueTypeColor) {
                if (auto c = colorFromValue(entry)) vals.push_back(OSCValue::createWithColor(*c));
            } else if (t == kCueTypeString && entry.isString()) {
                vals.push_back(OSCValue::createWithString(entry.asString()));
            }
        }
        setPossibleVals(vals);
        updatePossibleValsPUBCell();
    }
}

// ---- node

std::optional<std::string> CueValueDataSource::cueNodeName() const {
    if (objectDeleted()) return std::nullopt;
    auto node = cueNode();
    return node ? std::optional<std::string>(node->nodeName()) : std::nullopt;
}

Ref<OSCNode> CueValueDataSource::cueNode() const {
    if (objectDeleted()) return nullptr;
    std::lock_guard lk(propLock_);
    return cueNode_.lock();
}

// ---- senders

Ref<MutLockArray<DataSender>> CueValueDataSource::senderArray() const {
    // Returns the shared list itself, not a copy, so edits made through it affect the data source.
    // It is null once prepareToBeDeleted has swapped the list out.
    std::lock_guard lk(propLock_);
    return dataSenders_;
}

// Sets both what a sender may be and what it is at the moment, from the cue's type. A float cue,
// for example, offers Bool, Int and Float over OSC and starts with Float, and over MIDI it starts
// with Controller. Calling this on an existing sender replaces its chosen kinds.
void CueValueDataSource::configureSender(const Ref<DataSender>& sender, bool isNew) const {
    // The DMX sub-type is also the only one offered.
    struct Config {
        SenderTypes<OSCSenderType> osc;
        SenderTypes<MIDISenderType> midi;
        DMXSenderType dmx = DMXSenderType::None;
        MIDISenderType midiKind = MIDISenderType::None;
        OSCSenderType oscKind = OSCSenderType::None;
    };
    using O = OSCSenderType;
    using M = MIDISenderType;
    constexpr SenderTypes<O> numbers = O::Bool | O::Int | O::Float;
    constexpr SenderTypes<M> midiAll = M::SingleNote | M::NoteRange | M::Controller;
    Config c;
    switch (type()) {
        case kCueTypeFloat: c = {numbers, midiAll, DMXSenderType::ChannelValue, M::Controller, O::Float}; break;
        case kCueTypeIndex: c = {numbers, midiAll, DMXSenderType::ChannelValue, M::Controller, O::Int}; break;
        case kCueTypeBool:
        case kCueTypeEvent: c = {numbers, midiAll, DMXSenderType::ChannelValue, M::Controller, O::Bool}; break;
        case kCueTypeColor: c = {O::Color, {}, DMXSenderType::Color, M::None, O::Color}; break;
        case kCueTypeString:
        case kCueTypeMediaTrigger: c = {O::String, {}, DMXSenderType::None, M::None, O::String}; break;
        default:
            // For a type not listed above, a new sender keeps the settings it was made with, while
            // an existing one goes on with the empty Config and loses its allowed and chosen
            // kinds.
            if (isNew) return;
            break;
    }
    sender->setOscSenderTypes(c.osc);
    sender->setMidiSenderTypes(c.midi);
    sender->setDmxSenderTypes(c.dmx);
    sender->setMidiSenderType(c.midiKind);
    sender->setOscSenderType(c.oscKind);
    sender->setDmxSenderType(c.dmx);
}

Ref<DataSender> CueValueDataSource::createDataSender() {
    if (objectDeleted()) return nullptr;
    auto list = senderArray();
    auto sender = list ? DataSender::createWithDelegate(selfRef<CueValueDataSource>()) : nullptr;
    if (!sender) return nullptr;
    // The sender is configured before it joins the list, so code walking the list does not meet
    // one without the settings of the type.
    configureSender(sender, true);
    list->lockAddObject(sender);
    return sender;
}

Ref<DataSender> CueValueDataSource::dataSenderAtIndex(int32_t index) const {
    if (objectDeleted()) return nullptr;
    auto list = senderArray();
    return list ? list->lockObjectAtIndex(index) : nullptr;
}

void CueValueDataSource::deleteDataSenderAtIndex(int32_t index) {
    auto list = senderArray();
    if (!list || objectDeleted()) return;
    // Taking the sender out of the list in a single call means that no one else can fetch it by
    // index while it is being disposed of. An index without a sender removes nothing, yet the
    // delegate is still told.
    if (auto sender = list->lockTakeObjectAtIndex(index)) sender->prepareToBeDeleted();
    changed(false);
}

int32_t CueValueDataSource::dataSenderCount() const {
    if (objectDeleted()) return 0;
    auto list = senderArray();
    return list ? static_cast<int32_t>(list->lockCount()) : 0;
}

void CueValueDataSource::inspectSenderAtIndex(int64_t index) {
    if (objectDeleted()) return;
    auto sender = dataSenderAtIndex(static_cast<int32_t>(index));
    if (!sender) return;
    switch (sender->dataSenderType()) {
        case kDataSenderTypeMIDI:
            if (auto s = sender->midiSender()) MIDISender::inspectThisObject(s);
            break;
        case kDataSenderTypeOSC:
            if (auto s = sender->oscSender()) OSCSender::inspectThisObject(s);
            break;
        case kDataSenderTypeDMX:
            if (auto s = sender->dmxSender()) DMXSender::inspectThisObject(s);
            break;
        default: break;
    }
}

void CueValueDataSource::senderDetailsChanged(const Ref<DataSender>&) { changed(false); }

void CueValueDataSource::updateAllowedDataSenderTypes() {
    if (objectDeleted()) return;
    auto list = senderArray();
    if (!list) return;
    // Works on a copy of the list, so the list's own lock is not held while the senders are being
    // changed.
    for (auto& sender : list->lockCreateArrayCopy()) configureSender(sender, false);
}

// ---- the remote-value drop

void CueValueDataSource::oscSendDropHappened(const Value& dict) {
    // Takes over a value dragged from a remote server: its range, type and possible values go into
    // the props, its address and port into the first sender, and its name, where usable, into the
    // cue node. The early returns all come before the first write, so a drop that cannot be
    // resolved changes nothing.
    if (objectDeleted() || !dict.isDictionary()) return;
    const Value& serverName = dict["serverName"];
    if (!serverName.isString()) return;
    auto server = oscqueryservers::finder(serverName.asString());
    auto port = server ? server->outPort() : nullptr;
    if (!port) return;
    auto ref = J5OSCNodeValueRef::createWithSnapshot(dict["snap"]);
    auto space = ref ? server->addressSpace() : nullptr;
    if (!space) return;
    auto remote = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address()));
    auto store = remote ? remote->nodeValue() : nullptr;
    if (!store) return;

    const int32_t k = ref->index();
    const int32_t vt = store->valTypeForIndex(k);
    auto lo = store->minValForIndex(k);
    auto hi = store->maxValForIndex(k);
    auto list = store->possibleValsForIndex(k);
    // Only finite limits make a range.
    if (lo && !std::isfinite(lo->calculateDoubleValue())) lo.reset();
    if (hi && !std::isfinite(hi->calculateDoubleValue())) hi.reset();

    // An integer with the range 0 to 1 becomes a bool cue, while 0 to 127 gives an index cue.
    // Without such a range the data source's own list decides: two values that are 0 and 1, in
    // either order, count as bool too.
    bool boolRange = lo && hi && lo->calculateIntValue() == 0 && hi->calculateIntValue() == 1;
    if (!boolRange) {
        auto own = possibleVals();
        boolRange = own.size() == 2 && std::min(own[0].calculateIntValue(), own[1].calculateIntValue()) == 0 &&
                    std::max(own[0].calculateIntValue(), own[1].calculateIntValue()) == 1;
    }
    int64_t newType = type();
    switch (static_cast<OSCValueType>(vt)) {
        case OSCValueType::Int:
        case OSCValueType::LongLong: newType = boolRange ? kCueTypeBool : kCueTypeIndex; break;
        case OSCValueType::Float:
        case OSCValueType::Double: newType = kCueTypeFloat; break;
        case OSCValueType::String: newType = kCueTypeString; break;
        case OSCValueType::Color: newType = kCueTypeColor; break;
        case OSCValueType::Bool: newType = kCueTypeEvent; break;
        // Any other remote type keeps the cue's present type.
        default: break;
    }
    {
        // The limits are stored before setType, so a delegate that reads them during the type
        // callback already sees the new range.
        std::lock_guard lk(propLock_);
        props_.hasMin = lo.has_value();
        if (lo) props_.minVal = lo->calculateDoubleValue();
        props_.hasMax = hi.has_value();
        if (hi) props_.maxVal = hi->calculateDoubleValue();
    }
    // setType is skipped for an unchanged type because it also resets the times and puts the
    // senders back to the defaults of the type.
    if (newType != type()) setType(newType);
    // An empty or missing remote list switches usePossibleVals off and leaves the stored values
    // alone. A filled one is stored without possibleValsChanged; the delegate hears of the drop
    // through changed(true) at the end.
    const bool useList = list && !list->empty();
    if (useList) {
        std::lock_guard lk(valsLock_);
        possibleVals_ = *list;
    }
    {
        std::lock_guard lk(propLock_);
        props_.usePossibleVals = useList;
    }

    const std::string address = ref->address();
    Value senderSnap = Value::dictionary({{"dataSenderType", kDataSenderTypeOSC}, {"enabled", true}});
    if (!address.empty()) senderSnap.set("msgAddress", address);
    senderSnap.set("outputPort", int{port->port()});
    if (auto ip = port->addressString(); !ip.empty()) senderSnap.set("outputIPAddress", ip);
    if (auto label = port->portLabel(); !label.empty()) senderSnap.set("outputLabel", label);
    switch (static_cast<OSCValueType>(vt)) {
        case OSCValueType::Int:
        case OSCValueType::LongLong:
            senderSnap.set("senderType", 2);
            // The integer limits are passed on only as a pair; with one of them missing, neither
            // is put into the sender's snapshot.
            if (lo && hi) {
                senderSnap.set("lowIntVal", lo->calculateIntValue());
                senderSnap.set("highIntVal", hi->calculateIntValue());
            }
            senderSnap.set("intInvertFlag", false);
            if (vt == static_cast<int32_t>(OSCValueType::LongLong)) senderSnap.set("sendAsLongLong", true);
            break;
        case OSCValueType::Float:
        case OSCValueType::Double:
            senderSnap.set("senderType", 4);
            senderSnap.set("floatInvertFlag", false);
            senderSnap.set("normalizeFlag", true);
            if (vt == static_cast<int32_t>(OSCValueType::Double)) senderSnap.set("sendAsDouble", true);
            break;
        case OSCValueType::String: senderSnap.set("senderType", 8); break;
        case OSCValueType::Color: senderSnap.set("senderType", 16); break;
        default: break;
    }

    Ref<DataSender> first;
    std::optional<std::string> oldAddress;
    // Only the first sender is reused; any further ones are left alone. Its old address must be
    // read before loadSnapshot overwrites it, because the renaming below compares the two. A newly
    // created sender leaves oldAddress empty, which counts as a change.
    if (dataSenderCount() == 0) {
        first = createDataSender();
    } else {
        first = dataSenderAtIndex(0);
        if (auto osc = first ? first->oscSender() : nullptr) oldAddress = osc->msgAddress();
    }
    if (first) first->loadSnapshot(senderSnap);

    auto node = cueNode();
    auto d = delegate();
    const std::string remoteName = remote->nodeName();
    // Dropping the same address again does not rename the node, so a name given since then
    // survives. A remote name with a slash in it is not used at all.
    if (!address.empty() && (!oldAddress || *oldAddress != address) && node && d &&
        remoteName.find('/') == std::string::npos) {
        // The remote name becomes a name in the main address space: only a sanitised, non-empty one.
        std::string base = sanitizedNodeName(remoteName);
        if (!base.empty()) {
            std::string newName = d->nextUniqueDataSourceNameForBaseString(base, type());
            std::string oldName = node->nodeName();
            // The delegate hears of a new name only when it differs from the old one and the node
            // has accepted it.
            if (newName != oldName && node->setNodeName(newName))
                d->cueValueDataSourceNameChangedFrom(selfRef<CueValueDataSource>(), oldName);
        }
    }
    // Rebuilt only now, because the titles depend on both the final type and the final list.
    updatePossibleValsPUBCell();
    changed(true);
}

// ---- settings

int64_t CueValueDataSource::type() const {
    std::lock_guard lk(propLock_);
    return props_.type;
}

void CueValueDataSource::setType(int64_t type) {
    if (objectDeleted()) return;
    {
        // The times of the last update belong to the old type, so they go back to -1. The lock
        // ends with this block because updateAllowedDataSenderTypes reads the type and the sender
        // list through methods that take it again.
        std::lock_guard lk(propLock_);
        props_.type = type;
        props_.lastTime = -1;
        props_.lastStartTime = -1;
        lastUpdateStart_.store(controlclock::now());
    }
    // The senders are refitted before the delegate is told, so it finds them already matching the
    // new type.
    updateAllowedDataSenderTypes();
    auto d = delegate();
    auto self = std::static_pointer_cast<CueValueDataSource>(weak_from_this().lock());
    if (d && self) d->cueValueDataSourceTypeChanged(self);
}

Ref<CueValueDataSourceDelegateProtocol> CueValueDataSource::delegate() const {
    if (objectDeleted()) return nullptr;
    std::lock_guard lk(propLock_);
    return delegate_.lock();
}

void CueValueDataSource::setDelegate(const Ref<CueValueDataSourceDelegateProtocol>& delegate) {
    std::lock_guard lk(propLock_);
    delegate_ = delegate;
}

void CueValueDataSource::setColorMode(int64_t mask) {
    if (objectDeleted()) return;
    Ref<OSCNode> node;
    int64_t type;
    {
        // The mask is stored even when the node is gone. Node and type are copied here because
        // updateColorSubNodes takes propLock_ itself and must be called without it.
        std::lock_guard lk(propLock_);
        props_.colorMode = mask;
        node = cueNode_.lock();
        type = props_.type;
    }
    if (node) updateColorSubNodes(mask, type, node);
}

// Brings the colour sub-nodes into line with the mask: bit 1 asks for R, G and B, bit 2 for H, S
// and V, and either one for A. Mask 3 on a colour cue gives seven nodes; mask 0 or a type other
// than colour removes those that exist.
void CueValueDataSource::updateColorSubNodes(int64_t mask, int64_t type, const Ref<OSCNode>& node) {
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const std::string base = node->fullName();
    auto apply = [&](bool on, std::initializer_list<const char*> letters) {
        std::lock_guard lk(propLock_);
        for (const char* letter : letters) {
            if (on) {
                // A letter that already has its node is passed over, so repeating a call with the
                // same mask creates nothing twice.
                if (nodeDict_->lockObjectForKey(letter)) continue;
                auto sub = space->findNodeForAddress(osc::stringBySanitizingForOSCPath(base + "/" + letter), true);
                if (!sub) continue;
                sub->setNodeType(kOSCNodeTypeNumber);
                nodeDict_->lockSetObject(sub, letter);
            } else if (auto sub = nodeDict_->lockObjectForKey(letter)) {
                // The path is read from the sub-node itself, not built from base, so it is the one
                // the sub-node has now.
                space->setNode(nullptr, sub->fullName());
                nodeDict_->lockRemoveObjectForKey(letter);
            }
        }
    };
    const bool color = type == kCueTypeColor;
    const bool rgb = color && (mask & 1);
    const bool hsv = color && (mask & 2);
    apply(rgb, {"R", "G", "B"});
    apply(hsv, {"H", "S", "V"});
    // Alpha is shared by both sets. Going from mask 1 to mask 2 swaps R, G and B for H, S and V
    // but keeps the same A node.
    apply(rgb || hsv, {"A"});
}

int64_t CueValueDataSource::colorMode() const {
    std::lock_guard lk(propLock_);
    return props_.colorMode;
}

Ref<OSCNode> CueValueDataSource::colorSubNode(const std::string& letter) const {
    return nodeDict_->lockObjectForKey(letter);
}

// ---- possible values

std::vector<OSCValue> CueValueDataSource::possibleVals() const {
    // Callers get a copy and can walk it without the lock while the list is being edited
    // elsewhere.
    std::lock_guard lk(valsLock_);
    return possibleVals_;
}

std::optional<OSCValue> CueValueDataSource::possibleValAt(int32_t index) const {
    std::lock_guard lk(valsLock_);
    if (index < 0 || static_cast<size_t>(index) >= possibleVals_.size()) return std::nullopt;
    return possibleVals_[index];
}

void CueValueDataSource::setPossibleVals(const std::optional<std::vector<OSCValue>>& values) {
    if (objectDeleted()) return;
    std::vector<OSCValue> old;
    {
        std::lock_guard lk(valsLock_);
        old = possibleVals_;
        possibleVals_ = values ? *values : std::vector<OSCValue>();
    }
    // nullopt empties the list silently, while an empty vector empties it and tells the delegate.
    // The pop-up cell is not rebuilt here; loadSnapshot does that itself afterwards.
    if (values) possibleValsChanged(old);
}

void CueValueDataSource::addPossibleVal() {
    if (objectDeleted()) return;
    // The new value is worked out before valsLock_ is taken, because the nextUnique methods read
    // the list through possibleVals(), which takes that lock. Types other than string, index and
    // float add nothing.
    std::optional<OSCValue> value;
    switch (type()) {
        case kCueTypeString:
            value = OSCValue::createWithString(nextUniquePossibleValStringForBaseString(std::nullopt));
            break;
        case kCueTypeIndex: value = OSCValue::createWithInt(nextUniquePossibleValInt()); break;
        case kCueTypeFloat: value = OSCValue::createWithFloat(nextUniquePossibleValFloat()); break;
        default: return;
    }
    std::vector<OSCValue> old;
    {
        std::lock_guard lk(valsLock_);
        old = possibleVals_;
        possibleVals_.push_back(*value);
    }
    updatePossibleValsPUBCell();
    possibleValsChanged(old);
}

void CueValueDataSource::deletePossibleValsAtIndexes(const std::set<long>& indexes) {
    if (objectDeleted() || indexes.empty()) return;
    std::vector<OSCValue> old;
    {
        std::lock_guard lk(valsLock_);
        old = possibleVals_;
        // Deleting from the highest index down keeps the lower ones valid. Removing {1, 3} from a,
        // b, c, d takes out d and then b; going upwards, index 3 would be out of range after the
        // first step.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it >= 0 && static_cast<size_t>(*it) < possibleVals_.size())
                possibleVals_.erase(possibleVals_.begin() + *it);
        }
    }
    updatePossibleValsPUBCell();
    possibleValsChanged(old);
}

float CueValueDataSource::nextUniquePossibleValFloat() const {
    // Starting at -1 makes an empty list give 0. With 0.5 and 2 in the list the result is 3, which
    // is above every value present.
    float m = -1;
    for (const auto& v : possibleVals()) m = std::max(m, v.calculateFloatValue());
    return m + 1;
}

int32_t CueValueDataSource::nextUniquePossibleValInt() const {
    float m = -1;
    for (const auto& v : possibleVals()) m = std::max(m, static_cast<float>(v.calculateIntValue()));
    return static_cast<int32_t>(m + 1);
}

std::string CueValueDataSource::nextUniquePossibleValStringForBaseString(const std::optional<std::string>& base) const {
    std::vector<std::string> taken;
    for (const auto& v : possibleVals()) taken.push_back(v.calculateStringValue());
    std::optional<std::string> stem = base ? base : strings::patternForArrayOfStrings(taken);
    if (!stem || stem->empty()) return "Untitled";
    auto isTaken = [&](const std::string& s) { return std::find(taken.begin(), taken.end(), s) != taken.end(); };
    for (size_t n = 2;; ++n) {
        // A given base is tried bare first, while a stem found in the existing names gets a number
        // at once: with the stem "Scene" and "Scene 2" taken, the result is "Scene 3". The loop
        // ends because only a finite number of names is taken.
        std::string candidate = base && n == 2 ? *stem : *stem + " " + std::to_string(n);
        if (!isTaken(candidate)) return candidate;
    }
}

std::optional<std::string> CueValueDataSource::displayTitleForPossibleValAtIndex(int32_t index) const {
    if (objectDeleted()) return std::nullopt;
    auto v = possibleValAt(index);
    if (!v) return std::nullopt;
    // Large enough for %f: the biggest float has 39 digits before the point and 6 after it. A
    // value of 0.5 is shown as 0.500000.
    char text[64];
    switch (type()) {
        case kCueTypeString: return v->calculateStringValue();
        case kCueTypeIndex: std::snprintf(text, sizeof text, "%d", v->calculateIntValue()); return std::string(text);
        case kCueTypeFloat:
            std::snprintf(text, sizeof text, "%f", static_cast<double>(v->calculateFloatValue()));
            return std::string(text);
        default: return std::nullopt;
    }
}

void CueValueDataSource::updatePossibleValsPUBCell() {
    // The menu is put together before propLock_ is taken, since delegate() and the title lookup
    // both take it. Items follow the order of the list, so an item's position is the index of its
    // value.
    auto menu = KXMenuRep::initWithTitle(std::string("tmp"));
    menu->setAutoenablesItems(false);
    auto d = delegate();
    auto target = std::dynamic_pointer_cast<Object>(d);
    for (int32_t i = 0; i < static_cast<int32_t>(possibleVals().size()); ++i) {
        // A type without titles, such as colour, gives "Unknown", as does a value removed while
        // the loop is running.
        auto title = displayTitleForPossibleValAtIndex(i).value_or("Unknown");
        menu->addItem(KXMenuItemRep::initFastAll(title, target, nullptr, true, "", "", false, 0, 0, nullptr, nullptr));
    }
    std::optional<TextAttribs> attribs;
    if (FormatSupplier* supplier = d ? d->formatSupplier() : nullptr) {
        if (auto table = supplier->tableAttribs()) attribs = table->textAttribs;
    }
    std::lock_guard lk(propLock_);
    // The cell is created on first use and then kept; later calls only exchange its menu.
    if (!possibleValsPUBCell_) possibleValsPUBCell_ = CueValuePopUpCell::initTextCell("Vals", false);
    possibleValsPUBCell_->setMenu(menu);
    if (attribs) possibleValsPUBCell_->setItemTextAttribs(attribs);
}

Ref<CueValuePopUpCell> CueValueDataSource::possibleValsPUBCell() const {
    std::lock_guard lk(propLock_);
    return possibleValsPUBCell_;
}

void CueValueDataSource::setPossibleValsPUBCell(const Ref<CueValuePopUpCell>& cell) {
    if (cell) cell->setMenu(nullptr);
    std::lock_guard lk(propLock_);
    possibleValsPUBCell_ = cell;
}

bool CueValueDataSource::typeSupportsPossibleVals() const { return supportsPossibleVals(type()); }

bool CueValueDataSource::typeSupportsRange() const {
    int64_t t = type();
    return t == kCueTypeFloat || t == kCueTypeIndex;
}

bool CueValueDataSource::usePossibleVals() const { return settings().usePossibleVals; }
void CueValueDataSource::setUsePossibleVals(bool flag) { setSetting(&Props::usePossibleVals, flag, true); }
double CueValueDataSource::minVal() const { return settings().minVal; }
// Sets the number only. The limit counts as present only once hasMin is set as well, and the same
// goes for maxVal and hasMax.
void CueValueDataSource::setMinVal(double v) { setSetting(&Props::minVal, v, true); }
double CueValueDataSource::maxVal() const { return settings().maxVal; }
void CueValueDataSource::setMaxVal(double v) { setSetting(&Props::maxVal, v, true); }
bool CueValueDataSource::hasMin() const { return settings().hasMin; }
void CueValueDataSource::setHasMin(bool flag) { setSetting(&Props::hasMin, flag, true); }
bool CueValueDataSource::hasMax() const { return settings().hasMax; }
void CueValueDataSource::setHasMax(bool flag) { setSetting(&Props::hasMax, flag, true); }
int64_t CueValueDataSource::fadeCurve() const { return settings().fadeCurve; }
void CueValueDataSource::setFadeCurve(int64_t curve) { setSetting(&Props::fadeCurve, curve, false); }
double CueValueDataSource::lastTime() const { return settings().lastTime; }
// Passes nullopt, so changing the time does not call the delegate, unlike the setters above.
void CueValueDataSource::setLastTime(double t) { setSetting(&Props::lastTime, t, std::nullopt); }

// ---- the class inspector

ReceiverInspectorSlot& CueValueDataSource::inspectorSlot() {
    // One slot for the whole class, created on the first call, so the static inspector methods
    // below all work on the same selection.
    static ReceiverInspectorSlot slot;
    return slot;
}

// What competes with the data source's pane goes first: the low-level items' inspectors (the
// senders' among them) and the numeric-effect chains'.
namespace {
void uninspectCompetitors() {
    appservices::uninspectLowLevelUIItems();
    NumFXChain::uninspectAll();
}
}  // namespace

void CueValueDataSource::inspectThisObject(const Ref<CueValueDataSource>& ds) {
    // The competing inspectors are closed even when ds is null, so a null call clears them and
    // opens nothing.
    uninspectCompetitors();
    if (ds) inspectorSlot().inspectThisObject(ds);
}

void CueValueDataSource::inspectThisObjectToo(const Ref<CueValueDataSource>& ds) {
    uninspectCompetitors();
    if (ds) inspectorSlot().inspectThisObjectToo(ds);
}

void CueValueDataSource::uninspectThisObject(const Ref<CueValueDataSource>& ds) {
    inspectorSlot().uninspectThisObject(ds.get());
}

void CueValueDataSource::uninspectAll() { inspectorSlot().uninspectAll(); }

Ref<CueValueDataSource> CueValueDataSource::firstInspectedObject() {
    return std::dynamic_pointer_cast<CueValueDataSource>(inspectorSlot().firstInspectedObject());
}
