/*
 * Turns button presses, incoming receiver values and snapshots into one group state, the list of
 * active buttons ordered from oldest to latest, and publishes the value derived from its last
 * entry. Presses reach buttonUsed through the action bound in makeCell; the mode setters and
 * setButtonStates edit the same list directly. Each of these paths changes the list under
 * pressLock_ and calls bang only after releasing it, since computing the value takes that lock
 * again. The mode flags have their own lock, propLock_, and are copied out before pressLock_ is
 * taken.
 */
#include "app/uiviews/groups/MultiButtonGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Log.h"

namespace {
void setUpSharedFloat(const Ref<FloatNodeReceiver>& r, bool normalized) {
    r->setUseNumFX(false);
    r->setScaleFlag(false);
    // The index receiver works in plain button numbers, so its normalised flag is cleared, while
    // the float receiver's is left alone.
    if (!normalized) r->setNormalizedFlag(false);
}
}  // namespace

Ref<MultiButtonGroup> MultiButtonGroup::make() { return makeItem<MultiButtonGroup>(); }

void MultiButtonGroup::generalInit() {
    CellGroup::generalInit();
    // The receivers need a shared reference to the group as their delegate, so they are set up
    // here and not in the constructor.
    auto self = shared_from_this();
    randomReceiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    randomReceiver_->setEchoAllowed(false);
    floatReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    setUpSharedFloat(floatReceiver_, true);
    indexReceiver_ = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
    setUpSharedFloat(indexReceiver_, false);
    for (const Ref<KXNodeReceiver>& r : {Ref<KXNodeReceiver>(randomReceiver_), Ref<KXNodeReceiver>(floatReceiver_),
                                         Ref<KXNodeReceiver>(indexReceiver_)})
        r->setDelegate(self);
    // The grid is built last: publishReceivers uses the shared receivers without a null check, so
    // they must exist before anything can publish.
    setButtonCounts({2, 2}, true);
}

void MultiButtonGroup::prepareToBeDeleted() {
    if (deleted()) return;
    // Inspection ends while the receivers are still usable, because setInspected(false) looks at
    // each of them.
    if (inspected()) uninspectThisObject(this);
    randomReceiver_->prepareToBeDeleted();
    floatReceiver_->prepareToBeDeleted();
    indexReceiver_->prepareToBeDeleted();
    CellGroup::prepareToBeDeleted();
    std::lock_guard lk(pressLock_);
    activeButtons_.clear();
}

// The caller's hold keeps the delegate alive for as long as the raw pointer is used. The result is
// null when there is no delegate or it does not implement the protocol.
MultiButtonGroupDelegateProtocol* MultiButtonGroup::groupDelegate(Ref<Object>& hold) const {
    hold = delegate();
    return dynamic_cast<MultiButtonGroupDelegateProtocol*>(hold.get());
}

// ---- cells

Ref<KXUIObject> MultiButtonGroup::makeCell() {
    auto b = ButtonUIObject::make();
    // A new cell takes the mode in force when it is made, so a grid that grows later matches the
    // buttons already there.
    b->setButtonType(toggleFlag() ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
    bindModelAction(b, std::static_pointer_cast<MultiButtonGroup>(shared_from_this()),
                    [](MultiButtonGroup& g, ButtonUIObject& button) { g.buttonUsed(button); });
    return b;
}

void MultiButtonGroup::titleCell(KXUIObject& cell, const std::string& title) {
    if (auto* b = dynamic_cast<ButtonUIObject*>(&cell)) {
        b->setTitle(title);
        b->setTitle2(title);
    }
}

double MultiButtonGroup::cellValue(const KXUIObject& cell) const {
    auto* b = dynamic_cast<const ButtonUIObject*>(&cell);
    return b ? b->doubleValue() : 0.0;
}

// A removed button must leave the active list too; otherwise it could stay last there, with no
// position in the grid, and the group's value would fall to 0.
void MultiButtonGroup::cellsRemoved(const std::vector<Ref<KXUIObject>>& removed) {
    std::lock_guard lk(pressLock_);
    std::erase_if(activeButtons_, [&](const Ref<ButtonUIObject>& b) {
        return std::find(removed.begin(), removed.end(), std::static_pointer_cast<KXUIObject>(b)) != removed.end();
    });
}

void MultiButtonGroup::gridChanged() {
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiButtonGroupChanged(this);
}

void MultiButtonGroup::inspectChanged() {
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiButtonGroupInspectChanged(this);
}

Ref<ButtonUIObject> MultiButtonGroup::buttonAt(long index) const {
    return std::dynamic_pointer_cast<ButtonUIObject>(cells()->lockObjectAtIndex(index));
}

// ---- modes

bool MultiButtonGroup::toggleFlag() const {
    // A deleted group answers with the default mode.
    if (deleted()) return true;
    std::lock_guard lk(propLock_);
    return toggleFlag_;
}

bool MultiButtonGroup::mutexFlag() const {
    if (deleted()) return true;
    std::lock_guard lk(propLock_);
    return mutexFlag_;
}

std::vector<Ref<ButtonUIObject>> MultiButtonGroup::activeButtons() const {
    std::lock_guard lk(pressLock_);
    return activeButtons_;
}

void MultiButtonGroup::setToggleFlag(bool flag, bool) {
    if (deleted()) return;
    {
        std::lock_guard lk(propLock_);
        if (toggleFlag_ == flag) return;
        toggleFlag_ = flag;
    }
    // The types change outside the press lock: a button that fires meanwhile presses as usual.
    const auto all = cells()->lockCreateArrayCopy();
    for (const auto& c : all) {
        auto b = std::dynamic_pointer_cast<ButtonUIObject>(c);
        if (!b) continue;
        // Buttons that are on are switched off before they become momentary, with output false so
        // that they do not each act as a press.
        if (!flag && b->boolValue()) b->setBoolValueAndOutput(false, false);
        b->setButtonType(flag ? ButtonUIObject::kToggle : ButtonUIObject::kMomentary);
    }
    {
        std::lock_guard lk(pressLock_);
        // The list is rebuilt in grid order, not press order: with buttons 0 and 3 on, button 3
        // now counts as the last one activated.
        activeButtons_.clear();
        for (const auto& c : all)
            if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(c); b && b->boolValue()) activeButtons_.push_back(b);
    }
    bang();
    if (inspected()) inspector().setNeedsRefresh();
}

void MultiButtonGroup::setMutexFlag(bool flag, bool) {
    if (deleted()) return;
    bool toggles;
    {
        std::lock_guard lk(propLock_);
        if (mutexFlag_ == flag) return;
        mutexFlag_ = flag;
        toggles = toggleFlag_;
    }
    // Momentary grids need no trimming here, since a press there leaves just one entry in the
    // list.
    if (flag && toggles) {
        {
            std::lock_guard lk(pressLock_);
            // A negative limit is raised to 0 first, as converting it to size_t would give a huge
            // number and nothing would be trimmed.
            const size_t max = size_t(std::max(0, maxActiveButtons()));
            while (activeButtons_.size() > max) {
                // The oldest entry goes first: a list of 5, 1, 2 with a limit of 1 switches off 5
                // and then 1, and keeps 2. Output is false because an action that came back into
                // buttonUsed would wait for pressLock_, which this thread already holds.
                activeButtons_.front()->setBoolValueAndOutput(false, false);
                activeButtons_.erase(activeButtons_.begin());
            }
        }
        bang();
    }
    if (inspected()) inspector().setNeedsRefresh();
}

// ---- value

long MultiButtonGroup::indexOfLastActive() const {
    Ref<ButtonUIObject> last;
    {
        std::lock_guard lk(pressLock_);
        if (!activeButtons_.empty()) last = activeButtons_.back();
    }
    // The position is looked up after pressLock_ is released. kNotFound covers both an empty list
    // and a button that has left the grid in the meantime.
    return last ? cells()->lockIndexOfIdenticalPtr(last.get()) : kNotFound;
}

// Spreads positions over 0...1 so that the last button gives exactly 1: in a grid of four, index 2
// gives 2/3. An active button in a grid of one gives 1. A result of 0 means either the first
// button or none.
double MultiButtonGroup::normalizedValue() const {
    const long i = indexOfLastActive();
    if (i == kNotFound || i < 0) return 0;
    const long n = cellCount();
    return n <= 1 ? 1.0 : double(i) / double(n - 1);
}

double MultiButtonGroup::doubleValue() const {
    const long i = indexOfLastActive();
    return i == kNotFound || i < 0 ? 0.0 : double(i);
}

double MultiButtonGroup::convertRangedToVal(double value) const {
    const long n = cellCount();
    return n <= 1 ? 0.0 : value / double(n - 1);
}

double MultiButtonGroup::convertValToRanged(double v) const {
    const long n = cellCount();
    return n <= 1 ? 0.0 : v * double(n - 1);
}

void MultiButtonGroup::setNormalizedValue(double x, bool output) {
    if (deleted()) return;
    // NaN would pass through the clamps below, and converting it to long is undefined, so values
    // that are not finite stop here.
    if (!std::isfinite(x)) {
        KXLog("\t\terr: value %g is not finite, refused, %s", x, "-[MultiButtonGroup setNormalizedValue:andOutput:]");
        return;
    }
    const long n = cellCount();
    if (n == 0) return;
    // The range is cut into n equal parts: with four buttons 0.5 gives trunc(2.0) = 2, while 1.0
    // gives 4 and is clamped to 3. The inner clamp keeps the product small for extreme input, and
    // the outer one keeps the index inside the grid.
    selectButtonAtIndex(long(std::clamp(std::trunc(std::clamp(x, -1.0, 2.0) * double(n)), 0.0, double(n - 1))), output);
}

void MultiButtonGroup::selectButtonAtIndex(long index, bool output) {
    if (deleted()) return;
    const auto all = cells()->lockCreateArrayCopy();
    const long n = long(all.size());
    if (n == 0) return;
    const long k = std::clamp(index, 0L, n - 1);
    auto b = std::dynamic_pointer_cast<ButtonUIObject>(all[size_t(k)]);
    if (!b) return;
    if (output) {
        // With output the button is switched on the ordinary way, and exclusion and publishing are
        // left to its action through buttonUsed. A button that is already on is left alone, so
        // choosing it again publishes nothing.
        if (!b->boolValue()) b->setBoolValue(true);
        return;
    }
    b->setBoolValueAndOutput(true, false);
    if (!mutexFlag()) return;
    // No action runs on this silent path, so exclusion is applied here by switching off every
    // other button.
    for (const auto& c : all)
        if (c != b)
            if (auto other = std::dynamic_pointer_cast<ButtonUIObject>(c)) other->setBoolValueAndOutput(false, false);
}

void MultiButtonGroup::buttonUsed(ButtonUIObject& button) {
    if (deleted()) return;
    bool toggles, mutex;
    {
        std::lock_guard lk(propLock_);
        toggles = toggleFlag_;
        mutex = mutexFlag_;
    }
    auto b = std::dynamic_pointer_cast<ButtonUIObject>(button.shared_from_this());
    // A button can still fire after it has been taken out of the grid; such a press is ignored.
    if (!b || cells()->lockIndexOfIdenticalPtr(b.get()) == kNotFound) return;
    {
        // One press at a time: the active list and the exclusion are decided together.
        std::lock_guard lk(pressLock_);
        // Removing the button first means it is never listed twice: one switched on again moves to
        // the end as the latest, and one switched off simply drops out.
        std::erase(activeButtons_, b);
        if (!toggles) {
            // A momentary button stays listed whether its action came from going on or off, so the
            // group keeps its index as the value after release.
            activeButtons_.assign(1, b);
        } else {
            if (b->boolValue()) activeButtons_.push_back(b);
            const size_t max = size_t(std::max(0, maxActiveButtons()));
            // In a radio grid with a limit of 1 and button 2 active, pressing 0 makes the list 2,
            // 0; then 2 is switched off and 0 remains. Pressing 0 again empties the list and the
            // value becomes 0.
            while (mutex && activeButtons_.size() > max) {
                activeButtons_.front()->setBoolValueAndOutput(false, false);
                activeButtons_.erase(activeButtons_.begin());
            }
        }
    }
    // This must stay outside the lock: bang works out the value through indexOfLastActive, which
    // locks pressLock_ itself, and a std::mutex cannot be locked twice by one thread.
    bang();
}

bool MultiButtonGroup::setButtonStates(const std::vector<bool>& states) {
    if (deleted()) return false;
    bool toggles, mutex;
    {
        std::lock_guard lk(propLock_);
        toggles = toggleFlag_;
        mutex = mutexFlag_;
    }
    const auto all = cells()->lockCreateArrayCopy();
    bool changed = false;
    {
        std::lock_guard lk(pressLock_);
        // The shorter of the two lists sets the range, so surplus states are ignored and buttons
        // without a state keep theirs.
        for (size_t k = 0; k < std::min(states.size(), all.size()); ++k) {
            auto b = std::dynamic_pointer_cast<ButtonUIObject>(all[k]);
            // Buttons already in the wanted state are skipped, which keeps their place in the
            // activation order and leaves changed false when nothing differs.
            if (!b || b->boolValue() == states[k]) continue;
            b->setBoolValueAndOutput(states[k], false);
            std::erase(activeButtons_, b);
            if (states[k]) activeButtons_.push_back(b);
            changed = true;
        }
        if (!toggles && activeButtons_.size() > 1)
            activeButtons_.erase(activeButtons_.begin(), activeButtons_.end() - 1);
        const size_t max = size_t(std::max(0, maxActiveButtons()));
        // With nothing on, a limit of 1 and states on, off, on, the loop above lists 0 and 2;
        // button 0 is then switched off again and 2 stays active.
        while (toggles && mutex && activeButtons_.size() > max) {
            activeButtons_.front()->setBoolValueAndOutput(false, false);
            activeButtons_.erase(activeButtons_.begin());
        }
    }
    if (changed) bang();
    return changed;
}

// ---- publishing

void MultiButtonGroup::bang() {
    if (deleted()) return;
    publishSenders();
    publishReceivers();
    Ref<Object> hold;
    if (auto* d = groupDelegate(hold)) d->multiButtonGroupUsed(this);
}

void MultiButtonGroup::publishSenders() {
    if (senderArray()->lockCount() == 0) return;
    // The value is worked out once before the loop, so every enabled sender gets the same number
    // even if a press arrives meanwhile.
    const double v = normalizedValue();
    const SentValue sent = SliderSentValue{v, v, 1.0 - v};
    senderArray()->lockForEach([&](const Ref<DataSender>& ds) {
        if (ds->enabled()) ds->sendValue(sent);
    });
}

void MultiButtonGroup::publishReceivers() {
    const auto buttons = cells()->lockCreateArrayCopy();
    const int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    size_t k = 0;
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        // Receivers and buttons are paired by position, the first receiver with the first button
        // and so on; receivers beyond the last button echo nothing.
        if (k >= buttons.size()) return;
        auto b = std::dynamic_pointer_cast<ButtonUIObject>(buttons[k++]);
        if (b) r->echoBoolValMIDINoteOffMIDINoteOn(b->boolValue(), off, on);
    });
    const double i = doubleValue();
    const int cells = counts().cells();
    if (cells != 0 && i != 0) {
        if (floatReceiver_->normalizedFlag())
            floatReceiver_->echoNormalizedDouble(i / double(cells));
        else
            floatReceiver_->echoNonNormalizedDouble(i);
    } else {
        // Index 0 and no active button both echo 0, and the check on the cell count keeps the
        // division away from zero.
        floatReceiver_->echoNormalizedDouble(0);
    }
    indexReceiver_->echoNonNormalizedDouble(i);
}

void MultiButtonGroup::resendLastEchoMsg() {
    receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { r->resendLastEchoMsg(); });
    randomReceiver_->resendLastEchoMsg();
    floatReceiver_->resendLastEchoMsg();
    indexReceiver_->resendLastEchoMsg();
}

// ---- receivers

Ref<KXNodeReceiver> MultiButtonGroup::makeReceiverWithSrc(const std::string& src, bool enabled) {
    auto r = BoolNodeReceiver::createWithSrc(src, enabled);
    r->setLatchFlag(false);
    return r;
}

Ref<KXNodeReceiver> MultiButtonGroup::createNewReceiver() { return CellGroup::createNewReceiver(); }

Ref<ButtonUIObject> MultiButtonGroup::buttonForReceiver(const KXNodeReceiver* receiver) const {
    const long k = indexOfReceiver(receiver);
    return k < 0 ? nullptr : buttonAt(k);
}

void MultiButtonGroup::toggleRandomButton() {
    const long n = cellCount();
    if (n == 0) return;
    const double f = double(::random()) / 2147483647.0;
    // The random fraction can be exactly 1, which would give n, one past the end; the clamp brings
    // it back to the last button. With four buttons, 0.6 gives 2.
    const long k = std::clamp(long(f * double(n)), 0L, n - 1);
    if (auto b = buttonAt(k)) b->toggle();
}

void MultiButtonGroup::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    if (deleted() || skipReceivedValBecauseNotVisible()) return;
    if (receiver == randomReceiver_.get()) {
        // Only a true value counts, so a controller that sends on and then off toggles one button,
        // not two.
        if (value) toggleRandomButton();
        return;
    }
    // Output is true so that the button's action runs and buttonUsed updates the list and
    // publishes, as for a press by hand.
    if (auto b = buttonForReceiver(receiver)) b->setBoolValueAndOutput(value, true);
}

void MultiButtonGroup::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || skipReceivedValBecauseNotVisible()) return;
    if (receiver == randomReceiver_.get()) {
        toggleRandomButton();
        return;
    }
    if (auto b = buttonForReceiver(receiver)) b->toggle();
}

void MultiButtonGroup::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (deleted() || skipReceivedValBecauseNotVisible() || !receiver) return;
    // The sender of an ignored value gets the last echo again, so its display can return to the
    // group's actual state.
    receiver->resendLastEchoMsg();
}

void MultiButtonGroup::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) {
    // The inspector's tables are refreshed before the guards, so they show the new flag even while
    // the group ignores values.
    if (inspected()) inspector().setTablesNeedRefresh();
    if (deleted() || skipReceivedValBecauseNotVisible() || !receiver) return;
    if (outputOnReceiverUpdate() && receiver->enabled()) receiver->bang();
}

void MultiButtonGroup::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) {
    if (inspected()) inspector().setTablesNeedRefresh();
    if (deleted() || skipReceivedValBecauseNotVisible() || !receiver) return;
    if (outputOnReceiverUpdate() && receiver->enabled()) receiver->bang();
}

void MultiButtonGroup::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    if (deleted()) return;
    if (receiver == floatReceiver_.get() || receiver == indexReceiver_.get()) setNormalizedValue(value, true);
}

bool MultiButtonGroup::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) {
    // The random receiver may bind to any path. For the others the delegate decides, and without a
    // delegate the path is refused.
    if (receiver == randomReceiver_.get()) return true;
    Ref<Object> hold;
    auto* d = groupDelegate(hold);
    return d && d->isReceiverPathSafeForMultiButtonGroup(receiver, path, this);
}

bool MultiButtonGroup::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) {
    Ref<Object> hold;
    auto* d = groupDelegate(hold);
    return d && d->isReceiverPathSafeForMultiButtonGroup(receiver, path, this);
}

// ---- senders

Ref<DataSender> MultiButtonGroup::createNewSender() {
    auto s =
        createNewSenderWithTypes(MIDISenderType::SingleNote | MIDISenderType::NoteRange | MIDISenderType::Controller,
                                 MIDISenderType::NoteRange, DMXSenderType::ChannelValue, DMXSenderType::ChannelValue);
    if (s && inspected()) inspector().setTablesNeedRefresh();
    return s;
}

void MultiButtonGroup::deleteSenderAtIndex(int32_t index) {
    KXUIObject::deleteSenderAtIndex(index);
    if (inspected()) inspector().setTablesNeedRefresh();
}

void MultiButtonGroup::oscSendDropHappened(const Value& dict) {
    if (deleted()) return;
    Value snap = senderSnapshotForOSCSendDrop(dict);
    // An unusable drop ends here, before a sender would be created for it.
    if (snap.isNull()) return;
    Ref<DataSender> first = senderArray()->lockFirstObject();
    // The drop configures the first sender, and one is made only when the group has none.
    if (!first) first = createNewSender();
    if (first) first->loadSnapshot(snap);
}

// ---- description and inspection

void MultiButtonGroup::_pushUIItemDescriptionToReceivers(const std::string& description) {
    KXUIObject::_pushUIItemDescriptionToReceivers(description);
    randomReceiver_->setReceiverDescription(description + " -> 'random'");
    floatReceiver_->setReceiverDescription(description + " -> 'float'");
    indexReceiver_->setReceiverDescription(description + " -> 'index'");
}

void MultiButtonGroup::setInspected(bool flag) {
    if (!flag)
        for (const Ref<KXNodeReceiver>& r : {Ref<KXNodeReceiver>(randomReceiver_), Ref<KXNodeReceiver>(floatReceiver_),
                                             Ref<KXNodeReceiver>(indexReceiver_)})
            if (r && r->inspected()) inspectNavReceiverAtIndex(-1);
    CellGroup::setInspected(flag);
}

Ref<KXNodeReceiver> MultiButtonGroup::navReceiverAtIndex(int32_t row) const {
    switch (row) {
        case 0: return randomReceiver_;
        case 1: return floatReceiver_;
        case 2: return indexReceiver_;
        default: return nullptr;
    }
}

void MultiButtonGroup::inspectNavReceiverAtIndex(int32_t row) {
    if (row == 0) {
        BoolNodeReceiver::inspectorInstance().inspectThisObject(randomReceiver_);
    } else if (randomReceiver_->inspected()) {
        BoolNodeReceiver::inspectorInstance().uninspectThisObject(randomReceiver_.get());
    }
    // Float and index share one inspector slot, so each uninspect call names the receiver it means
    // to release; asking for row 2 releases the float receiver and then shows the index one.
    for (int i : {1, 2}) {
        auto r = navReceiverAtIndex(i);
        if (row == i)
            FloatNodeReceiver::inspectorInstance().inspectThisObject(r);
        else if (r->inspected())
            FloatNodeReceiver::inspectorInstance().uninspectThisObject(r.get());
    }
}

// ---- snapshots

Value MultiButtonGroup::createSnapshot() {
    if (deleted()) return Value();
    Value d = createGroupSnapshot("btnCount", "btns");
    d.set("toggle", Value(toggleFlag()));
    d.set("mutex", Value(mutexFlag()));
    Value sndrs = Value::array();
    senderArray()->lockForEach([&](const Ref<DataSender>& s) { s->addSnapshotToArray(sndrs); });
    if (!sndrs.empty()) d.set("sndrs", sndrs);
    // Shared receivers in their default state are left out; loading resets any receiver whose key
    // is absent, so the two sides must keep to this together.
    if (!randomReceiver_->defaultState()) d.set("rndRxr", randomReceiver_->createSnapshot());
    if (!floatReceiver_->defaultState()) d.set("flRxr", floatReceiver_->createSnapshot());
    if (!indexReceiver_->defaultState()) d.set("inRxr", indexReceiver_->createSnapshot());
    return d;
}

void MultiButtonGroup::loadSnapshotAndOutput(const Value& d, bool output) {
    if (deleted() || !d.isDictionary()) return;
    setLoadingWithoutOutput(!output);
    // The modes are applied before the shared settings, which carry the grid size, so any button
    // makeCell creates for the loaded grid reads the loaded toggle mode.
    if (d["toggle"].isBool()) setToggleFlag(d["toggle"].toBool(), false);
    if (d["mutex"].isBool()) setMutexFlag(d["mutex"].toBool(), false);
    loadSharedSettings(d, "btnCount", "-[MultiButtonGroup loadSnapshot:andOutput:]");
    const std::pair<const char*, Ref<KXNodeReceiver>> shared[] = {
        {"rndRxr", randomReceiver_}, {"flRxr", floatReceiver_}, {"inRxr", indexReceiver_}};
    for (const auto& [key, r] : shared) {
        // Receivers load without output; the group publishes as a whole at the end when output is
        // asked for.
        if (d[key].isDictionary())
            r->loadSnapshotAndOutput(d[key], false);
        else
            r->resetToDefault();
    }
    loadSenderSnapArray(d["sndrs"]);
    loadReceiverSnapArray(d["rcvrs"]);
    setLoadingWithoutOutput(false);
    if (d["btns"].isArray()) {
        // Buttons load first (one may fire and press); the active list follows under the lock.
        loadCellSnapshots(d["btns"]);
        std::lock_guard lk(pressLock_);
        // The list follows the buttons' loaded states in grid order, so with several on, the one
        // with the highest index supplies the value, whatever order they were pressed in.
        activeButtons_.clear();
        for (const auto& c : cells()->lockCreateArrayCopy())
            if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(c); b && b->boolValue()) activeButtons_.push_back(b);
    }
    // The lock ended with the block above, so bang can take it again.
    if (output) bang();
}
