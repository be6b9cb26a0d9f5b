/*
 * Builds, changes and tears down a list of local presets, and turns the list to and from
 * property-list snapshots. A preset's content is gathered from the registered targets by
 * createLocalSnapshot and given back to them by loadLocalSnapshotAndOutput, while createSnapshot
 * and loadSnapshotAndOutput handle the list itself: presets, receivers, buttons, settings and
 * senders. The navigation receivers are made late: nav() makes them on demand, and code that
 * merely reads, resets or saves them goes through madeNav(), which leaves unmade ones unmade.
 * Targets, navigation receivers, the last triggered preset and the preset waiting to load each
 * have their own lock, held for short steps. Changes the inspector displays end in
 * refreshInspectorTables.
 */
#include "app/elements/presets/LocalPresetUIObject.h"

#include <algorithm>

#include "app/elements/presets/LocalPresetUIObjectPreset.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// The user default is read once, by the first call, and the static's initialisation is
// thread-safe. After that the atomic alone counts: setGlobalDisableAfterWrite changes it for the
// running process and does not write the user default back.
std::atomic<bool>& disableAfterWriteSwitch() {
    static std::atomic<bool> flag = [] {
        const Value stored = UserDefaults::standard().objectForKey("SPDisableAfterWrite2");
        return stored.isNull() ? true : stored.toBool(true);
    }();
    return flag;
}

// Clamped as a 64-bit value before it is narrowed, so a large stored number cannot wrap into the
// range: 300 gives 127 and -5 gives 0. A missing entry or one that is no number gives the
// fallback.
int32_t velocity(const Value& v, int32_t fallback) {
    return v.isNumber() ? int32_t(std::clamp<int64_t>(v.toInt(fallback), 0, 127)) : fallback;
}

// The snapshot keys of the navigation receivers, in navigation order.
constexpr const char* kNavKeys[] = {"moveUpReceiver",   "moveDownReceiver", "randomReceiver",
                                    "floatPosReceiver", "indexReceiver",    "itemNameReceiver"};
// Runs in the same order as kNavKeys and NavReceivers::at, since one index is used for all three:
// 3 is "floatPosReceiver", "float pos" and floatPos. A change of order has to be made in each of
// them, and in the type ranges of inspectNavReceiverAtIndex.
constexpr const char* kNavDescriptions[] = {"move up", "move down", "random", "float pos", "index", "name"};

// A navigation receiver holds no state of its own worth saving while it is off and unbound.
bool navDefault(const KXNodeReceiver& r) { return r.KXNodeReceiver::defaultState(); }

Ref<ButtonUIObject> makeButton(const std::string& title) {
    Ref<ButtonUIObject> b = ButtonUIObject::make();
    b->setAllowPresets(false);
    b->setShowPresetButtons(false);
    b->setTitle(title);
    return b;
}
}  // namespace

Ref<LocalPresetUIObject> LocalPresetUIObject::make() { return makeItem<LocalPresetUIObject>(); }

void LocalPresetUIObject::generalInit() {
    KXUIObject::generalInit();
    // Called for its side effect: the user default is read by the time the first list exists, not
    // at the first write.
    disableAfterWriteSwitch();
    const Ref<LocalPresetUIObject> self = selfRef<LocalPresetUIObject>();

    plusButtonObject_ = makeButton("+");
    editButtonObject_ = makeButton("R");
    editButtonObject_->setTitle2("W");
    // The toggle gets no action below, unlike the other three buttons: writeMode() reads its value
    // whenever it is needed.
    editButtonObject_->setButtonType(ButtonUIObject::kToggle);
    prevPageButtonObject_ = makeButton("<");
    nextPageButtonObject_ = makeButton(">");
    bindModelAction(plusButtonObject_, self, [](LocalPresetUIObject& l, ButtonUIObject&) { l.plusButtonUsed(); });
    bindModelAction(prevPageButtonObject_, self,
                    [](LocalPresetUIObject& l, ButtonUIObject&) { l.prevPageButtonUsed(); });
    bindModelAction(nextPageButtonObject_, self,
                    [](LocalPresetUIObject& l, ButtonUIObject&) { l.nextPageButtonUsed(); });

    // The observer holds the list weakly. A strong reference in the block would keep the list
    // alive for as long as the notification centre keeps the observer.
    WeakRef<LocalPresetUIObject> weak = self;
    redrawToken_ = NotificationCenter::defaultCenter().addObserver("KXRedrawButtonsNotification", nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto l = weak.lock())
                                                                           l->redrawNotification();
                                                                   });
}

void LocalPresetUIObject::setGlobalDisableAfterWrite(bool flag) { disableAfterWriteSwitch().store(flag); }
bool LocalPresetUIObject::globalDisableAfterWrite() { return disableAfterWriteSwitch().load(); }

// A second call returns at once. The list leaves the inspector and the notification centre before
// its parts are taken down, and the base class's teardown comes last, while the steps before it
// still use the list's members.
void LocalPresetUIObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectThisObject(this);
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    {
        // Nothing makes them from here on; those made go with the list.
        std::lock_guard lock(navLock_);
        navClosed_ = true;
    }
    // makeNav publishes under navLock_, so once navClosed_ is set there are two cases: a thread
    // that got the lock earlier has made the full set, which is seen here, or no set will ever be
    // made. No receiver can miss its teardown in between.
    if (const NavReceivers* made = madeNav())
        for (int32_t i = 0; i < kNavReceiverCount; ++i) made->at(i)->prepareToBeDeleted();
    for (const auto& b : {plusButtonObject_, editButtonObject_, prevPageButtonObject_, nextPageButtonObject_})
        if (b) b->prepareToBeDeleted();
    {
        std::lock_guard lock(targetLock_);
        targets_.clear();
    }
    {
        // prstToLoad_ is a strong reference, so a trigger still waiting for the main thread would
        // keep its preset alive. The flag goes with the pointer under one lock, so the two always
        // agree.
        std::lock_guard lock(prstToLoadLock_);
        prstToLoad_.reset();
        pendingPrstToLoad_ = false;
    }
    KXUIObject::prepareToBeDeleted();
}

// ---- targets

bool LocalPresetUIObject::addPresetTarget(const Ref<Object>& target, const std::string& key) {
    // The cast is just a test, and it fails for a null target too. The target is stored as a weak
    // Object, so liveTargets casts it again.
    if (deleted() || key.empty() || !std::dynamic_pointer_cast<LocalPresetTargetProtocol>(target)) {
        KXLog("\t\tERR: failure at %s", "-[LocalPresetUIObject addPresetTarget:forKey:]");
        return false;
    }
    std::lock_guard lock(targetLock_);
    // A replaced target keeps its place in the order: with "a" and "b" registered, adding "a"
    // again leaves it first. Snapshots are made and loaded in this order.
    auto entry = std::find_if(targets_.begin(), targets_.end(), [&](const auto& t) { return t.first == key; });
    if (entry != targets_.end())
        entry->second = target;
    else
        targets_.emplace_back(key, target);
    return true;
}

void LocalPresetUIObject::removePresetTargetForKey(const std::string& key) {
    std::lock_guard lock(targetLock_);
    std::erase_if(targets_, [&](const auto& t) { return t.first == key; });
}

// The returned strong references keep the targets alive until the caller's loop ends, even if one
// is removed meanwhile. Entries whose target is gone are skipped but stay in targets_ until their
// key is replaced or removed or the list is torn down.
std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> LocalPresetUIObject::liveTargets() const {
    std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> live;
    std::lock_guard lock(targetLock_);
    for (const auto& [key, weak] : targets_)
        if (auto target = std::dynamic_pointer_cast<LocalPresetTargetProtocol>(weak.lock()))
            live.emplace_back(key, target);
    return live;
}

Value LocalPresetUIObject::createLocalSnapshot() {
    Value snap = Value::dictionary();
    // A deleted list gives an empty dictionary here, while createSnapshot gives null.
    if (deleted()) return snap;
    for (const auto& [key, target] : liveTargets())
        if (Value part = target->createLocalPresetSnapshot(); !part.isNull()) snap.set(key, std::move(part));
    return snap;
}

void LocalPresetUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool) {
    if (deleted() || !snap.isDictionary()) return;
    // Parts load in the order of registration, not in that of the snapshot. A target whose key is
    // missing from the snapshot keeps its present state. The output flag makes no difference here.
    for (const auto& [key, target] : liveTargets())
        if (snap.has(key)) target->loadLocalPresetSnapshot(snap[key]);
}

// ---- presets

Ref<KXUIObjectPreset> LocalPresetUIObject::createNewPreset() {
    if (deleted()) return nullptr;
    Ref<KXUIObjectPreset> preset = LocalPresetUIObjectPreset::createWithObject(selfRef<KXUIObject>());
    if (!preset) return nullptr;
    // Named before it enters the array, so no other thread can find the preset there without its
    // name.
    preset->setPresetName(getUniquePresetName());
    presetArray()->lockAddObject(preset);
    recolourPresetLabels();
    allViewsSpritesNeedUpdate();
    refreshInspectorTables();
    return preset;
}

void LocalPresetUIObject::deletePresetAtIndex(int32_t index) {
    if (deleted()) return;
    {
        // The preset is looked up before the last-triggered lock is taken, so that lock never
        // encloses the array's. It also has to happen before the base class deletes: afterwards
        // the same index means the next preset. The weak pointer is reset by hand because someone
        // else may still hold the deleted preset, and then it would not expire.
        Ref<KXUIObjectPreset> doomed = presetAtIndex(index);
        std::lock_guard lock(lastTriggeredPresetLock_);
        if (Ref<KXUIObjectPreset> last = lastTriggeredPreset_.lock(); last && doomed && identical(last, doomed))
            lastTriggeredPreset_.reset();
    }
    KXUIObject::deletePresetAtIndex(index);
    refreshInspectorTables();
}

void LocalPresetUIObject::deleteAllPresets() {
    {
        std::lock_guard lock(lastTriggeredPresetLock_);
        lastTriggeredPreset_.reset();
    }
    KXUIObject::deleteAllPresets();
    refreshInspectorTables();
}

bool LocalPresetUIObject::renamePresetAtIndex(int64_t index, const std::string& name) {
    if (deleted() || name.empty()) return false;
    Ref<KXUIObjectPreset> preset = presetAtIndex(index);
    if (!preset) return false;
    // Tested before uniqueness, because the preset's own name is already among the names in use.
    // Renaming "3" to "3" therefore succeeds, without a redraw.
    if (preset->presetName() == name) return true;
    if (!isThisPresetNameUnique(&name)) return false;
    preset->setPresetName(name);
    allViewsSpritesNeedUpdate();
    refreshInspectorTables();
    return true;
}

// The walk runs to the end of the array, so found is set just once to keep the first match: for
// "b" in "a", "b", "b" the result is 1.
long LocalPresetUIObject::indexOfPresetNamed(const std::string& name) const {
    long index = 0, found = kNotFound;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (found == kNotFound && p->presetName() == name) found = index;
        ++index;
    });
    return found;
}

std::vector<std::string> LocalPresetUIObject::presetNames() const {
    std::vector<std::string> names;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) { names.push_back(p->presetName()); });
    return names;
}

void LocalPresetUIObject::inspectPresetTriggerAtIndex(int64_t index) {
    Ref<KXUIObjectPreset> preset = index >= 0 ? presetAtIndex(index) : nullptr;
    if (!preset) {
        BoolNodeReceiver::uninspectAll();
        return;
    }
    // A preset without a trigger receiver leaves the present inspection as it is.
    if (Ref<BoolNodeReceiver> r = preset->nodeReceiver()) BoolNodeReceiver::inspectThisObject(r);
}

void LocalPresetUIObject::presetUpdated(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset) return;
    recolourPresetLabels();
    allViewsNeedRender();
    refreshInspectorTables();
}

// ---- settings

void LocalPresetUIObject::setWriteMode(bool flag) {
    if (!deleted()) editButtonObject_->setBoolValue(flag);
}

// The button is null until generalInit has made it; until then the list counts as being in read
// mode.
bool LocalPresetUIObject::writeMode() const { return editButtonObject_ && editButtonObject_->boolValue(); }

void LocalPresetUIObject::setDisableAfterWrite(bool flag) {
    if (deleted()) return;
    disableAfterWriteFlag_.store(flag);
    refreshInspectorTables();
}

// Unlike the flags and velocities, a string cannot be atomic, so it has a lock of its own, and the
// getter returns a copy made under it.
void LocalPresetUIObject::setPresetTypeString(const std::string& type) {
    std::lock_guard lock(settingsLock_);
    presetTypeString_ = type;
}

std::string LocalPresetUIObject::presetTypeString() const {
    std::lock_guard lock(settingsLock_);
    return presetTypeString_;
}

void LocalPresetUIObject::setSkipDupNavTriggers(bool flag) {
    skipDupNavTriggers_.store(flag);
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

// The new velocity is stored before the echo, so the echo already goes out with it; 200 is stored
// as 127. The Ref in last keeps the preset alive while echoPresets uses the raw pointer. With
// nothing triggered the pointer is null and every trigger echoes off.
void LocalPresetUIObject::setEchoNoteOnVel(int32_t v) {
    if (deleted()) return;
    echoNoteOnVel_.store(std::clamp(v, 0, 127));
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    echoPresets(last.get());
    refreshInspectorTables();
}

void LocalPresetUIObject::setEchoNoteOffVel(int32_t v) {
    if (deleted()) return;
    echoNoteOffVel_.store(std::clamp(v, 0, 127));
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    echoPresets(last.get());
    refreshInspectorTables();
}

// Does nothing while the list is not inspected, so callers need not test for it. The slot in turn
// ignores the request while no preset-list inspector is installed.
void LocalPresetUIObject::refreshInspectorTables() const {
    if (inspected()) inspectorInstance().setTablesNeedRefresh();
}

// ---- navigation receivers

Ref<KXNodeReceiver> LocalPresetUIObject::NavReceivers::at(int32_t k) const {
    switch (k) {
        case 0: return moveUp;
        case 1: return moveDown;
        case 2: return random;
        case 3: return floatPos;
        case 4: return index;
        case 5: return itemName;
        default: return nullptr;
    }
}

// Most lists never have a navigation receiver bound: they are made when something first asks
// for one (the inspector, a snapshot or a drop that sets one, a test), not with every list.
const LocalPresetUIObject::NavReceivers& LocalPresetUIObject::makeNav() const {
    // navReceiversMade is tested again under the lock: two threads may both have found no
    // receivers, and the second has to return the set the first one made. When making is refused,
    // nav_ is still empty and the accessors give null references.
    std::lock_guard lock(navLock_);
    if (navReceiversMade() || navClosed_ || objectDeleted()) return nav_;
    // Not while the last reference goes (the teardown runs then).
    auto self =
        std::dynamic_pointer_cast<LocalPresetUIObject>(std::const_pointer_cast<Object>(weak_from_this().lock()));
    if (!self) return nav_;
    NavReceivers made{
        BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),  BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),
        BoolNodeReceiver::createWithSrc(kNoSrcChosen, false),  FloatNodeReceiver::createWithSrc(kNoSrcChosen, false),
        FloatNodeReceiver::createWithSrc(kNoSrcChosen, false), StringNodeReceiver::createWithSrc(kNoSrcChosen, false)};
    // The set is configured in a local variable, so no other thread can see a receiver without its
    // delegate or flags.
    for (int32_t i = 0; i < kNavReceiverCount; ++i) made.at(i)->setDelegate(self);
    // The move and random receivers are plain triggers without a value to report. Position, index
    // and name are what the list echoes.
    for (const auto& r : {made.moveUp, made.moveDown, made.random}) r->setEchoAllowed(false);
    for (const auto& r : {made.floatPos, made.index}) {
        r->setUseNumFX(false);
        r->setScaleFlag(false);
    }
    // The position receiver works on 0...1, the index receiver on plain indexes: a received 2 is
    // meant as index 2, not as a position past the end.
    made.index->setNormalizedFlag(false);
    if (navDescription_) describeNavReceivers(made, *navDescription_);
    // The order matters: nav_ is filled first, then the flag is stored with release. A reader that
    // sees the flag through its acquire load may use nav_ without the lock, which holds only
    // because nav_ is never written again.
    nav_ = std::move(made);
    navMade_.store(true, std::memory_order_release);
    return nav_;
}

void LocalPresetUIObject::describeNavReceivers(const NavReceivers& nav, const std::string& description) {
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        nav.at(i)->setReceiverDescription(description + " -> '" + kNavDescriptions[i] + "'");
}

Ref<KXNodeReceiver> LocalPresetUIObject::navReceiverAtIndex(int32_t index) const {
    // The range is tested first, so that a wrong index does not make the receivers.
    if (index < 0 || index >= kNavReceiverCount) return nullptr;
    return nav().at(index);
}

void LocalPresetUIObject::inspectNavReceiverAtIndex(int32_t index) {
    // Inspecting one makes them; with none made there is nothing to uninspect.
    if (index >= 0 && index < kNavReceiverCount) nav();
    // Read back instead of using nav()'s result, since on a list being torn down nothing is made
    // and there is nothing to walk.
    const NavReceivers* made = madeNav();
    if (!made) return;
    for (int32_t i = 0; i < kNavReceiverCount; ++i) {
        Ref<KXNodeReceiver> r = made->at(i);
        if (!r) continue;
        // Each receiver type has its own inspector: indexes 0 to 2 are boolean, 3 and 4 float, 5
        // string. For index 4 the float inspector takes the index receiver, and any of the other
        // five that is inspected is released by the inspector of its own type. For -1 no i
        // matches, so all are released.
        ReceiverInspectorSlot& slot = i < 3   ? BoolNodeReceiver::inspectorInstance()
                                      : i < 5 ? FloatNodeReceiver::inspectorInstance()
                                              : StringNodeReceiver::inspectorInstance();
        if (i == index)
            slot.inspectThisObject(r);
        else if (r->inspected())
            slot.uninspectThisObject(r.get());
    }
}

bool LocalPresetUIObject::usingAReceiver() const {
    // Unmade ones are off.
    const NavReceivers* made = madeNav();
    if (deleted() || !made) return false;
    for (int32_t i = 0; i < kNavReceiverCount; ++i)
        if (Ref<KXNodeReceiver> r = made->at(i); r && r->enabled()) return true;
    return false;
}

void LocalPresetUIObject::navReceiverEnableFlagChanged() {
    refreshInspectorTables();
    recolourPresetLabels();
    allViewsNeedRender();
}

void LocalPresetUIObject::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    refreshInspectorTables();
}

void LocalPresetUIObject::nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) {
    refreshInspectorTables();
    KXUIObject::nodeReceiverNodeDeleted(receiver, node);
}

// ---- senders

Ref<DataSender> LocalPresetUIObject::createNewSender() {
    Ref<DataSender> ds =
        createNewSenderWithTypes(MIDISenderType::NoteRange | MIDISenderType::Controller, MIDISenderType::NoteRange,
                                 DMXSenderType::ChannelValue, DMXSenderType::ChannelValue);
    // The OSC type is set explicitly, as oscSenderTypes also allows integer and string. Either the
    // sender or its OSC part may be null.
    if (ds)
        if (Ref<OSCSender> osc = ds->oscSender()) osc->setSenderType(static_cast<int32_t>(OSCSenderType::Float));
    refreshInspectorTables();
    return ds;
}

void LocalPresetUIObject::deleteSenderAtIndex(int32_t index) {
    KXUIObject::deleteSenderAtIndex(index);
    refreshInspectorTables();
}

void LocalPresetUIObject::senderDetailsChanged(const Ref<DataSender>&) { refreshInspectorTables(); }

// ---- looks

Value LocalPresetUIObject::getPartialRelevantColorDict() const {
    Value half = ButtonUIObject::_buttonColorDict()->valueAt({inspected() ? "selected" : "unselected"});
    return half.isDictionary() ? half : Value();
}

// An inspected list with an enabled navigation receiver, for example, gets the "selected" / "sync"
// set. If the colours lack the entry, the result is null instead of a value of another type.
Value LocalPresetUIObject::getRelevantColorDict() const {
    Value set = getPartialRelevantColorDict()[usingAReceiver() ? "sync" : "unsync"];
    return set.isDictionary() ? set : Value();
}

void LocalPresetUIObject::recolourPresetLabels() const {
    if (presetArray()->count() == 0) return;
    const Value partial = getPartialRelevantColorDict();
    // Both may refer into partial, which therefore has to stay in scope until the walk is done.
    const Value& synced = partial["sync"]["presetTextAttribs"];
    const Value& unsynced = partial["unsync"]["presetTextAttribs"];
    // If either text set is missing, the labels keep the attributes they have.
    if (!synced.isDictionary() || !unsynced.isDictionary()) return;
    // A copy of the unsynced attributes with just the colour replaced, so the last triggered
    // preset keeps the same font.
    Value red = unsynced;
    red.set("NSColor", keyedarchive::colorValue(ui::Color(1, 0, 0, 1)));
    // Read once before the walk: the last-triggered lock never nests with the array's lock.
    const Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        // Tested before the trigger, so the last triggered preset is red even when its trigger
        // receiver is enabled.
        if (last && identical(p, last)) {
            p->setSpriteFontAttributes(red);
            return;
        }
        Ref<BoolNodeReceiver> trigger = p->nodeReceiver();
        p->setSpriteFontAttributes(trigger && trigger->enabled() ? synced : unsynced);
    });
}

void LocalPresetUIObject::redrawNotification() {
    if (deleted()) return;
    recolourPresetLabels();
    KXUIObject::redrawNotification();
}

// The old flag has to be read before the base class changes it, and the labels recoloured after,
// because their colours depend on inspected(). A list that leaves the inspector also releases its
// navigation receivers there.
void LocalPresetUIObject::setInspected(bool flag) {
    const bool old = inspected();
    KXUIObject::setInspected(flag);
    recolourPresetLabels();
    if (old != flag) allViewsSpritesNeedUpdate();
    if (!flag) inspectNavReceiverAtIndex(-1);
}

void LocalPresetUIObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    const std::string text = description + " -> Local Preset UI item";
    KXUIObject::setUIItemDescription(text);
    for (const auto& b : {plusButtonObject_, editButtonObject_, prevPageButtonObject_, nextPageButtonObject_})
        b->setUIItemDescription(text);
}

void LocalPresetUIObject::_pushUIItemDescriptionToReceivers(const std::string& description) {
    KXUIObject::_pushUIItemDescriptionToReceivers(description);
    {
        // Unmade receivers take it when they are made.
        std::lock_guard lock(navLock_);
        // Stored under navLock_, which makeNav holds while it reads the description. Either
        // makeNav comes later and finds the text, or the receivers are already made and the test
        // below describes them. If they are made between the two steps they get the same text
        // twice, which changes nothing.
        if (!navReceiversMade()) navDescription_ = description;
    }
    if (const NavReceivers* made = madeNav()) describeNavReceivers(*made, description);
}

// ---- defaults

bool LocalPresetUIObject::defaultState() const {
    if (!KXUIObject::defaultState()) return false;
    // Unmade ones are as fresh.
    if (const NavReceivers* made = madeNav())
        for (int32_t i = 0; i < kNavReceiverCount; ++i)
            if (Ref<KXNodeReceiver> r = made->at(i); r && !navDefault(*r)) return false;
    // The strips' buttons, whose receivers, senders and presets the snapshot keeps.
    for (const auto& b : {plusButtonObject_, editButtonObject_, prevPageButtonObject_, nextPageButtonObject_})
        if (b && !b->defaultState()) return false;
    return true;
}

void LocalPresetUIObject::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    KXUIObject::resetToDefaultAndOutput(output);
    // Receivers that were never made are not made just to be reset. Naming the class in the call
    // runs KXNodeReceiver's own resetToDefault, not an override of the receiver's type.
    if (const NavReceivers* made = madeNav())
        for (int32_t i = 0; i < kNavReceiverCount; ++i)
            if (Ref<KXNodeReceiver> r = made->at(i)) r->KXNodeReceiver::resetToDefault();
    allViewsSpritesNeedUpdate();
    if (inspected()) inspectorInstance().setNeedsRefresh();
}

// ---- snapshots

Value LocalPresetUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    if (ignoreReceiversIfNotVisible()) snap.set("NoRcrNoVis", true);
    // Each value left out here has to be the fallback loadSnapshotAndOutput uses for the missing
    // key: 127, 0, true for "skpDupNvTr" and false for "dsblWr". If one side changes alone, lists
    // saved with the default come back with another value.
    if (echoNoteOnVel() != 127) snap.set("echNOn", echoNoteOnVel());
    if (echoNoteOffVel() != 0) snap.set("echNOff", echoNoteOffVel());
    if (const NavReceivers* made = madeNav())
        for (int32_t i = 0; i < kNavReceiverCount; ++i)
            if (Ref<KXNodeReceiver> r = made->at(i); r && !navDefault(*r)) snap.set(kNavKeys[i], r->createSnapshot());
    const std::pair<const char*, const Ref<ButtonUIObject>&> buttons[] = {{"plus", plusButtonObject_},
                                                                          {"edit", editButtonObject_},
                                                                          {"prv", prevPageButtonObject_},
                                                                          {"nxt", nextPageButtonObject_}};
    for (const auto& [key, b] : buttons)
        if (!b->defaultState()) snap.set(key, b->createSnapshot());
    if (!skipDupNavTriggers()) snap.set("skpDupNvTr", false);
    if (disableAfterWrite()) snap.set("dsblWr", true);
    Value::Array presets;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (Value s = p->createSnapshot(); !s.isNull()) presets.push_back(std::move(s));
    });
    // Puts back the entries that loading could not read. It has to come before the test for empty,
    // or a list holding nothing but such entries would lose them.
    keptPresets_.restoreInto(presets);
    if (!presets.empty()) snap.set("prsts", Value(std::move(presets)));
    if (std::string type = presetTypeString(); !type.empty()) snap.set("pts", type);
    Value senders = Value::array();
    senderArray()->lockForEach([&](const Ref<DataSender>& s) { s->addSnapshotToArray(senders); });
    if (!senders.empty()) snap.set("sndrs", std::move(senders));
    return snap;
}

void LocalPresetUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    // Set for the time of the load and switched back on near the end. The loop over the presets
    // ends with break and not with return, so that the closing steps, this one included, still
    // run.
    setOutputOnReceiverUpdate(output);
    setIgnoreReceiversIfNotVisible(snap["NoRcrNoVis"].toBool(false));
    // The velocities are stored directly because their setters would echo all presets each time;
    // one echo follows after the presets are loaded.
    echoNoteOnVel_.store(velocity(snap["echNOn"], 127));
    echoNoteOffVel_.store(velocity(snap["echNOff"], 0));
    skipDupNavTriggers_.store(snap["skpDupNvTr"].toBool(true));
    for (int32_t i = 0; i < kNavReceiverCount; ++i) {
        // A stored receiver makes them; unmade ones stay as fresh.
        const Value& entry = snap[kNavKeys[i]];
        const NavReceivers* made = entry.isDictionary() ? &nav() : madeNav();
        Ref<KXNodeReceiver> r = made ? made->at(i) : nullptr;
        if (!r) continue;
        // A receiver already made but absent from the snapshot is reset, so no binding from before
        // the load survives.
        if (entry.isDictionary())
            r->loadSnapshot(entry);
        else
            r->KXNodeReceiver::resetToDefault();
    }
    auto loadButton = [&](const Ref<ButtonUIObject>& b, const char* key) {
        if (const Value& entry = snap[key]; entry.isDictionary())
            b->loadSnapshot(entry);
        else
            b->resetToDefault();
    };
    loadButton(plusButtonObject_, "plus");
    // The list always comes back in read mode.
    if (const Value& edit = snap["edit"]; edit.isDictionary()) {
        // The stored value is overwritten in a copy before the button loads it. A list saved in
        // write mode would otherwise come back in it, and the next trigger would write over a
        // preset instead of recalling it.
        Value readMode = edit;
        readMode.set("val", false);
        editButtonObject_->loadSnapshot(readMode);
    } else {
        editButtonObject_->resetToDefault();
    }
    editButtonObject_->setBoolValue(false);
    disableAfterWriteFlag_.store(snap["dsblWr"].toBool(false));
    loadButton(prevPageButtonObject_, "prv");
    loadButton(nextPageButtonObject_, "nxt");
    // Also clears the last triggered preset. The kept entries belong to the previous snapshot and
    // must not reach the next one saved.
    deleteAllPresets();
    keptPresets_.clear();
    const Value::Array& stored = snap["prsts"].asArray();
    for (size_t i = 0; i < stored.size(); ++i) {
        const Value& entry = stored[i];
        // The entry is kept with its stored position i. From a dictionary, the number 5 and a
        // dictionary, two presets are made, and the next snapshot has the 5 at place 1 again.
        if (keptPresets_.keepUnlessDictionary(entry, i, "local preset", uiItemDescription())) continue;
        Ref<KXUIObjectPreset> preset = createNewPreset();
        if (!preset) break;
        // The generated name is remembered as the fallback, since loading may replace it with an
        // empty or a taken one.
        const std::string unique = preset->presetName();
        preset->loadSnapshot(entry);
        // A stored snapshot must be a dictionary; a name must be one no other preset bears.
        if (!preset->snap().isNull() && !preset->hasSnap()) preset->setSnap(Value());
        const std::string name = preset->presetName();
        const std::vector<std::string> names = presetNames();
        // The preset is in the array itself, so a count of 1 is its own name. With "A" stored
        // twice, the first preset is made as "1" and becomes "A"; the second is made as "1" again,
        // now free, loads "A", is counted twice and goes back to "1".
        if (name.empty() || std::count(names.begin(), names.end(), name) > 1) preset->setPresetName(unique);
    }
    recolourPresetLabels();
    // With no active preset every trigger echoes off, matching a list in which nothing is
    // triggered.
    echoPresets(nullptr);
    loadSenderSnapArray(snap["sndrs"]);
    setOutputOnReceiverUpdate(true);
    allViewsSpritesNeedUpdate();
    refreshInspectorTables();
}

bool LocalPresetUIObject::_isB7SnapDict(const Value& dict) {
    return dict.isDictionary() && dict.size() == 2 && dict.has("readWriteButton");
}

Value LocalPresetUIObject::_convertB7SnapDict(const Value& dict) {
    Value out = Value::dictionary();
    if (!dict.isDictionary()) return out;
    if (Value edit = ButtonUIObject::_convertB7SnapDict(dict["readWriteButton"]); !edit.isNull())
        out.set("edit", std::move(edit));
    Value presets = Value::array();
    for (const Value& item : dict["itemArray"].asArray()) {
        if (!item.isDictionary()) continue;
        Value preset = Value::dictionary();
        // The trigger receiver comes from the item's button part, "superSnap". So does the name,
        // but it is taken only along with a stored snapshot; a preset without one gets a generated
        // name when loaded. An item that yields neither receiver nor snapshot is dropped, and the
        // later ones move up.
        if (Value r = BoolNodeReceiver::_convertB7ButtonSnapDict(item["superSnap"]); !r.isNull())
            preset.set("rcvr", std::move(r));
        if (item.has("storedSnapshot")) {
            preset.set("snap", item["storedSnapshot"]);
            if (item["superSnap"]["title"].isString()) preset.set("nam", item["superSnap"]["title"]);
        }
        if (!preset.empty()) presets.push_back(std::move(preset));
    }
    if (!presets.empty()) out.set("prsts", std::move(presets));
    // The receivers are written out with no source chosen and with the same flags makeNav gives
    // them. As each entry is a dictionary, loading the converted list makes the navigation
    // receivers.
    out.set("floatPosReceiver", Value::dictionary({{"scal", false}, {"src", kNoSrcChosen}, {"useNFX", false}}));
    out.set("indexReceiver",
            Value::dictionary({{"norm", false}, {"scal", false}, {"src", kNoSrcChosen}, {"useNFX", false}}));
    out.set("itemNameReceiver", Value::dictionary({{"LII", 0}, {"src", kNoSrcChosen}}));
    out.set("moveDownReceiver", Value::dictionary({{"src", kNoSrcChosen}}));
    out.set("moveUpReceiver", Value::dictionary({{"src", kNoSrcChosen}}));
    return out;
}

// ---- class-wide

LocalPresetInspectorSlot& LocalPresetUIObject::inspectorInstance() {
    // Allocated once and never freed, so the slot stays usable while other statics are destroyed
    // at exit.
    static auto* slot = new LocalPresetInspectorSlot;
    return *slot;
}

void LocalPresetUIObject::inspectThisObject(const Ref<LocalPresetUIObject>& list) {
    if (!list || list->deleted()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(list);
}

void LocalPresetUIObject::inspectThisObjectToo(const Ref<LocalPresetUIObject>& list) {
    if (!list || list->deleted()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObjectToo(list);
}

// Takes a raw pointer so that prepareToBeDeleted can pass this without needing a Ref to the list.
void LocalPresetUIObject::uninspectThisObject(const LocalPresetUIObject* list) {
    if (list) inspectorInstance().uninspectThisObject(list);
}

void LocalPresetUIObject::uninspectAll() { inspectorInstance().uninspectAll(); }

Ref<Object> LocalPresetUIObject::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
