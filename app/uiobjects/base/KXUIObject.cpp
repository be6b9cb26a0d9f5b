/*
 * Keeps the receivers, senders, presets and views of one control, and saves and restores them as
 * snapshots. Incoming changes reach the outside through bang(), which runs the stored action on
 * its target, directly or on the main queue. Loading a snapshot rebuilds senders and presets but
 * reuses receivers whose source is unchanged. Triggering a preset goes through the local part of
 * the snapshot, which leaves the preset list alone. The arrays carry their own locks, while the
 * action, drag-source, description and published-message fields have separate mutexes. Many
 * methods return early once the object is deleted, so teardown detaches its parts before the base
 * class finishes it.
 */
#include "app/uiobjects/base/KXUIObject.h"

#include <cmath>
#include <set>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

Ref<KXUIObject> KXUIObject::make() { return makeItem<KXUIObject>(); }

// Must run before views are added, since it creates the view array. It also needs the object to be
// owned by a shared pointer already, because shared_from_this() fails inside a constructor.
void KXUIObject::generalInit() {
    viewArray_ = MutNRLockArray<UIObjectViewProtocol>::make();
    viewArray_->setHoldrFlag(true);
    WeakRef<KXUIObject> weak = std::static_pointer_cast<KXUIObject>(shared_from_this());
    hardwareLearnToken_ = NotificationCenter::defaultCenter().addObserver(
        kHardwareLearnFlagChangedNotification, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) self->hardwareLearnFlagChangedNotification();
        });
}

// Takes the object apart in a fixed order: observer, action, receivers, senders, presets, views,
// then the base class. removeView() does nothing once deleted() is true, so the views have to be
// detached before the base class call.
void KXUIObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    NotificationCenter::defaultCenter().removeObserver(hardwareLearnToken_);
    {
        // Cleared under the lock that actualBang() copies under, so a bang on another thread sees
        // either the complete action or none.
        std::lock_guard lk(actionLock_);
        target_.reset();
        action_ = nullptr;
        objToPass_.reset();
        objToPassIsSelf_ = false;
    }
    takeAllAndTearDown(receiverArray_);
    takeAllAndTearDown(senderArray_);
    takeAllAndTearDown(presetArray_);
    // Walks a copy, because removeView() takes the write lock and changes the array.
    for (const auto& view : viewArray_->lockCreateArrayCopyFromObjects())
        if (view) removeView(view);
    Object::prepareToBeDeleted();
}

// ---- snapshots

Value KXUIObject::createLocalSnapshot() {
    // Empty lists and a false visibility flag are left out. loadLocalSnapshotAndOutput() reads a
    // missing list as empty and a missing flag as false, so the round trip gives the same state.
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    Value rcvrs = Value::array();
    receiverArray_->lockForEach([&](const Ref<KXNodeReceiver>& r) { rcvrs.push_back(r->createSnapshot()); });
    if (!rcvrs.empty()) snap.set("rcvrs", std::move(rcvrs));
    Value sndrs = Value::array();
    senderArray_->lockForEach([&](const Ref<DataSender>& s) { s->addSnapshotToArray(sndrs); });
    if (!sndrs.empty()) snap.set("sndrs", std::move(sndrs));
    if (ignoreReceiversIfNotVisible()) snap.set("NoRcrNoVis", true);
    return snap;
}

// Adds the presets and the button flag to the local part. They are kept apart because a preset
// stores a local snapshot, and one that contained the preset list would nest presets inside
// presets.
Value KXUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = createLocalSnapshot();
    if (snap.isNull()) return Value();
    Value prsts = Value::array();
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        Value s = p->createSnapshot();
        if (!s.isNull()) prsts.push_back(std::move(s));
    });
    if (!prsts.empty()) snap.set("prsts", std::move(prsts));
    // Written only when false, matching the default of true used on loading.
    if (!showPresetButtons()) snap.set("showPrsts", false);
    return snap;
}

// Replaces the presets as well as the local state. Where presets are not allowed,
// createNewPreset() answers null and the stored ones are skipped.
void KXUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    setShowPresetButtons(snap["showPrsts"].toBool(true));
    loadLocalSnapshotAndOutput(snap, output);
    deleteAllPresets();
    for (const auto& p : snap["prsts"].asArray()) {
        if (!p.isDictionary()) continue;
        if (auto preset = createNewPreset()) preset->loadSnapshot(p);
    }
}

// A null snapshot changes nothing, whereas an empty dictionary removes the receivers and senders.
// The two flags bracket the load so that code reacting to it can tell it from a live change.
void KXUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || snap.isNull()) return;
    setTriggeringPreset(true);
    setIgnoreReceiversIfNotVisible(snap["NoRcrNoVis"].toBool(false));
    setOutputOnReceiverUpdate(output);
    loadSenderSnapArray(snap["sndrs"]);
    loadReceiverSnapArray(snap["rcvrs"]);
    allViewsSpritesNeedUpdate();
    // Set back to true whatever it was before the call, so a caller that wants output held back
    // for longer has to set the flag again.
    setOutputOnReceiverUpdate(true);
    setTriggeringPreset(false);
}

void KXUIObject::loadSenderSnapArray(const Value& array) {
    deleteAllSenders();
    for (const auto& s : array.asArray()) {
        if (!s.isDictionary()) continue;
        if (auto sender = createNewSender()) sender->loadSnapshot(s);
    }
}

// Matches snapshot entries to receivers by source, so a receiver whose source stays is kept, not
// recreated. With receivers on /a and /b and a snapshot naming /b and /c, /b is reused, /c is made
// and /a is torn down. The first loop gathers the receivers, the second puts them in the array in
// snapshot order and loads them.
void KXUIObject::loadReceiverSnapArray(const Value& array) {
    if (deleted()) return;
    if (array.asArray().empty()) {
        deleteAllReceivers();
        return;
    }
    auto old = receiverArray_->lockCreateArrayCopy();
    std::vector<Ref<KXNodeReceiver>> fresh;
    // A receiver without a source is saved without one, so an empty source loads as no receiver.
    auto hasSource = [](const Value& s) { return s["src"].isString() && !s["src"].asString().empty(); };
    for (const auto& s : array.asArray()) {
        if (!hasSource(s)) continue;
        const std::string& src = s["src"].asString();
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const Ref<KXNodeReceiver>& r) { return r && r->srcString() == src; });
        if (it != old.end()) {
            fresh.push_back(*it);
            // Taken out of the old list so it is used once. If two entries name /a and one old
            // receiver has it, the first entry reuses that receiver and the second gets a new one.
            old.erase(it);
        } else if (auto r = makeReceiverWithSrc(src, false)) {
            // Delegate and description are in place before the receiver is loaded in the second
            // loop; a reused receiver already has both.
            r->setDelegate(shared_from_this());
            r->setReceiverDescription(uiItemDescription());
            fresh.push_back(r);
        }
    }
    // Leave the array before loading, so no lock is held while receivers load and bind.
    receiverArray_->lockRemoveAllObjects();
    for (const auto& s : array.asArray()) {
        if (!hasSource(s)) continue;
        auto it = std::find_if(fresh.begin(), fresh.end(),
                               [&](const Ref<KXNodeReceiver>& r) { return r->srcString() == s["src"].asString(); });
        if (it == fresh.end()) continue;
        Ref<KXNodeReceiver> r = *it;
        // Removed after the match, so a second entry with the same source finds the next receiver
        // and not this one again.
        fresh.erase(it);
        receiverArray_->lockAddObject(r);
        r->loadSnapshot(s);
        // When output is off, the evaluation that loading may have requested from the effect chain
        // is cancelled, so it does not produce a value afterwards.
        if (!outputOnReceiverUpdate()) {
            if (auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r); f && f->useNumFX())
                if (auto chain = f->numFXChain()) chain->setNeedsEval(false);
        }
    }
    // What remains here had a source the snapshot no longer names.
    for (const auto& r : old)
        if (r) r->prepareToBeDeleted();
    // A receiver whose srcString() differs from the source it was made with finds no match in the
    // second loop. It was not added to the array, so it is torn down here.
    for (const auto& r : fresh) r->prepareToBeDeleted();
}

// ---- default state

bool KXUIObject::defaultState() const {
    // Looks at the three lists alone; the visibility flag and the preset-button flag do not count
    // as a change from the default.
    return receiverArray_->count() == 0 && senderArray_->count() == 0 && presetArray_->count() == 0;
}

// Holds the output flag at the given value while the lists are emptied, then leaves it true, as
// loading does. Where presets are not allowed the preset list is not touched.
void KXUIObject::resetToDefaultAndOutput(bool output) {
    setOutputOnReceiverUpdate(output);
    deleteAllReceivers();
    deleteAllSenders();
    deleteAllPresets();
    setOutputOnReceiverUpdate(true);
}

// ---- action

void KXUIObject::setTarget(const Ref<Object>& target) {
    std::lock_guard lk(actionLock_);
    target_ = target;
}

void KXUIObject::setAction(ActionFn action) {
    std::lock_guard lk(actionLock_);
    action_ = std::move(action);
}

// Choosing an object ends the mode in which the control passes itself. The object is held weakly,
// so the action receives null once it has gone.
void KXUIObject::setObjToPassWithTarget(const Ref<Object>& object) {
    std::lock_guard lk(actionLock_);
    objToPass_ = object;
    objToPassIsSelf_ = false;
}

Ref<Object> KXUIObject::myTarget() const {
    std::lock_guard lk(actionLock_);
    return target_.lock();
}

bool KXUIObject::hasAction() const {
    std::lock_guard lk(actionLock_);
    return static_cast<bool>(action_);
}

// Needs a living target, an action and an enabled object that is not deleted; otherwise the bang
// is dropped. With triggerOnMain() the action runs after this call has returned, even when the
// caller is on the main thread.
void KXUIObject::bang() {
    if (!myTarget() || !hasAction() || deleted() || !enabled()) return;
    if (triggerOnMain()) {
        WeakRef<KXUIObject> weak = std::static_pointer_cast<KXUIObject>(shared_from_this());
        // Counted before the block is queued, so the number covers the request from this point
        // until the block starts.
        actionsAwaitingMain_.fetch_add(1);
        dispatch::main()->async([weak] {
            Ref<KXUIObject> self = weak.lock();
            if (!self) return;
            // Taken off first: what the action itself sets quietly is kept.
            self->actionsAwaitingMain_.fetch_sub(1);
            // The object may have been torn down while the block waited, so deletion is checked
            // again. actualBang() likewise looks up the target and action afresh.
            if (!self->deleted()) self->actualBang();
        });
        return;
    }
    actualBang();
}

// Copies everything it needs under the lock and calls the action after releasing it. The action
// may therefore call setTarget(), setAction() or key() on this object, which would block if the
// lock were still held.
void KXUIObject::actualBang() {
    Ref<Object> target, argument;
    ActionFn action;
    bool passSelf;
    {
        // The flag is read here too: a teardown on another thread clears it under the lock.
        std::lock_guard lk(actionLock_);
        target = target_.lock();
        passSelf = objToPassIsSelf_;
        argument = passSelf ? nullptr : objToPass_.lock();
        action = action_;
    }
    // The target is weak and may have gone since bang() looked at it.
    if (!target || !action) return;
    if (passSelf) argument = shared_from_this();
    action(target, argument);
}

// ---- redraw and views

void KXUIObject::hardwareLearnFlagChangedNotification() { allViewsNeedRender(); }
void KXUIObject::redrawNotification() { allViewsSpritesNeedUpdate(); }

void KXUIObject::allViewsNeedRender() const {
    forEachView([](UIObjectViewProtocol& v) { v.setNeedsRender(); });
}

void KXUIObject::allViewsSpritesNeedUpdate() const {
    forEachView([](UIObjectViewProtocol& v) { v.setSpritesNeedUpdate(); });
}

// Moves the view here from whichever object had it. Adding a view that is already here removes it
// first, so it does not appear twice.
void KXUIObject::addView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    if (auto previous = view->myObject()) previous->removeView(view);
    auto self = std::static_pointer_cast<KXUIObject>(shared_from_this());
    // The view knows its object before it enters the array and before presets create sprites for
    // it, so code reached from those steps can already follow myObject().
    view->setMyObject(self);
    viewArray_->lockAddObject(view);
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) { p->createSpriteForView(view); });
    view->setSpritesNeedUpdate();
}

void KXUIObject::removeView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    view->setMyObject(nullptr);
    // The removal and the purge share one write lock, so other threads do not see the array
    // between the two steps.
    viewArray_->writeLocked([&] {
        viewArray_->removeIdenticalPtr(view.get());
        viewArray_->purgeEmptyHolders();
    });
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) { p->destroySpriteForView(view.get()); });
}

std::shared_ptr<const Value> KXUIObject::relevantColorSet() const {
    // One empty set: the drawing caches key on the pointer.
    static const std::shared_ptr<const Value> kNoSet = std::make_shared<const Value>(Value::dictionary());
    std::shared_ptr<const Value> root = buttontheme::colorDict()->published();
    // An inspected object with an enabled receiver reads "selected", then "sync"; one that is not
    // inspected and has no enabled receiver reads "unselected", then "unsync".
    const Value& set = (*root)[inspected() ? "selected" : "unselected"][usingAReceiver() ? "sync" : "unsync"];
    if (!set.isDictionary()) return kNoSet;
    // The result points at the inner set but shares ownership of the whole published dictionary.
    // It stays valid after new colors are published, and the pointer is the same for as long as
    // the same dictionary is.
    return std::shared_ptr<const Value>(root, &set);
}

// ---- description

std::string KXUIObject::uiItemDescription() const {
    if (deleted()) return "";
    std::lock_guard lk(uiItemDescriptionLock_);
    return uiItemDescription_;
}

// The description lock is released before the text is pushed on, so a receiver or preset that asks
// for uiItemDescription() in return does not block.
void KXUIObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    {
        std::lock_guard lk(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    _pushUIItemDescriptionToReceivers(description);
}

void KXUIObject::_pushUIItemDescriptionToReceivers(const std::string& description) {
    if (deleted()) return;
    receiverArray_->lockForEach([&](const Ref<KXNodeReceiver>& r) { r->setReceiverDescription(description); });
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) { p->setUIItemDescription(description); });
}

// ---- receivers

Ref<KXNodeReceiver> KXUIObject::makeReceiverWithSrc(const std::string& src, bool enabled) {
    // Both callers, createNewReceiver() and loadReceiverSnapArray(), accept null from here and go
    // on without a receiver.
    return FloatNodeReceiver::createWithSrc(src, enabled);
}

Ref<KXNodeReceiver> KXUIObject::createNewReceiver() {
    if (deleted()) return nullptr;
    auto r = makeReceiverWithSrc(kNoSrcChosen, false);
    if (!r) return nullptr;
    r->setReceiverDescription(uiItemDescription());
    // New receivers go to the front, so the latest one is what detectAllOnFirstReceiver() picks
    // and what index 0 means. Loaded receivers are appended instead, to keep the snapshot's order.
    receiverArray_->lockInsertObject(r, 0);
    r->setDelegate(shared_from_this());
    return r;
}

// Makes a receiver when the list is empty, so detection can start on a control that has none yet.
void KXUIObject::detectAllOnFirstReceiver() {
    Ref<KXNodeReceiver> r = receiverArray_->lockFirstObject();
    if (!r) r = createNewReceiver();
    if (r) r->startAllDetects();
}

void KXUIObject::deleteAllReceivers() {
    takeAllAndTearDown(receiverArray_);
    allViewsNeedRender();
}

void KXUIObject::deleteReceiverAtIndex(int32_t index) {
    if (auto r = takeAtIndex(receiverArray_, index)) r->prepareToBeDeleted();
    allViewsNeedRender();
}

// Leaves just the receiver at the index inspected. An index that matches none, such as -1, ends
// the inspection of them all. It works on a copy, so the array is not locked while the inspector
// runs.
void KXUIObject::inspectReceiverAtIndex(int64_t index) {
    auto& inspector = receiverInspector();
    int64_t i = 0;
    for (const auto& r : receiverArray_->lockCreateArrayCopy()) {
        if (i == index) {
            if (!r->inspected()) inspector.inspectThisObject(r);
        } else if (r->inspected()) {
            inspector.uninspectThisObject(r.get());
        }
        ++i;
    }
}

// Brings the inspector in line with a set of rows: receivers outside it are dropped first, then
// the missing ones are added, and those already inspected are left as they are. An empty list
// clears the inspector entirely, including objects that belong to other controls.
void KXUIObject::inspectReceiversAtIndices(const std::vector<int64_t>& indices) {
    auto& inspector = receiverInspector();
    if (indices.empty()) {
        inspector.uninspectAll();
        return;
    }
    auto all = receiverArray_->lockCreateArrayCopy();
    std::set<const KXNodeReceiver*> selected;
    std::vector<Ref<KXNodeReceiver>> toInspect;
    for (int64_t index : indices) {
        // The first index out of range ends the reading. With three receivers, {0, 2, 5} selects 0
        // and 2.
        if (index < 0 || static_cast<size_t>(index) >= all.size()) break;
        selected.insert(all[index].get());
        if (!all[index]->inspected()) toInspect.push_back(all[index]);
    }
    for (const auto& r : all)
        if (r->inspected() && !selected.count(r.get())) inspector.uninspectThisObject(r.get());
    for (const auto& r : toInspect) inspector.inspectThisObjectToo(r);
}

bool KXUIObject::usingAReceiver() const {
    if (deleted()) return false;
    bool found = false;
    receiverArray_->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        if (r->enabled()) found = true;
        // Answers false once an enabled receiver is found, to end the walk early.
        return !found;
    });
    return found;
}

// Combines the source types of the enabled receivers bit by bit. -1 means that none is enabled or
// the object is deleted; as it has all bits set, compare with it before testing single bits.
int64_t KXUIObject::enabledReceiverSrcMask() const {
    if (deleted()) return -1;
    int64_t mask = 0;
    bool any = false;
    receiverArray_->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        if (!r->enabled()) return;
        mask |= r->srcType();
        any = true;
    });
    return any ? mask : -1;
}

void KXUIObject::nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (!deleted()) allViewsNeedRender();
}

// ---- senders

Ref<DataSender> KXUIObject::createNewSender() {
    if (deleted()) return nullptr;
    auto self = std::static_pointer_cast<KXUIObject>(shared_from_this());
    auto sender = DataSender::createWithDelegate(self);
    if (!sender) return nullptr;
    // The set of types a sender offers goes in before the type chosen from it. The sender joins
    // the array at the end, when it is fully configured.
    sender->setOscSenderTypes(oscSenderTypes());
    sender->setOscSenderType(OSCSenderType::Float);
    sender->setMidiSenderTypes(MIDISenderType::Controller);
    sender->setMidiSenderType(MIDISenderType::Controller);
    sender->setDelegate(self);
    senderArray_->lockAddObject(sender);
    return sender;
}

Ref<DataSender> KXUIObject::createNewSenderWithTypes(SenderTypes<MIDISenderType> midiTypes, MIDISenderType midiType,
                                                     SenderTypes<DMXSenderType> dmxTypes, DMXSenderType dmxType) {
    // The qualified call bypasses an override of createNewSender(), so an override that is built
    // on this method does not call itself without end. The sender is already in the array while
    // its types are being replaced.
    Ref<DataSender> sender = KXUIObject::createNewSender();
    if (!sender) return nullptr;
    sender->setMidiSenderTypes(midiTypes);
    sender->setMidiSenderType(midiType);
    sender->setDmxSenderTypes(dmxTypes);
    sender->setDmxSenderType(dmxType);
    return sender;
}

void KXUIObject::deleteAllSenders() { takeAllAndTearDown(senderArray_); }

void KXUIObject::deleteSenderAtIndex(int32_t index) {
    if (auto s = takeAtIndex(senderArray_, index)) s->prepareToBeDeleted();
}

namespace {
// The protocol sender a data sender wraps for its current type, with its class inspector.
template <class Fn>
void withCurrentSender(const DataSender& ds, Fn&& fn) {
    // The function is not called when the type is none of the three or when the sender for that
    // type is null, so callers get a usable reference.
    switch (ds.dataSenderType()) {
        case kDataSenderTypeMIDI:
            if (auto s = ds.midiSender()) fn(std::static_pointer_cast<MIDIOSCDMXSender>(s));
            break;
        case kDataSenderTypeOSC:
            if (auto s = ds.oscSender()) fn(std::static_pointer_cast<MIDIOSCDMXSender>(s));
            break;
        case kDataSenderTypeDMX:
            if (auto s = ds.dmxSender()) fn(std::static_pointer_cast<MIDIOSCDMXSender>(s));
            break;
        default: break;
    }
}
}  // namespace

void KXUIObject::inspectSenderAtIndex(int64_t index) {
    int64_t i = 0;
    for (const auto& ds : senderArray_->lockCreateArrayCopy()) {
        // Compared and counted outside the callback, so a data sender without a current protocol
        // sender still takes up its index.
        bool wanted = i++ == index;
        withCurrentSender(*ds, [&](const Ref<MIDIOSCDMXSender>& s) {
            if (wanted && !s->inspected())
                s->classInspector().inspectThisObject(s);
            else if (!wanted && s->inspected())
                s->classInspector().uninspectThisObject(s.get());
        });
    }
}

// ---- presets

int64_t KXUIObject::presetArrayCount() const { return deleted() ? -1 : static_cast<int64_t>(presetArray_->count()); }

Ref<KXUIObjectPreset> KXUIObject::createNewPreset() {
    if (deleted() || !allowPresets()) return nullptr;
    auto preset = KXUIObjectPreset::createWithObject(std::static_pointer_cast<KXUIObject>(shared_from_this()));
    if (!preset) return nullptr;
    // Named before it joins the array; otherwise its own name would be among those the search has
    // to avoid.
    preset->setPresetName(getUniquePresetName());
    presetArray_->lockAddObject(preset);
    allViewsSpritesNeedUpdate();
    return preset;
}

// Picks the smallest positive number not in use: with "1", "2" and "4" taken it gives "3". Names
// that are not numbers do not affect the result, and the loop ends because the set of names is
// finite.
std::string KXUIObject::getUniquePresetName() const {
    std::set<std::string> names;
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) { names.insert(p->presetName()); });
    for (int n = 1;; ++n)
        if (!names.count(std::to_string(n))) return std::to_string(n);
}

// Compares with every preset in the list, so the name a preset already has is reported as not
// unique. A null name counts as not unique too.
bool KXUIObject::isThisPresetNameUnique(const std::string* name) const {
    if (!name) return false;
    bool unique = true;
    presetArray_->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (p->presetName() == *name) unique = false;
    });
    return unique;
}

void KXUIObject::deleteAllPresets() {
    if (deleted() || !allowPresets()) return;
    takeAllAndTearDown(presetArray_);
}

void KXUIObject::deletePresetAtIndex(int32_t index) {
    if (auto p = takeAtIndex(presetArray_, index)) p->prepareToBeDeleted();
    allViewsSpritesNeedUpdate();
}

void KXUIObject::inspectPresetAtIndex(int64_t index) {
    int64_t i = 0;
    for (const auto& p : presetArray_->lockCreateArrayCopy()) {
        if (i++ == index) {
            if (!p->inspected()) p->inspectThroughClass();
        } else if (p->inspected()) {
            p->uninspectThroughClass();
        }
    }
}

// A negative index is refused before the array is asked.
Ref<KXUIObjectPreset> KXUIObject::presetAtIndex(int64_t index) const {
    if (index < 0) return nullptr;
    return presetArray_->lockObjectAtIndex(static_cast<long>(index));
}

// Loads just the local part. loadSnapshotAndOutput() would delete the preset list, including the
// preset that is being triggered. A preset without a snapshot does nothing.
void KXUIObject::presetTriggered(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset || !preset->hasSnap()) return;
    loadLocalSnapshot(preset->snap());
}

// ---- input filtering

bool KXUIObject::hasVisibleView() const {
    bool visible = false;
    forEachView([&](UIObjectViewProtocol& v) {
        // A view counts when it is in a window and its visible part has an area; one scrolled out
        // to zero width or height does not.
        gfx::Rect r = v.visibleRect();
        if (v.hasWindow() && r.size.width > 0 && r.size.height > 0) visible = true;
    });
    return visible;
}

Ref<UIObjectViewProtocol> KXUIObject::viewWithMouseDown() const {
    if (deleted()) return nullptr;
    Ref<UIObjectViewProtocol> found;
    viewArray_->lockForEach([&](const Ref<UIObjectViewProtocol>& v) {
        if (v->mouseIsDown()) found = v;
        return !found;
    });
    return found;
}

// A deleted object answers true, so incoming values are dropped. Otherwise a value is held off
// while the user has the mouse down in one of the views, so the two do not compete.
bool KXUIObject::skipReceivedValBecauseMouseDown() const { return deleted() || viewWithMouseDown() != nullptr; }

// The views are looked at only when the option is on. A control without views then counts as not
// visible and ignores its receivers.
bool KXUIObject::skipReceivedValBecauseNotVisible() const {
    if (deleted()) return true;
    if (!ignoreReceiversIfNotVisible()) return false;
    return !hasVisibleView();
}

bool KXUIObject::skipReceivedValBecauseMouseDownOrNotVisible() const {
    return skipReceivedValBecauseMouseDown() || skipReceivedValBecauseNotVisible();
}

// ---- drag and drop

void KXUIObject::setDSDragSourceSnapshot(const Value& snap, const std::string& key) {
    // Snapshots are kept by key, so a second one under the same key replaces the first. A single
    // entry is enough for canActAsDSDragSource() to answer true.
    if (deleted() || snap.isNull() || key.empty()) return;
    std::lock_guard lk(dragSourceLock_);
    dsDragSourceSnapshotsDict_.set(key, snap);
}

void KXUIObject::clearDSDragSourceSnapshotsDict() {
    std::lock_guard lk(dragSourceLock_);
    dsDragSourceSnapshotsDict_ = Value();
}

Value KXUIObject::dsDragSourceSnapshotsDict() const {
    if (deleted()) return Value();
    std::lock_guard lk(dragSourceLock_);
    return dsDragSourceSnapshotsDict_;
}

void KXUIObject::setActingAsDSDragSource(bool flag) {
    if (deleted()) return;
    std::lock_guard lk(dragSourceLock_);
    actingAsDSDragSource_ = flag;
}

bool KXUIObject::actingAsDSDragSource() const {
    if (deleted()) return false;
    std::lock_guard lk(dragSourceLock_);
    return actingAsDSDragSource_;
}

bool KXUIObject::canActAsDSDragSource() const {
    if (deleted()) return false;
    std::lock_guard lk(dragSourceLock_);
    return !dsDragSourceSnapshotsDict_.empty();
}

void KXUIObject::dataSourceDropHappened(const Value&) { KXLog("ERR: %s", "-[KXUIObject dataSourceDropHappened:]"); }

// Applies the drop to the first sender and leaves later ones alone. The snapshot is worked out
// before a sender is made, so a drop that cannot be resolved does not leave an unused sender
// behind.
void KXUIObject::oscSendDropHappened(const Value& dict) {
    if (deleted()) return;
    Value snap = senderSnapshotForOSCSendDrop(dict);
    if (snap.isNull()) return;
    if (senderArray_->count() == 0) createNewSender();
    if (auto first = senderArray_->lockFirstObject()) first->loadSnapshot(snap);
}

// Finds the named server, its output port and the node at the dropped address, then turns the
// node's value type and limits into a sender snapshot. If one of these is missing the result is
// null and oscSendDropHappened() stops.
Value KXUIObject::senderSnapshotForOSCSendDrop(const Value& dict) {
    if (!dict["serverName"].isString() || !dict["snap"].isDictionary()) return Value();
    auto server = oscqueryservers::finder(dict["serverName"].asString());
    if (!server) return Value();
    auto port = server->outPort();
    if (!port) return Value();
    auto ref = J5OSCNodeValueRef::createWithSnapshot(dict["snap"]);
    auto space = server->addressSpace();
    if (!ref || !space) return Value();
    auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address(), false));
    if (!node) return Value();
    auto nodeValue = node->nodeValue();
    if (!nodeValue) return Value();
    int32_t index = ref->index();
    // A node may carry several values; the type and limits are those of the value that was
    // dropped.
    int32_t type = nodeValue->valTypeForIndex(index);
    auto min = nodeValue->minValForIndex(index);
    auto max = nodeValue->maxValForIndex(index);
    // The remote limits are used only when both are finite and ordered; others are logged.
    bool limits = false;
    if (min && max) {
        const double lo = min->calculateDoubleValue(), hi = max->calculateDoubleValue();
        // Each bound stays below about 9.22e18, the largest 64-bit integer, because converting a
        // larger double to int64_t is undefined. NaN and infinity are refused as well, and hi > lo
        // rules out an empty or reversed range.
        limits = std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::fabs(lo) < 9.2e18 && std::fabs(hi) < 9.2e18;
        if (!limits)
            KXLog("\t\terr: remote limits %g...%g of %s ignored, %s", lo, hi, ref->address().c_str(),
                  "-[KXUIObject oscSendDropHappened:]");
    }

    Value snap = Value::dictionary({{"dataSenderType", 2},
                                    {"enabled", true},
                                    {"msgAddress", ref->address()},
                                    {"outputPort", static_cast<int64_t>(port->port())}});
    if (!port->addressString().empty()) snap.set("outputIPAddress", port->addressString());
    if (!port->portLabel().empty()) snap.set("outputLabel", port->portLabel());
    // The pairs 1 and 5, and 2 and 6, share their settings, and the second of each adds the wider
    // number format. A type without a case leaves senderType out, but the address and port are
    // still returned.
    switch (type) {
        case 1:
        case 5:
            snap.set("senderType", 2);
            if (limits) {
                // The conversion drops the fraction, so limits of 0.5 and 9.7 become 0 and 9.
                snap.set("lowIntVal", static_cast<int64_t>(min->calculateDoubleValue()));
                snap.set("highIntVal", static_cast<int64_t>(max->calculateDoubleValue()));
            }
            snap.set("intInvertFlag", false);
            if (type == 5) snap.set("sendAsLongLong", true);
            break;
        case 2:
        case 6:
            snap.set("senderType", 4);
            snap.set("floatInvertFlag", false);
            snap.set("normalizeFlag", true);
            if (limits) {
                char expr[128];
                double lo = min->calculateDoubleValue(), hi = max->calculateDoubleValue();
                // Maps a normalized value from 0...1 onto the remote range, which is why
                // normalizeFlag is set with it. Limits of -10 and 10 give "($VAL * 20.000000) +
                // -10.000000", so 0 sends -10, 0.5 sends 0 and 1 sends 10. The bounds accepted
                // above keep the text well within the buffer.
                std::snprintf(expr, sizeof expr, "($VAL * %f) + %f", hi - lo, lo);
                snap.set("expr", std::string(expr));
                snap.set("exprF", true);
            }
            if (type == 6) snap.set("sendAsDouble", true);
            break;
        case 3: snap.set("senderType", 8); break;
        case 8: snap.set("senderType", 16); break;
        case 11:
            snap.set("senderType", 32);
            snap.set("momentarySenderType", 0);
            break;
        case 12:
            snap.set("senderType", 32);
            snap.set("momentarySenderType", 1);
            break;
        default: break;
    }
    return snap;
}

// ---- state

void KXUIObject::setEnabled(bool flag) {
    enabled_.store(flag);
    allViewsNeedRender();
}

// Switching off also ends the inspection of the receivers, senders and presets that belong to the
// object, even if it was not inspected itself. Switching on leaves them alone.
void KXUIObject::setInspected(bool flag) {
    bool changed = inspected_.exchange(flag) != flag;
    if (!flag) {
        auto& rinspector = receiverInspector();
        receiverArray_->lockForEach([&](const Ref<KXNodeReceiver>& r) {
            if (r->inspected()) rinspector.uninspectThisObject(r.get());
        });
        for (const auto& ds : senderArray_->lockCreateArrayCopy()) {
            // Checks the three protocol senders, not just the current one, because a sender
            // inspected earlier may no longer match the data sender's present type.
            auto check = [](const Ref<MIDIOSCDMXSender>& s) {
                if (s && s->inspected()) s->classInspector().uninspectThisObject(s.get());
            };
            check(ds->midiSender());
            check(ds->oscSender());
            check(ds->dmxSender());
        }
        auto& pinspector = KXUIObjectPreset::inspectorInstance();
        for (const auto& p : presetArray_->lockCreateArrayCopy()) {
            if (p->inspected()) pinspector.uninspectThisObject(p.get());
            // A preset's trigger receiver is inspected separately from the preset, so it has to be
            // released on its own.
            if (auto trigger = p->nodeReceiver(); trigger && trigger->inspected())
                BoolNodeReceiver::inspectorInstance().uninspectThisObject(trigger.get());
        }
    }
    if (changed) allViewsNeedRender();
}

void KXUIObject::setKey(const std::string& key) {
    // actionLock_ guards the key and the delegate as well as the action, and it is not recursive,
    // so these accessors must not be called with it held.
    std::lock_guard lk(actionLock_);
    key_ = key;
}

std::string KXUIObject::key() const {
    std::lock_guard lk(actionLock_);
    return key_;
}

Ref<Object> KXUIObject::delegate() const {
    std::lock_guard lk(actionLock_);
    // Held weakly, so the answer is null once the delegate has gone.
    return delegate_.lock();
}

void KXUIObject::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard lk(actionLock_);
    delegate_ = delegate;
}

void KXUIObject::setShowPresetButtons(bool flag) {
    // The exchange compares and stores in one step, so sprites are rebuilt only when the flag
    // really changes.
    if (showPresetButtons_.exchange(flag) != flag) allViewsSpritesNeedUpdate();
}

Ref<Object> KXUIObject::lastPublishedOSCQMsg() const {
    std::lock_guard lk(lastPublishedOSCQLock_);
    // The message is not kept alive from here; the answer is null once its owners have released
    // it.
    return lastPublishedOSCQMsg_.lock();
}

void KXUIObject::setLastPublishedOSCQMsg(const Ref<Object>& msg) {
    std::lock_guard lk(lastPublishedOSCQLock_);
    lastPublishedOSCQMsg_ = msg;
}
