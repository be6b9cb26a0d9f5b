/*
 * Connects local preset lists to their inspector: a hook placed in the lists' slot passes requests
 * on to the single inspector, which shows the inspected list on four pages and writes button
 * changes back to it. Refreshing follows a flag: refresh() updates the echo switch each time, but
 * rebuilds the current page through tabViewElementChanged() only when the tables are marked stale,
 * and that method clears the mark. Pasting merges the copied snapshot with the list's own before
 * loading the result.
 */
#include "app/elements/inspectors/LPInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

namespace {
// Gives null for a null list or one that does not implement the protocol, so callers test the
// result before use.
Ref<LocalPresetNavigationProtocol> navigation(const Ref<LocalPresetUIObject>& list) {
    return std::dynamic_pointer_cast<LocalPresetNavigationProtocol>(list);
}
}  // namespace

// Returns the copy unchanged when both "pts" values are equal strings. Otherwise the copy supplies
// the other keys, while "prsts" comes from the receiving list with only "rcvr" replaced by
// position. With three own presets and two copied ones, presets 0 and 1 take the copied "rcvr", or
// lose theirs if the copy has none there, and preset 2 stays as it was.
Value lpinspector::pastedListSnapshot(const Value& copied, const Value& own) {
    Value k = copied;
    if (k.has("pts") && own.has("pts") && k["pts"].isString() && k["pts"] == own["pts"]) return k;
    const Value& copiedPresets = copied["prsts"];
    Value presets = own["prsts"].isArray() ? own["prsts"] : Value();
    if (presets.isArray() && copiedPresets.isArray()) {
        Value merged = Value::array();
        const size_t n = presets.size();
        for (size_t i = 0; i < n; ++i) {
            Value p = presets.at(i);
            if (i < copiedPresets.size() && p.isDictionary()) {
                const Value& from = copiedPresets.at(i);
                if (from.isDictionary() && from.has("rcvr"))
                    p.set("rcvr", from["rcvr"]);
                else
                    p.remove("rcvr");
            }
            merged.push_back(p);
        }
        presets = merged;
    }
    // A list without a preset array of its own must not pick up the copied one, so the key is
    // dropped.
    if (presets.isArray())
        k.set("prsts", presets);
    else
        k.remove("prsts");
    return k;
}

// ---- navigation page

Ref<LPInspectorNavController> LPInspectorNavController::make() { return makeObject<LPInspectorNavController>(); }

Ref<LocalPresetNavigationProtocol> LPInspectorNavController::navigationTarget() const { return navigation(list()); }

// The row is checked against the row names before it is narrowed to int; a table's "no selection"
// row or a missing target gives null.
Ref<KXNodeReceiver> LPInspectorNavController::receiverAtRow(long row) const {
    auto nav = navigationTarget();
    return nav && row >= 0 && row < long(rowNames_.size()) ? nav->navReceiverAtIndex(int(row)) : nullptr;
}

void LPInspectorNavController::inspectNavReceiverAtIndex(int32_t index) {
    if (auto nav = navigationTarget()) nav->inspectNavReceiverAtIndex(index);
}

// Copies the list's option to the button; skipDupNavTriggersButtonUsed() goes the other way. Both
// do nothing when the inspected item is not a local preset list.
void LPInspectorNavController::refreshSkipDupNavTriggers() {
    auto l = list();
    if (l && skipDupNavTriggersButton)
        skipDupNavTriggersButton->setState(l->skipDupNavTriggers() ? ui::ControlState::On : ui::ControlState::Off);
}

void LPInspectorNavController::skipDupNavTriggersButtonUsed(Object*) {
    if (auto l = list(); l && skipDupNavTriggersButton)
        l->setSkipDupNavTriggers(skipDupNavTriggersButton->state() == ui::ControlState::On);
}

// ---- the inspector

namespace {
// The lists' slot: the inspector's hook, table reloads and learn mode's preset row.
class LPInspectorSlotHook : public LocalPresetInspectorHook {
public:
    explicit LPInspectorSlotHook(const Ref<LPInspector>& inspector) : forward_(inspector), inspector_(inspector) {}
    void setNeedsRefresh(bool flag) override { forward_.setNeedsRefresh(flag); }
    void inspectThisObject(const Ref<Object>& obj) override { forward_.inspectThisObject(obj); }
    void inspectThisObjectToo(const Ref<Object>& obj) override { forward_.inspectThisObjectToo(obj); }
    void uninspectThisObject(const Object* obj) override { forward_.uninspectThisObject(obj); }
    void uninspectAll() override { forward_.uninspectAll(); }
    Ref<Object> firstInspectedObject() const override { return forward_.firstInspectedObject(); }
    void setTablesNeedRefresh(bool flag) override {
        if (auto i = inspector_.lock()) i->setTablesNeedRefresh(flag);
    }
    void showPresetRow(int64_t row) override {
        if (auto i = inspector_.lock()) i->showLearnPage(long(row));
    }

private:
    InspectorSlotHook<LPInspector> forward_;
    // Weak, so the hook does not keep the inspector alive; calls arriving after it is gone do
    // nothing.
    WeakRef<LPInspector> inspector_;
};
}  // namespace

Ref<LPInspector> LPInspector::make() { return makeElement<LPInspector>(); }

// The static local runs the registration once, on the first call; later calls return the same
// inspector. Its strong reference also keeps the hook's weak one valid.
Ref<LPInspector> LPInspector::install() {
    static Ref<LPInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        LocalPresetUIObject::inspectorInstance().set(std::make_shared<LPInspectorSlotHook>(i));
        return i;
    }();
    return instance;
}

bool LPInspector::refresh() {
    if (deleted()) return false;
    const bool result = ItemInspector::refresh();
    auto l = item();
    if (!l) return result;
    // Folds the echo flags into 0 (all off), 1 (all on) or -1 (mixed). The first preset sets the
    // value and -1 sticks: on, on, off gives 1, 1, -1. A first preset without a receiver also
    // gives -1, later ones without are passed over, and an empty list stays at 0.
    int e = 0;
    bool first = true;
    l->presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        auto r = p ? p->nodeReceiver() : nullptr;
        if (first) {
            first = false;
            e = r ? (r->echoEnabled() ? 1 : 0) : -1;
            return;
        }
        if (e < 0 || !r) return;
        if ((r->echoEnabled() ? 1 : 0) != e) e = -1;
    });
    if (echoPresetsButton) {
        // Mixed is allowed only while the presets differ, and is allowed before the state is set
        // to it.
        echoPresetsButton->setAllowsMixedState(e < 0);
        echoPresetsButton->setState(e < 0 ? ui::ControlState::Mixed
                                          : (e ? ui::ControlState::On : ui::ControlState::Off));
    }
    if (tablesNeedRefresh_.load()) tabViewElementChanged();
    return result;
}

// Rebuilds the visible page from the inspected list. What was inspected before is released first,
// then the page's table is reloaded, its selection restored, and that selection inspected again.
void LPInspector::tabViewElementChanged() {
    const int page = tabView ? tabView->selectedTabViewIndex() : -1;
    auto l = item();
    // A learn the user started on a navigation receiver of the shown page waits for its input:
    // uninspecting the receiver would end it, so a refresh of the tables keeps it inspected.
    bool learning = false;
    if (auto nav = l && page == kNavigation ? navigation(l) : nullptr)
        for (int row = 0; row < 6; ++row)
            if (auto r = nav->navReceiverAtIndex(row)) learning |= r->detectWaiting();
    if (l) {
        // Index -1 stands for no receiver, so this releases whichever one is inspected.
        if (auto nav = navigation(l); nav && !learning) nav->inspectNavReceiverAtIndex(-1);
        clearOtherPages(*l, true, false, false);
    }
    const bool learn = hardwarelearn::hardwareLearnFlag();
    switch (page) {
        case kPresets:
            if (presetsController) {
                presetsController->refresh();
                // In learn mode a page shown afresh starts on the last triggered preset.
                if (learn && l && presetsTable && l->presetArrayCount() > 0 &&
                    presetsController->latentTableSelectionIndex() < 0) {
                    // If the last triggered preset is no longer in the list, the first row is
                    // selected instead.
                    const long last = l->presetArray()->lockIndexOfIdenticalPtr(l->lastTriggeredPreset());
                    tableviews::selectRowIndex(*presetsTable, last == kNotFound ? 0 : last);
                } else {
                    presetsController->popLatentTableSelectionIndex();
                }
                // Runs after either branch has settled the selection, so the inspector receives
                // the final row.
                presetsController->pushTableSelectionToInspector();
            }
            break;
        case kNavigation:
            if (navTable) navTable->reloadData();
            // The table is reloaded, but selection and inspection stay untouched while a receiver
            // waits. The break leaves only the switch, so the stale mark is still cleared below.
            if (learning) break;
            if (navController) {
                navController->popLatentTableSelectionIndex();
                navController->pushTableSelectionToInspector();
                navController->refreshSkipDupNavTriggers();
            }
            if (learn && l && navTable && navTable->selectedRow() == kNotFound)
                tableviews::selectRowIndex(*navTable, 0);
            break;
        case kSenders: showSendersPage(); break;
        case kEcho:
            if (echoController) echoController->refresh();
            if (l && disableWriteToggle)
                disableWriteToggle->setState(l->disableAfterWrite() ? ui::ControlState::On : ui::ControlState::Off);
            break;
        default: break;
    }
    tablesNeedRefresh_.store(false);
}

void LPInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    const std::string d = uiItemDescription();
    describeTables(d);
    if (navController) navController->setUIItemDescription(d);
}

// Applies the switch to the receiver of every preset that has one. Mixed counts as on, so only a
// plain Off turns echo off.
void LPInspector::echoPresetsButtonUsed(Object*) {
    auto l = item();
    if (!l || !echoPresetsButton || l->presetArrayCount() <= 0) return;
    const bool on = echoPresetsButton->state() != ui::ControlState::Off;
    l->presetArray()->lockForEach([on](const Ref<KXUIObjectPreset>& p) {
        auto r = p ? p->nodeReceiver() : nullptr;
        if (!r) return;
        // Read before the change so that only receivers going from off to on resend their last
        // echo; those already on are not sent twice.
        const bool was = r->echoEnabled();
        r->setEchoEnabled(on);
        if (on && !was) r->resendLastEchoMsg();
    });
}

void LPInspector::disableWriteUsed(Object*) {
    if (auto l = item(); l && disableWriteToggle)
        l->setDisableAfterWrite(disableWriteToggle->state() == ui::ControlState::On);
}

// Both snapshots are taken before anything is loaded, because the merge needs the list's presets
// as they were. If either is null, the list stays unchanged and the pane does not flash.
void LPInspector::pasteFirstInspectedObject() {
    auto l = item();
    if (!l) return;
    Value copied = pastedSnapshotFor(*l);
    if (copied.isNull()) return;
    Value own = l->createSnapshot();
    if (own.isNull()) return;
    l->loadSnapshot(lpinspector::pastedListSnapshot(copied, own));
    flashPane(false);
}
