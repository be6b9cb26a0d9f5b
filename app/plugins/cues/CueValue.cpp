/*
 * Holds the state of one cue, or of a group of cues, and reports changes to a delegate. The
 * properties sit in props_ behind propLock_; a setter that reports does so after releasing the
 * lock, and a loading snapshot or a deleted cue mutes the notices. A cue of type kCueTypeGroup
 * also has members in subCuesArray_, and setting its start time, flags or indexes passes the value
 * on to them. The jump receiver and the library file call back into the cue, which turns to its
 * delegate for the response.
 */
#include "app/plugins/cues/CueValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXPageController.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
std::optional<std::string> stringAt(const Value& snap, const char* key) {
    const Value& v = snap[key];
    if (v.isString()) return v.asString();
    return std::nullopt;
}

std::string colourText(const OSCColor& c) {
    return *strings::stringForRGBColor(ui::Color{c.red, c.green, c.blue, c.alpha}, true);
}

// Reads the two forms a snapshot may hold: colour text, or an array of at least three numbers,
// with 1 as the default for alpha. Other input gives nullopt, and loadSnapshot then tries its next
// key or keeps the colour.
std::optional<OSCColor> colourFromValue(const Value& v) {
    if (v.isString()) {
        if (auto c = strings::colorFromRGBString(v.asString())) return OSCColor{c->red, c->green, c->blue, c->alpha};
        return std::nullopt;
    }
    if (v.isArray() && v.size() >= 3) {
        OSCColor c{v.at(0).toDouble(0), v.at(1).toDouble(0), v.at(2).toDouble(0), v.at(3).toDouble(1)};
        return c;
    }
    return std::nullopt;
}
}  // namespace

// The receiver is made here and not in the constructor, because the cue can hand out a reference
// to itself only once a Ref owns it.
Ref<CueValue> CueValue::createAtStartTime(double seconds) {
    auto cue = makeObject<CueValue>(seconds);
    cue->jumpRxr_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    cue->jumpRxr_->setDelegate(cue->selfRef<Object>());
    return cue;
}

CueValue::CueValue(double startTime) { props_.startTime = startTime; }

// Setting the flag first mutes later notices and turns a second call into a no-op. setFilePath
// still runs on a deleted cue: it detaches the cue from its file and, because of the flag,
// attaches no other.
void CueValue::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    {
        std::lock_guard lk(propLock_);
        props_.enabled = false;
    }
    if (jumpRxr_) jumpRxr_->prepareToBeDeleted();
    for (auto& member : subCuesArray_->lockCreateArrayCopy()) member->prepareToBeDeleted();
    setFilePath(std::nullopt);
    Object::prepareToBeDeleted();
}

CueValue::Props CueValue::props() const {
    std::lock_guard lk(propLock_);
    return props_;
}

// The common path of the simple setters. It notifies even when the new value equals the old one,
// unlike setFlag. The notice goes out after the lock is released, because notifyChanged takes
// propLock_ itself and the delegate may read the cue back.
template <class T>
void CueValue::setProp(T Props::*field, T value) {
    if (deleted()) return;
    bool tell;
    {
        std::lock_guard lk(propLock_);
        tell = !props_.snapshotLoading;
        props_.*field = std::move(value);
    }
    if (tell) notifyChanged();
}

void CueValue::notifyChanged() {
    if (deleted() || prop(&Props::snapshotLoading)) return;
    if (auto d = delegate()) d->cueValueChanged(selfRef<CueValue>());
}

void CueValue::notifyMedia() {
    if (deleted() || prop(&Props::snapshotLoading)) return;
    if (auto d = delegate()) d->cueValueMediaUpdated(selfRef<CueValue>());
}

// ---- accessors

std::optional<std::string> CueValue::cueName() const { return deleted() ? std::nullopt : prop(&Props::cueName); }
void CueValue::setCueName(const std::optional<std::string>& name) { setProp(&Props::cueName, name); }
std::optional<std::string> CueValue::targetName() const { return deleted() ? std::nullopt : prop(&Props::targetName); }
void CueValue::setTargetName(const std::optional<std::string>& name) { setProp(&Props::targetName, name); }
std::optional<std::string> CueValue::cueNote() const { return deleted() ? std::nullopt : prop(&Props::cueNote); }
void CueValue::setCueNote(const std::optional<std::string>& note) { setProp(&Props::cueNote, note); }
std::optional<std::string> CueValue::stringValue() const {
    return deleted() ? std::nullopt : prop(&Props::stringValue);
}
void CueValue::setStringValue(const std::optional<std::string>& text) { setProp(&Props::stringValue, text); }
std::optional<double> CueValue::numberValue() const { return deleted() ? std::nullopt : prop(&Props::numberValue); }
void CueValue::setNumberValue(const std::optional<double>& number) { setProp(&Props::numberValue, number); }
std::optional<OSCColor> CueValue::colorValue() const {
    if (deleted()) return std::nullopt;
    return prop(&Props::colorValue);
}
void CueValue::setColorValue(const OSCColor& colour) { setProp(&Props::colorValue, colour); }
int64_t CueValue::type() const { return prop(&Props::type); }
void CueValue::setType(int64_t type) { setProp(&Props::type, type); }
void CueValue::justSetType(int64_t type) {
    std::lock_guard lk(propLock_);
    props_.type = type;
}
int64_t CueValue::fadeCurve() const { return prop(&Props::fadeCurve); }
void CueValue::setFadeCurve(int64_t curve) { setProp(&Props::fadeCurve, curve); }
double CueValue::startTime() const { return prop(&Props::startTime); }
int32_t CueValue::possibleValIndex() const { return prop(&Props::possibleValIndex); }
uint64_t CueValue::timeIndex() const { return prop(&Props::timeIndex); }
double CueValue::doubleValue() const { return prop(&Props::numberValue).value_or(0); }
// Clamped before the cast, since converting a double outside the int32_t range is undefined: 3e9
// gives 2147483647. Infinities, NaN and a missing number give 0, and fractions are cut toward
// zero, so -2.7 gives -2.
int32_t CueValue::intValue() const {
    const double v = doubleValue();
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
bool CueValue::boolValue() const { return doubleValue() != 0; }
bool CueValue::enabled() const { return !deleted() && prop(&Props::enabled); }
bool CueValue::locked() const { return !deleted() && prop(&Props::locked); }
std::optional<std::string> CueValue::filePath() const { return deleted() ? std::nullopt : prop(&Props::filePath); }
Ref<KXFile> CueValue::fileObject() const { return deleted() ? nullptr : prop(&Props::fileObject); }

std::optional<std::string> CueValue::fileName() const {
    auto f = fileObject();
    if (!f) return std::nullopt;
    return f->fileName();
}

std::optional<std::string> CueValue::mediaFilePath() const {
    auto f = fileObject();
    if (!f) return std::nullopt;
    return f->mediaFilePath();
}

Ref<ui::Image> CueValue::thumbnail() const {
    auto f = fileObject();
    if (!f) return nullptr;
    if (const Value::Data icon = f->iconForDisplay(); !icon.empty())
        if (Ref<ui::Image> image = ui::Image::imageWithData(icon)) return image;
    return f->mediaFilePath().empty() ? nullptr : controlart::imageNamed("StopProgressTemplate");
}

Ref<CueValueDelegateProtocol> CueValue::delegate() const {
    if (deleted()) return nullptr;
    std::lock_guard lk(propLock_);
    // The delegate is held weakly, so the cue does not keep it alive, and this answers null once
    // it is gone.
    return delegate_.lock();
}
void CueValue::setDelegate(const Ref<CueValueDelegateProtocol>& delegate) {
    std::lock_guard lk(propLock_);
    delegate_ = delegate;
}
Ref<CueValue> CueValue::parentCue() const {
    if (deleted()) return nullptr;
    std::lock_guard lk(propLock_);
    return parentCue_.lock();
}
void CueValue::setParentCue(const Ref<CueValue>& group) {
    std::lock_guard lk(propLock_);
    parentCue_ = group;
}

// Answers whether this cue took the time, which a locked one refuses. Members get it through
// justSetStartTime, so moving a group sends one notice from the group and none from its members;
// each member's own lock is tested there.
bool CueValue::applyStartTime(double seconds) {
    bool taken = false;
    {
        std::lock_guard lk(propLock_);
        if (!props_.locked) {
            props_.startTime = seconds;
            taken = true;
        }
    }
    if (prop(&Props::type) == kCueTypeGroup)
        for (auto& member : subCuesArray_->lockCreateArrayCopy()) member->justSetStartTime(seconds);
    return taken;
}

void CueValue::setStartTime(double seconds) {
    if (deleted()) return;
    if (applyStartTime(seconds)) notifyChanged();
}

void CueValue::justSetStartTime(double seconds) {
    if (!deleted()) applyStartTime(seconds);
}

// Only a real change is reported for this cue, but the value goes to the members regardless, since
// a group's own flag can already match while theirs differ. Members that change send their own
// notices before the group's.
void CueValue::setFlag(bool Props::*flag, bool value) {
    if (deleted()) return;
    bool changed;
    {
        std::lock_guard lk(propLock_);
        changed = props_.*flag != value;
        props_.*flag = value;
    }
    if (prop(&Props::type) == kCueTypeGroup)
        for (auto& member : subCuesArray_->lockCreateArrayCopy()) member->setFlag(flag, value);
    if (changed) notifyChanged();
}

void CueValue::setEnabled(bool flag) { setFlag(&Props::enabled, flag); }
void CueValue::setLocked(bool flag) { setFlag(&Props::locked, flag); }

void CueValue::setPossibleValIndex(int32_t index) {
    if (deleted()) return;
    {
        std::lock_guard lk(propLock_);
        props_.possibleValIndex = index;
    }
    if (isGroup())
        for (auto& member : subCuesArray_->lockCreateArrayCopy()) member->setPossibleValIndex(index);
}

void CueValue::setTimeIndex(uint64_t index) {
    if (deleted()) return;
    {
        std::lock_guard lk(propLock_);
        props_.timeIndex = index;
    }
    if (isGroup())
        for (auto& member : subCuesArray_->lockCreateArrayCopy()) member->setTimeIndex(index);
}

// The old file is taken out under the lock but told to drop this cue after the lock is released.
// The path is stored even when no library file matches it, so filePath can be set while fileObject
// is null.
void CueValue::setFilePath(const std::optional<std::string>& path) {
    Ref<KXFile> old;
    {
        std::lock_guard lk(propLock_);
        props_.filePath = path;
        old = std::move(props_.fileObject);
        props_.fileObject = nullptr;
    }
    Ref<Object> self = weak_from_this().lock();
    if (old) old->removeDelegate(self);
    // A deleted cue, an empty path or a cue no longer held by a Ref attaches nothing, and the item
    // is kept only if it accepts the cue as a delegate.
    if (!deleted() && path && !path->empty() && self) {
        Ref<KXFile> item = KXFileManager::fileAtPath(*path);
        if (item && item->addDelegate(self, false)) {
            std::lock_guard lk(propLock_);
            props_.fileObject = item;
        }
    }
    updateFileStatus();
    if (!deleted()) notifyChanged();
}

void CueValue::updateFileStatus() {
    Props p = props();
    if (p.type == kCueTypeMediaTrigger && p.fileObject) p.fileObject->updateStatus();
}

// ---- derived values

std::vector<Ref<CueValue>> CueValue::subCues() const {
    if (deleted()) return {};
    return subCuesArray_->lockCreateArrayCopy();
}

int32_t CueValue::subCueCount() const { return deleted() ? 0 : static_cast<int32_t>(subCuesArray_->lockCount()); }

Ref<CueValue> CueValue::subCueAtIndex(int32_t index) const {
    return deleted() ? nullptr : subCuesArray_->lockObjectAtIndex(index);
}

// For a group the answer comes from the members alone and its own flag is ignored: 0 when none is
// set, 1 when all are, -1 when mixed, so two enabled members of three give -1. An empty group
// gives 0.
int CueValue::flagState(bool Props::*flag) const {
    if (!isGroup()) return (props().*flag && !deleted()) ? 1 : 0;
    auto members = subCues();
    size_t set = 0;
    for (auto& m : members) set += (m->props().*flag) ? 1 : 0;
    if (set == 0) return 0;
    return set == members.size() ? 1 : -1;
}

int CueValue::enabledState() const { return flagState(&Props::enabled); }
int CueValue::lockedState() const { return flagState(&Props::locked); }
bool CueValue::enabledReceiver() const { return jumpRxr_ && jumpRxr_->enabled(); }

std::optional<Value> CueValue::currentTypeValue() const {
    if (deleted()) return std::nullopt;
    Props p = props();
    switch (p.type) {
        case kCueTypeFloat:
        case kCueTypeIndex:
        case kCueTypeBool:
            if (!p.numberValue) return std::nullopt;
            return Value(*p.numberValue);
        case kCueTypeColor: return Value(colourText(p.colorValue));
        case kCueTypeString:
            if (!p.stringValue) return std::nullopt;
            return Value(*p.stringValue);
        case kCueTypeMediaTrigger: {
            auto path = mediaFilePath();
            if (!path) return std::nullopt;
            return Value(*path);
        }
        // An empty text and not nullopt, so that groupValue lists an event by its target instead
        // of as no action.
        case kCueTypeEvent: return Value("");
        default: return std::nullopt;
    }
}

// Sums up a group in one line. Only enabled members with a target count: a single one gives its
// target and value, such as "A/clip.mov", or "Eject A" for a media cue without a file, and a
// second one ends the walk with "<Multiple>". With none of three members enabled the text is "<3
// Disabled>".
std::optional<std::string> CueValue::groupValue() const {
    if (deleted() || !isGroup()) return std::nullopt;
    auto members = subCues();
    if (enabledState() == 0) return "<" + std::to_string(members.size()) + " Disabled>";
    std::optional<std::string> result;
    for (auto& m : members) {
        if (!m->enabled() || !m->targetName()) continue;
        if (result) return std::string("<Multiple>");
        const std::string target = *m->targetName();
        const int64_t t = m->type();
        if (t == kCueTypeNone) {
            // The empty text records that a member was seen, so a further one still gives
            // "<Multiple>"; alone it ends as "<No Actions>".
            result = std::string();
        } else if (t == kCueTypeMediaTrigger) {
            auto name = m->fileName();
            result = name ? target + "/" + *name : "Eject " + target;
        } else if (auto v = m->currentTypeValue()) {
            result = target + "/" + v->toString();
        } else {
            result = std::string();
        }
    }
    if (!result || result->empty()) return std::string("<No Actions>");
    return result;
}

Value CueValue::getRelevantColorDict() const {
    if (deleted()) return Value();
    auto colours = ButtonUIObject::_buttonColorDict();
    if (!colours) return Value();
    return colours->valueAt({enabled() ? "unselected" : "selected", enabledReceiver() ? "sync" : "unsync"});
}

// ---- groups

void CueValue::leavePreviousGroup(const Ref<CueValue>& cue) {
    // Must run before the cue's parent is set to this group, since the old group is found through
    // that link. A cue moving within this group stays in the array, and placeMember shifts it
    // there.
    Ref<CueValue> previous = cue->parentCue();
    if (previous && previous.get() != this) previous->removeSubCues({cue});
}

void CueValue::adoptGroupName(const Ref<CueValue>& group) {
    auto mine = cueName();
    if (!mine || mine->empty()) {
        std::lock_guard lk(propLock_);
        props_.cueName = group->cueName();
    }
}

// A group argument gives up its members (answered), its name when this group has none, and
// its life: groups do not nest.
std::vector<Ref<CueValue>> CueValue::dissolve(const Ref<CueValue>& group) {
    // The order matters: members are taken out first, because prepareToBeDeleted would delete
    // those still in the group, and the name is read before the deletion, after which cueName
    // answers nullopt.
    auto members = group->subCues();
    group->removeSubCues(members);
    adoptGroupName(group);
    group->prepareToBeDeleted();
    return members;
}

// Places a cue given the member count n before the insertion began and the requested index
// clamped to it.
void CueValue::placeMember(const Ref<CueValue>& cue, int32_t index, long n, long at) {
    leavePreviousGroup(cue);
    cue->setParentCue(selfRef<CueValue>());
    subCuesArray_->writeLocked([&] {
        const long count = static_cast<long>(subCuesArray_->count());
        const long was = subCuesArray_->indexOfIdenticalPtr(cue.get());
        if (was != kNotFound) {
            // Taking the cue out leaves count - 1 members, so that is the last position it can go
            // back to.
            subCuesArray_->removeObjectAtIndex(was);
            subCuesArray_->insertObject(cue, std::min(at, count - 1));
        } else {
            // Walking backwards, each lands before the one inserted last: appending places
            // them at the old end.
            subCuesArray_->insertObject(cue, std::min(index < n ? at : n, count));
        }
    });
}

// Walks the list backwards and inserts at a fixed position, which keeps the cues' order: A and B
// at index 1 of three members go in as B at 1, then A at 1. Index 3 of three members appends,
// although `at` is clamped to 2, because placeMember compares the raw index with n.
bool CueValue::insertSubCues(const std::vector<Ref<CueValue>>& cues, int32_t index) {
    if (deleted() || cues.empty() || !isGroup()) return false;
    const long n = subCuesArray_->lockCount();
    const double t = startTime();
    const long at = n == 0 ? 0 : std::clamp<long>(index, 0, n - 1);
    for (auto it = cues.rbegin(); it != cues.rend(); ++it) {
        const Ref<CueValue>& cue = *it;
        if (!cue || cue.get() == this || cue->deleted()) continue;
        if (cue->isGroup()) {
            insertSubCues(dissolve(cue), 0);
            continue;
        }
        // The quiet setter, so a bulk insertion sends no start-time notice per cue; insertSubCue,
        // for a single cue, uses the one that notifies. A locked cue keeps its own time.
        cue->justSetStartTime(t);
        placeMember(cue, index, n, at);
    }
    return true;
}

bool CueValue::insertSubCue(const Ref<CueValue>& cue, int32_t index) {
    if (deleted() || !cue || !isGroup() || cue.get() == this) return false;
    const long n = subCuesArray_->lockCount();
    const long at = n == 0 ? 0 : std::clamp<long>(index, 0, n - 1);
    if (cue->isGroup()) return insertSubCues(dissolve(cue), static_cast<int32_t>(at));
    cue->setStartTime(startTime());
    placeMember(cue, index, n, at);
    return true;
}

void CueValue::removeSubCues(const std::vector<Ref<CueValue>>& cues) {
    if (deleted()) return;
    for (auto& cue : cues) {
        if (!cue) continue;
        // Cleared only if it points here, so a cue that has already joined another group keeps its
        // new parent.
        if (cue->parentCue().get() == this) cue->setParentCue(nullptr);
        subCuesArray_->lockRemoveObject(cue);
    }
}

// ---- descriptions and receivers

void CueValue::setUIItemDescription(const std::optional<std::string>& description) {
    if (deleted()) return;
    std::string text;
    if (!description) {
        text = "Untitled Cue";
    } else {
        auto name = cueName();
        text = *description + " -> Jump to " + (name ? *name : std::string("Untitled Cue"));
    }
    if (jumpRxr_) jumpRxr_->setReceiverDescription(text);
    // Members get the bare description and add their own names: "Deck" and a member named Intro
    // give "Deck -> Jump to Intro".
    for (auto& member : subCues()) member->setUIItemDescription(description);
}

void CueValue::jump() {
    if (deleted()) return;
    if (auto d = delegate()) d->jumpToCue(selfRef<CueValue>());
}

void CueValue::jumpButtonUsed() { jump(); }
// Only true jumps, so a button's release does not jump a second time; a toggle jumps each time.
void CueValue::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    if (value) jump();
}
void CueValue::boolReceiverToggleReceived(BoolNodeReceiver*) { jump(); }

bool CueValue::boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string& path) {
    if (deleted()) return false;
    auto d = delegate();
    return d ? d->cueValueIsPathSafe(this, path) : true;
}

// Keeps the chosen value, not its position, when the target's list changes: with index 1 in A, B,
// C and a new list B, D, a string cue moves to index 0. Values are compared in the form the cue's
// type uses and the first match wins; types other than string, index and float match nothing.
void CueValue::cueValueDataSourcePossibleValsChanged(const std::string& dsName, const std::vector<OSCValue>& oldVals,
                                                     const std::vector<OSCValue>& newVals) {
    if (deleted() || targetName() != dsName) return;
    const int32_t index = possibleValIndex();
    if (index < 0 || static_cast<size_t>(index) >= oldVals.size()) return;
    const OSCValue& old = oldVals[static_cast<size_t>(index)];
    const int64_t t = type();
    for (size_t i = 0; i < newVals.size(); ++i) {
        const OSCValue& v = newVals[i];
        const bool same = (t == kCueTypeString && v.calculateStringValue() == old.calculateStringValue()) ||
                          (t == kCueTypeIndex && v.calculateIntValue() == old.calculateIntValue()) ||
                          (t == kCueTypeFloat && v.calculateFloatValue() == old.calculateFloatValue());
        if (same) {
            setPossibleValIndex(static_cast<int32_t>(i));
            return;
        }
    }
    // With no match, a list of the same length leaves the index as it was, while a changed length
    // sets it to -1, which the range test above treats as no choice.
    if (oldVals.size() != newVals.size()) setPossibleValIndex(-1);
}

// ---- library item

void CueValue::fileDidLoad(const Ref<KXFile>&) { notifyMedia(); }
void CueValue::fileDidChange(const Ref<KXFile>&) { notifyMedia(); }

int64_t CueValue::statusForFile(const Ref<KXFile>&) {
    if (deleted()) return kxfilestatus::NotLoaded;
    auto d = delegate();
    return (d && d->preloadMedia()) ? kxfilestatus::LoadedAndCached : kxfilestatus::Loaded;
}

void CueValue::fileWillBeDeleted(const Ref<KXFile>& file) {
    {
        std::lock_guard lk(propLock_);
        // Compared first because the cue may have moved to another file meanwhile. The path is
        // kept, so filePath still answers after the file is gone.
        if (props_.fileObject == file) props_.fileObject = nullptr;
    }
    if (!deleted()) notifyChanged();
}

// ---- snapshots

Value CueValue::createSnapshot() const {
    Value snap = Value::dictionary();
    if (deleted()) return snap;
    Props p = props();
    // One value is written, chosen by type. A string or media cue whose own value is missing falls
    // through to numberValue, as the remaining types do.
    if (p.type == kCueTypeString && p.stringValue)
        snap.set("stringValue", *p.stringValue);
    else if (p.type == kCueTypeColor)
        snap.set("colorString", colourText(p.colorValue));
    else if (p.type == kCueTypeMediaTrigger && p.filePath)
        snap.set("filePath", *p.filePath);
    else if (p.numberValue)
        snap.set("numberValue", *p.numberValue);
    if (p.cueName) snap.set("cueName", *p.cueName);
    if (p.targetName) snap.set("targetName", *p.targetName);
    if (p.cueNote) snap.set("cueNote", *p.cueNote);
    snap.set("type", static_cast<int32_t>(p.type));
    snap.set("fadeCurve", static_cast<int32_t>(p.fadeCurve));
    snap.set("startTime1", p.startTime);
    snap.set("enabled", p.enabled);
    snap.set("locked", p.locked);
    snap.set("possibleValIndex", p.possibleValIndex);
    if (jumpRxr_) snap.set("jumpRxr", jumpRxr_->createSnapshot());
    if (p.type == kCueTypeGroup) {
        Value members = Value::array();
        for (auto& m : subCuesArray_->lockCreateArrayCopy()) members.push_back(m->createSnapshot());
        snap.set("subCues", std::move(members));
    }
    return snap;
}

void CueValue::loadSnapshot(const Value& snap) { loadSnapshot(snap, true); }

// Missing keys leave their properties as they are, except the cue name, which is cleared.
// snapshotLoading stays set from the first block to the last line, so setFilePath in between sends
// no notice, and none follows at the end; a caller that wants the delegate told must see to it
// after the load.
void CueValue::loadSnapshot(const Value& snap, bool withMembers) {
    if (deleted() || !snap.isDictionary()) return;
    auto number = [&](const char* key) -> std::optional<double> {
        const Value& v = snap[key];
        if (!v.isNumber()) return std::nullopt;
        const double d = v.toDouble(0);
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    double groupTime;
    {
        std::lock_guard lk(propLock_);
        props_.snapshotLoading = true;
        if (auto t = number("startTime1")) props_.startTime = *t;
        if (snap["type"].isNumber()) props_.type = snap["type"].toInt(0);
        // A group found inside a group loses its type, which keeps groups one level deep.
        if (!withMembers && props_.type == kCueTypeGroup) props_.type = kCueTypeNone;
        if (snap["fadeCurve"].isNumber()) props_.fadeCurve = snap["fadeCurve"].toInt(0);
        if (snap["enabled"].isNumber()) props_.enabled = snap["enabled"].toBool(true);
        if (snap["locked"].isNumber()) props_.locked = snap["locked"].toBool(false);
        // Clamped before narrowing, as a stored 4294967296 would otherwise become 0.
        if (snap["possibleValIndex"].isNumber())
            props_.possibleValIndex = static_cast<int32_t>(
                std::clamp<int64_t>(snap["possibleValIndex"].toInt(-1), -1, std::numeric_limits<int32_t>::max()));
        if (auto note = stringAt(snap, "cueNote")) props_.cueNote = note;
        if (auto target = stringAt(snap, "targetName")) props_.targetName = target;
        props_.cueName = stringAt(snap, "cueName");
        if (snap.has("numberValue") && snap["numberValue"].isNumber()) props_.numberValue = number("numberValue");
        std::optional<OSCColor> colour = colourFromValue(snap["colorString"]);
        if (!colour) colour = colourFromValue(snap["colorValue"]);
        if (colour) props_.colorValue = *colour;
        if (auto text = stringAt(snap, "stringValue")) props_.stringValue = text;
        groupTime = props_.startTime;
    }
    std::optional<std::string> path = stringAt(snap, "filePath");
    // A snapshot without a library path can name the media file instead. Clips are searched by
    // path, then by name if none matched, and the first hit supplies the path; with no hit the cue
    // keeps the file it has.
    if (!path) {
        if (auto media = stringAt(snap, "mediaFilePath")) {
            if (auto pages = KXPageController::defaultController()) {
                auto clips = pages->clipsMatchingFilePath(*media);
                if (clips.empty()) clips = pages->clipsMatchingClipName(*media);
                if (!clips.empty()) path = clips.front()->filePath();
            }
        }
    }
    if (path) setFilePath(path);
    if (snap.has("jumpRxr") && jumpRxr_) jumpRxr_->loadSnapshot(snap["jumpRxr"]);
    if (withMembers && snap["subCues"].isArray()) {
        auto old = subCuesArray_->lockCreateArrayCopy();
        // The old members leave the array before they are deleted, so the group no longer lists
        // them while they shut down.
        subCuesArray_->lockRemoveAllObjects();
        for (auto& m : old) m->prepareToBeDeleted();
        auto self = selfRef<CueValue>();
        auto owner = delegate();
        for (const Value& memberSnap : snap["subCues"].asArray()) {
            if (!memberSnap.isDictionary()) continue;
            // Members are read one level deep: groups do not nest.
            auto member = CueValue::createAtStartTime(groupTime);
            member->loadSnapshot(memberSnap, false);
            // The member's own snapshot may have brought another start time; this puts the group's
            // back, unless that snapshot also locked the member. The member joins the array last,
            // with its delegate and parent already set.
            member->justSetStartTime(groupTime);
            member->setDelegate(owner);
            member->setParentCue(self);
            subCuesArray_->lockAddObject(member);
        }
    }
    std::lock_guard lk(propLock_);
    props_.snapshotLoading = false;
}

// Fills "startTime1" from "startTime" plus one frame: at 25 fps a frame is 0.04 s, so 2 becomes
// 2.04 and a missing time becomes 0.04. Without a finite, positive frame rate the snapshot is
// loaded unconverted.
void CueValue::loadLegacySnapshot(const Value& snap, double fps) {
    if (!snap.isDictionary()) return;
    Value converted = snap;
    if (fps > 0 && std::isfinite(fps)) {
        const double frame = 1.0 / fps;
        converted.set("startTime1", snap["startTime"].isNumber() ? snap["startTime"].toDouble(0) + frame : frame);
    }
    loadSnapshot(converted);
}
