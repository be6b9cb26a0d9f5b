/*
 * Drives the tables on an item inspector's pages: navigation, receivers, presets, senders and echo
 * velocities. The controllers look up the inspected object anew on each call, so a table callback
 * acts on what is inspected at that moment. Selection changes are remembered together with their
 * owner and pushed to the item, and drags of receivers and presets share one pair of encode and
 * move helpers. For detection, a run asks for the row count, assigns addresses and reports changes
 * through callbacks, which use a separately locked reference to the item rather than the
 * inspector.
 */
#include "app/elements/inspectors/CellInspectorTables.h"

#include <algorithm>
#include <climits>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/receivers/ReceiverSourceColumn.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"
#include "app/uiviews/groups/CellGroup.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Casting to a void pointer gives the address of the whole object, so the same item reached
// through different base classes yields one identity. Drags are encoded and decoded with it.
const void* identity(const Object* o) { return dynamic_cast<const void*>(o); }

// A control that is null or does not take descriptions is passed over, so callers can list outlets
// without checking them.
void describe(const Ref<Object>& control, const std::string& text) {
    if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(control)) p->setUIItemDescription(text);
}

void preventClickInspect(std::initializer_list<Ref<Object>> controls) {
    for (const auto& c : controls)
        if (auto p = std::dynamic_pointer_cast<InspectorControlProtocol>(c)) p->setPreventClickInspect(true);
}

void showSwitch(const Ref<ui::Button>& b, bool on) {
    if (b) b->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

void showSwitch(const Ref<KXButton>& b, bool on) {
    if (b) b->setBoolValueAndOutput(on, false);
}

bool switchOn(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
}  // namespace

// ---- shared

Ref<KXUIObject> CellInspectorTableController::item() const {
    // Null when nothing, several objects or another kind of object is inspected. The pages then
    // show no rows and their edits do nothing, so every caller has to check the result.
    auto i = inspector.lock();
    if (!i || i->countOfObjectsInInspector() != 1) return nullptr;
    return std::dynamic_pointer_cast<KXUIObject>(i->firstInspectedObject());
}

long CellInspectorTableController::selectedRow() const { return tableView ? tableView->selectedRow() : kNotFound; }

void CellInspectorTableController::selectRow(long row) {
    if (tableView) tableviews::selectRowIndex(*tableView, row);
}

// The menu index is cast straight to the enum, so the order of the menu's items must match
// ReceiverDetectKind. Without the menu, kind 0 is used.
ReceiverDetectKind CellInspectorTableController::detectKind() const {
    return ReceiverDetectKind(detectKindButton ? int(detectKindButton->indexOfSelectedItem()) : 0);
}

void CellInspectorTableController::wakeLearnControls() {
    preventClickInspect({detectKindButton, detectButton});
    if (detectKindButton) detectKindButton->selectItemAtIndex(0, false);
    if (detectButton) detectButton->setTriggerOnMain(true);
}

void CellInspectorTableController::tableViewSelectionDidChange(ui::TableView*) {
    const long row = selectedRow();
    // The row is remembered before it is pushed, so the selection can be restored after the table
    // has been reloaded.
    setLatent(row == kNotFound ? -1 : row);
    pushTableSelectionToInspector();
}

void CellInspectorTableController::refresh() {
    if (tableView) tableView->reloadData();
}

// The object the page's rows belong to: the inspector's first inspected object.
Ref<Object> CellInspectorTableController::latentOwner() const {
    const Ref<InspectorObject> i = inspector.lock();
    return i ? i->firstInspectedObject() : nullptr;
}

long CellInspectorTableController::latentTableSelectionIndex() const {
    // A remembered row counts only for the object it was stored with. Row 3 stored for one item
    // reads as -1 once a different item is inspected, so a selection does not leak between items.
    return latentItem_.lock() == latentOwner() ? latent_ : -1;
}

void CellInspectorTableController::setLatent(long row) {
    latent_ = row;
    latentItem_ = latentOwner();
}

void CellInspectorTableController::popLatentTableSelectionIndex() {
    // An answer of -1 is raised to 0, so the first row is selected when nothing valid was
    // remembered.
    selectRow(std::max(latentTableSelectionIndex(), 0L));
}

void cellinspector::useSource(KXNodeReceiver& r, const std::string& path) { ReceiverSourceColumn::useSource(r, path); }

Value cellinspector::pathCell(const KXNodeReceiver& r) {
    // While detection waits, the cell shows the prompt in place of the address. isTypedPath()
    // refuses exactly this text, so ending an edit on a waiting row cannot store the prompt as an
    // address.
    return r.detectWaiting() ? Value(std::string(kDetectWaiting)) : Value(r.srcString());
}

bool cellinspector::isTypedPath(const Value& value) { return value.isString() && value.toString() != kDetectWaiting; }

void CellInspectorTableController::oscNodeChosen(const std::string& path) {
    // The chosen address goes to the row that is selected when the entry is handled, so without a
    // receiver at that row the choice has no effect.
    auto r = receiverAtRow(selectedRow());
    if (!r) return;
    cellinspector::useSource(*r, path);
    refresh();
}

void CellInspectorTableController::openContextualMenuOnEvent(const ui::Event& e) {
    WeakRef<CellInspectorTableController> weak = selfRef<CellInspectorTableController>();
    // The model is kept in a member so that it outlives this call. Its handler holds the
    // controller weakly, because a strong reference would form a cycle through menuModel_ and keep
    // both alive.
    menuModel_ = addressspacemenus::makeReceiverControllerMenuForNode(
        OSCAddressSpace::mainAddressSpace(), shared_from_this(), [weak](Object* entry) {
            if (auto self = weak.lock()) self->oscNodeChosen(addressspacemenus::addressOfItem(entry));
        });
    if (!menuModel_ || !tableView) return;
    if (auto menu = menuModel_->createNSMenuFromMe()) menu->popUpContextMenu(e, tableView.get());
    selectRow(kNotFound);
}

void CellInspectorTableController::setPathCell(long row, const Value& value) {
    auto r = receiverAtRow(row);
    if (!r || !cellinspector::isTypedPath(value)) return;
    r->setSrcString(value.toString());
    // Entering a path also switches the receiver on, as detectAssign() does for a detected
    // address.
    r->setEnabled(true);
}

void CellInspectorTableController::setEnabledCell(long row, const Value& value) {
    auto r = receiverAtRow(row);
    if (!r || value.isNull()) return;
    // A null value was turned away above, so it cannot disable a receiver by accident; of the
    // remaining values only 1 enables.
    r->setEnabled(value.toInt() == 1);
}

void CellInspectorTableController::ignoreReceiversButtonUsed(Object*) {
    if (auto it = item()) it->setIgnoreReceiversIfNotVisible(switchOn(ignoreReceiversIfNotVisibleButton));
}

template <class T>
bool CellInspectorTableController::writeRow(const std::vector<long>& rows, ui::Pasteboard& pb, const char* type) {
    // Shared by the receiver and preset tables. Only the first of the dragged rows is written,
    // encoded with the table and the item's identity, which moveDraggedRow() supplies again when
    // it decodes the drop.
    auto it = item();
    if (rows.empty() || !it) return false;
    auto data = dragpayloads::encodeRow(rows.front(), tableView.get(), identity(it.get()));
    if (!data) return false;
    pb.declareTypes({type});
    pb.setData(*data, type);
    return true;
}

// Returns true only when the drop was taken. The payload type and the array must belong together,
// since the decoded number is used as an index into this array.
template <class T>
bool CellInspectorTableController::moveDraggedRow(const Ref<MutLockArray<T>>& array, const ui::Pasteboard& pb,
                                                  const char* type, long target) {
    auto it = item();
    auto data = pb.dataForType(type);
    if (!it || !data || !array) return false;
    const long count = static_cast<long>(array->lockCount());
    auto source = dragpayloads::decodeRow(*data, tableView.get(), identity(it.get()), count);
    // A target equal to the count is valid and means behind the last row, so the upper check uses
    // > and not >=.
    if (!source || *source == target || target < 0 || target > count) return false;
    // Taking the row out shifts the later ones up by one. With A B C D, moving row 0 to target 3
    // gives dest 2 and the order B C A D; moving row 3 to target 1 keeps dest 1 and gives A D B C.
    const long dest = *source < target ? target - 1 : target;
    // Taking and inserting share one write lock, so code that reads the array under its lock
    // cannot find the row missing in between.
    array->writeLocked([&] {
        if (auto moved = array->takeObjectAtIndex(*source)) array->insertObject(moved, dest);
    });
    if (tableView) {
        tableView->reloadData();
        // The selection follows the moved row to its new index; the old index now belongs to a
        // different entry.
        selectRow(dest);
    }
    return true;
}

// ---- navigation

void CellInspectorNavController::awakeFromNib() {
    wakeLearnControls();
    if (tableView) tableView->tableRedrawNotification();
}

Value CellInspectorNavController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto r = receiverAtRow(row);
    // Names and receivers come from separate sources, so a row is shown only when both have it.
    // The bounds check must come before the lookup in rowNames_.
    if (!column || !r || row < 0 || row >= long(rowNames_.size())) return {};
    if (column == nameColumn.get()) return rowNames_[size_t(row)];
    if (column == pathColumn.get()) return cellinspector::pathCell(*r);
    if (column == enabledColumn.get()) return r->enabled() ? 1 : 0;
    return {};
}

void CellInspectorNavController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (!column || value.isNull()) return;
    if (column == pathColumn.get()) setPathCell(row, value);
    if (column == enabledColumn.get()) setEnabledCell(row, value);
}

void CellInspectorNavController::pushTableSelectionToInspector() {
    // Whose receivers the rows are is the subclass's to say (an item, or a plug-in's list).
    const long row = selectedRow();
    // A missing selection, or a row beyond the names, is passed on as -1, which keeps the
    // narrowing to 32 bits within the list's length.
    inspectNavReceiverAtIndex(row >= 0 && row < long(rowNames_.size()) ? int32_t(row) : -1);
}

void CellInspectorNavController::detectButtonUsed(Object*) {
    if (auto r = receiverAtRow(selectedRow())) r->startDetect(detectKind());
}

void CellInspectorNavController::setUIItemDescription(const std::string& description) {
    const std::string p = description + ", 'Nav' Tab";
    describe(detectKindButton, p + " -> Detect Kind");
    describe(detectButton, p);
}

// ---- receivers

Ref<CellInspectorReceiverController> CellInspectorReceiverController::make(bool sliderTargets) {
    return makeObject<CellInspectorReceiverController>(sliderTargets);
}

void CellInspectorReceiverController::awakeFromNib() {
    preventClickInspect({deleteButton, addButton});
    wakeLearnControls();
    if (tableView) {
        tableView->tableRedrawNotification();
        tableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<CellInspectorReceiverController>(), {cellinspector::kCellReceiverDragType}));
    }
}

Ref<KXNodeReceiver> CellInspectorReceiverController::receiverAtRow(long row) const {
    auto it = item();
    // The checks come before the conversion, because a negative row would become a huge size_t.
    // The upper limit matches deleteButtonUsed(), which passes the row on as 32 bits.
    if (!it || row < 0 || row > INT32_MAX) return nullptr;
    return it->receiverArray()->lockObjectAtIndex(static_cast<size_t>(row));
}

long CellInspectorReceiverController::numberOfRowsInTableView(ui::TableView*) {
    auto it = item();
    return it ? static_cast<long>(it->receiverArray()->lockCount()) : 0;
}

Value CellInspectorReceiverController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto r = receiverAtRow(row);
    if (!r || !column) return {};
    if (column == pathColumn.get()) return cellinspector::pathCell(*r);
    if (column == enabledColumn.get()) return r->enabled() ? 1 : 0;
    // The target column is answered only if the controller was made with slider targets, and only
    // for receivers of the slider kind; for others the cell stays empty.
    if (sliderTargets_ && column == targetColumn.get())
        if (auto s = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(r)) return int64_t(s->delegateTarget());
    return {};
}

void CellInspectorReceiverController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                     const Value& value) {
    if (value.isNull() || !column) return;
    if (column == pathColumn.get()) return setPathCell(row, value);
    if (column == enabledColumn.get()) return setEnabledCell(row, value);
    if (sliderTargets_ && column == targetColumn.get())
        if (auto s = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(receiverAtRow(row))) {
            // A value that cannot be read as a number falls back to -1, which the range check
            // rejects. Only 0, 1 and 2 reach the receiver, so 3 leaves the target as it was.
            const int64_t t = value.toInt(-1);
            if (t >= 0 && t <= 2) s->setDelegateTarget(int32_t(t));
        }
}

void CellInspectorReceiverController::tableViewSelectionDidChange(ui::TableView* table) {
    // The whole set of rows is saved here, because the base class remembers just one.
    // popLatentSelection() needs the set to restore a multiple selection.
    if (tableView) latentRows_ = tableView->selectedRowIndexes();
    CellInspectorTableController::tableViewSelectionDidChange(table);
}

void CellInspectorReceiverController::refresh() {
    CellInspectorTableController::refresh();
    if (auto it = item()) showSwitch(ignoreReceiversIfNotVisibleButton, it->ignoreReceiversIfNotVisible());
}

void CellInspectorReceiverController::popLatentSelection() {
    // An empty set falls through to the single remembered row, so the table ends up with row 0
    // selected rather than nothing.
    if (tableView && tableView->allowsMultipleSelection() && !latentRows_.empty())
        tableView->selectRowIndexes(latentRows_, false);
    else
        popLatentTableSelectionIndex();
}

void CellInspectorReceiverController::pushTableSelectionToInspector() {
    auto it = item();
    if (!it) return;
    // With several rows allowed and at least one selected, the item gets the full list; otherwise
    // one index is sent, or kNone when no row is selected.
    if (tableView && tableView->allowsMultipleSelection() && tableView->numberOfSelectedRows() > 0) {
        std::vector<int64_t> rows(tableView->selectedRowIndexes().begin(), tableView->selectedRowIndexes().end());
        it->inspectReceiversAtIndices(rows);
        return;
    }
    const long row = selectedRow();
    it->inspectReceiverAtIndex(row < 0 ? cellinspector::kNone : row);
}

void CellInspectorReceiverController::newButtonUsed(Object*) {
    auto it = item();
    if (!it) return;
    it->createNewReceiver();
    // Row 0 is remembered as the row to select later, whereas the presets page remembers its last
    // row after adding.
    setLatent(0);
    refresh();
}

void CellInspectorReceiverController::deleteButtonUsed(Object*) {
    auto it = item();
    const long row = selectedRow();
    if (!it || row < 0 || row > INT32_MAX) return;
    it->deleteReceiverAtIndex(static_cast<int32_t>(row));
    refresh();
}

void CellInspectorReceiverController::detectButtonUsed(Object*) {
    auto it = item();
    if (!it) return;
    // An item without receivers is given one first, so that detection has something to write to.
    // The table is reloaded before the code below selects row 0, or it would not know that row
    // yet.
    if (it->receiverArray()->lockCount() == 0) {
        it->createNewReceiver();
        refresh();
    }
    long row = selectedRow();
    if (row < 0) {
        row = 0;
        selectRow(0);
    }
    if (auto r = receiverAtRow(row)) {
        if (detectKindButton) detectKindButton->setNeedsDisplay(true);
        r->startDetect(detectKind());
    }
}

bool CellInspectorReceiverController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    return writeRow<KXNodeReceiver>(rows, pb, cellinspector::kCellReceiverDragType);
}

bool CellInspectorReceiverController::acceptDrop(const ui::Pasteboard& pb, long row) {
    auto it = item();
    // The row is the insertion point between rows, not the row being replaced; moveDraggedRow()
    // corrects it for the gap left behind.
    return it && moveDraggedRow(it->receiverArray(), pb, cellinspector::kCellReceiverDragType, row);
}

void CellInspectorReceiverController::setUIItemDescription(const std::string& description) {
    const std::string p = description + ", 'Receive' Tab";
    for (const Ref<Object>& c : std::initializer_list<Ref<Object>>{addButton, deleteButton, detectButton})
        describe(c, p);
    describe(detectKindButton, p + " -> Detect Kind");
}

// ---- detecting tables

void CellInspectorDetectingController::prepareToBeDeleted() {
    // The run calls back into this controller, so it is shut down before the base class tears the
    // object down.
    if (run_) run_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Ref<KXNodeReceiver> CellInspectorDetectingController::receiverAtRow(long row) const {
    auto it = item();
    return it && row >= 0 ? triggerOf(*it, row) : nullptr;
}

void CellInspectorDetectingController::followItem(const Ref<KXUIObject>& it) {
    // A run belongs to the item it was started on. Without this stop, switching items during a run
    // would send the next detected address to the newly inspected item, because detectItem_
    // changes below.
    if (it.get() != lastInspectedObj_) {
        run_->stop();
        showSwitch(detectButton, false);
    }
    // This pointer is only compared, never followed, so it does not have to keep the item alive.
    lastInspectedObj_ = it.get();
    // detectRowCount() and detectAssign() read detectItem_ under the same lock, so the write needs
    // it too.
    std::lock_guard lk(detectItemLock_);
    detectItem_ = it;
}

long CellInspectorDetectingController::numberOfRowsInTableView(ui::TableView*) {
    auto it = item();
    if (!it) return 0;
    // While a range is being detected the table shrinks to a single row that carries the
    // instruction from rangePrompt().
    return run_->detectingRange() ? 1 : rowsOf(*it);
}

Value CellInspectorDetectingController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto it = item();
    if (!column || !it) return {};
    // The prompt takes precedence over the item's data, which must not appear in the one remaining
    // row.
    if (auto prompt = rangePrompt(column)) return *prompt;
    auto r = triggerOf(*it, row);
    if (column == pathColumn.get()) return r ? cellinspector::pathCell(*r) : Value();
    if (column == enabledColumn.get()) return r ? Value(r->enabled() ? 1 : 0) : Value();
    return rowValue(*it, column, row);
}

void CellInspectorDetectingController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                      const Value& value) {
    auto it = item();
    // Edits are refused during range detection, because the visible row 0 is then the prompt and
    // not the item's first entry.
    if (value.isNull() || !column || !it || run_->detectingRange() || !triggerOf(*it, row)) return;
    if (column == pathColumn.get()) return setPathCell(row, value);
    if (column == enabledColumn.get()) return setEnabledCell(row, value);
    setRowValue(*it, column, row, value);
}

void CellInspectorDetectingController::pushTableSelectionToInspector() {
    auto it = item();
    // For the same reason a selection made on the prompt row is not passed on to the item.
    if (!it || run_->detectingRange()) return;
    const long row = selectedRow();
    inspectRow(*it, row < 0 ? cellinspector::kNone : row);
}

// There are three answers: nullopt outside range detection, so the caller shows normal data; a
// null value for columns other than the path; and the instruction itself. The instruction asks for
// the top left first and, once an address has been detected, for the top right.
std::optional<Value> CellInspectorDetectingController::rangePrompt(ui::TableColumn* column) const {
    if (!run_->detectingRange()) return std::nullopt;
    if (column != pathColumn.get()) return Value();
    return Value(
        std::string(run_->lastDetectedAddress() ? cellinspector::kPressTopRight : cellinspector::kPressTopLeft));
}

void CellInspectorDetectingController::startDetection(bool on) {
    auto it = item();
    // With no rows there is nothing to assign to, so the call ends before a run is touched.
    if (!it || rowsOf(*it) == 0) return;
    long row = selectedRow();
    if (row < 0) {
        row = 0;
        selectRow(0);
    }
    auto own = triggerOf(*it, row);
    if (!own) return;
    {
        // The scope ends the lock before the run is started or stopped, so a callback that asks
        // for the item does not find the lock held by this method.
        std::lock_guard lk(detectItemLock_);
        detectItem_ = it;
    }
    const int style = detectStylePUB ? int(detectStylePUB->indexOfSelectedItem()) : 0;
    // Switching off stops the run whatever style is chosen. Switching on uses the run for the
    // continuous and range styles only.
    if (!on) {
        run_->stop();
    } else if (style == DetectRun::kContinuous || style == DetectRun::kRange) {
        run_->start(style, detectKind());
        // The run styles begin with the top row selected, even if the user had chosen a lower one.
        if (row != 0) selectRow(0);
    } else {
        // A single detection needs no run: the row's own receiver waits for one address. The
        // switch goes off at once, as no end of a run will come to reset it.
        run_->stop();
        showSwitch(detectButton, false);
        own->startDetect(detectKind());
    }
    refresh();
}

// Answers 0 once the item is gone, so a run has no rows left to fill.
long CellInspectorDetectingController::detectRowCount() {
    std::lock_guard lk(detectItemLock_);
    auto it = detectItem_.lock();
    return it ? rowsOf(*it) : 0;
}

void CellInspectorDetectingController::detectAssign(long row, const std::string& address, const std::string& echoName) {
    Ref<KXUIObject> it;
    {
        // The strong reference is taken under the lock and used after it. The item therefore
        // survives the assignment, and its setters are not called with the lock held.
        std::lock_guard lk(detectItemLock_);
        it = detectItem_.lock();
    }
    auto r = it ? triggerOf(*it, row) : nullptr;
    if (!r) return;
    r->setSrcString(address);
    r->setEnabled(true);
    // An empty name leaves the receiver's present echo port alone.
    if (!echoName.empty()) r->setEchoOutPortName(echoName);
}

void CellInspectorDetectingController::detectRunChanged(std::optional<long> row, bool ended) {
    if (tableView) tableView->reloadData();
    // With a row, that row is selected. Without one the selection is cleared, except during range
    // detection, where the prompt row is left as it is.
    if (row)
        selectRow(*row);
    else if (!run_->detectingRange())
        selectRow(kNotFound);
    // A run can end without the user touching the switch, so the switch is set back here.
    if (ended) showSwitch(detectButton, false);
    if (auto i = inspector.lock()) i->setNeedsRefresh(true);
}

// ---- presets

Ref<CellInspectorPresetsController> CellInspectorPresetsController::make() {
    return makeWithRun<CellInspectorPresetsController>("UI Item Preset Inspector 'Detect' Receiver");
}

void CellInspectorPresetsController::awakeFromNib() {
    preventClickInspect({deleteButton, addButton, updateButton, detectStylePUB});
    wakeLearnControls();
    if (detectStylePUB) detectStylePUB->selectItemAtIndex(DetectRun::kContinuous, false);
    if (tableView) {
        tableView->tableRedrawNotification();
        tableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<CellInspectorPresetsController>(), {cellinspector::kCellPresetDragType}));
    }
}

Ref<KXNodeReceiver> CellInspectorPresetsController::triggerOf(KXUIObject& it, long row) const {
    auto p = it.presetAtIndex(row);
    // Each preset owns the receiver that triggers it, so the path and enabled cells of this table
    // edit that receiver and not one from the item's receiver list.
    return p ? p->nodeReceiver() : nullptr;
}

Value CellInspectorPresetsController::rowValue(KXUIObject& it, ui::TableColumn* column, long row) const {
    auto p = it.presetAtIndex(row);
    if (!p || column != nameColumn.get()) return {};
    return p->presetName();
}

void CellInspectorPresetsController::setRowValue(KXUIObject& it, ui::TableColumn* column, long row,
                                                 const Value& value) {
    auto p = it.presetAtIndex(row);
    if (!p || column != nameColumn.get()) return;
    const std::string name = value.toString();
    // An empty name or one the item reports as not unique is dropped, and the preset keeps its old
    // name.
    if (!name.empty() && it.isThisPresetNameUnique(&name)) p->setPresetName(name);
}

void CellInspectorPresetsController::refresh() {
    CellInspectorTableController::refresh();
    auto it = item();
    // Called even when the item is null, so that inspecting nothing, or several objects, also ends
    // a run in progress.
    followItem(it);
    // Without an item this switch keeps its last state, while the one below is set to off.
    if (it) showSwitch(showPresetButton, it->showPresetButtons());
    showSwitch(ignoreReceiversIfNotVisibleButton, it && it->ignoreReceiversIfNotVisible());
}

void CellInspectorPresetsController::newButtonUsed(Object*) {
    auto it = item();
    if (!it) return;
    // The new preset takes the item's current state at once, so it has content before it is ever
    // updated.
    if (auto p = it->createNewPreset()) p->setSnap(it->createLocalSnapshot());
    // The last row is remembered: with three presets after adding, that is row 2.
    setLatent(long(it->presetArrayCount()) - 1);
    refresh();
}

void CellInspectorPresetsController::deleteButtonUsed(Object*) {
    auto it = item();
    const long row = selectedRow();
    if (!it || row < 0 || row > INT32_MAX) return;
    it->deletePresetAtIndex(static_cast<int32_t>(row));
    refresh();
}

void CellInspectorPresetsController::updateButtonUsed(Object*) {
    auto it = item();
    auto p = it ? it->presetAtIndex(selectedRow()) : nullptr;
    if (!p) return;
    Value snap = it->createLocalSnapshot();
    // A null snapshot is not stored, so a failed capture does not wipe out what the preset already
    // holds.
    if (!snap.isNull()) p->setSnap(snap);
}

void CellInspectorPresetsController::showPresetButtonUsed(Object*) {
    if (auto it = item()) it->setShowPresetButtons(switchOn(showPresetButton));
}

bool CellInspectorPresetsController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    return writeRow<KXUIObjectPreset>(rows, pb, cellinspector::kCellPresetDragType);
}

bool CellInspectorPresetsController::acceptDrop(const ui::Pasteboard& pb, long row) {
    auto it = item();
    if (!it || !moveDraggedRow(it->presetArray(), pb, cellinspector::kCellPresetDragType, row)) return false;
    // A new preset order also concerns the item's views, so they are updated and rendered again,
    // but only after a move that succeeded.
    it->allViewsSpritesNeedUpdate();
    it->allViewsNeedRender();
    return true;
}

void CellInspectorPresetsController::setUIItemDescription(const std::string& description) {
    const std::string p = description + ", 'Presets' Tab";
    for (const Ref<Object>& c : std::initializer_list<Ref<Object>>{addButton, deleteButton, detectButton, updateButton})
        describe(c, p);
    describe(detectStylePUB, p + " -> Detect Style");
    describe(detectKindButton, p + " -> Detect Kind");
}

// ---- senders

namespace {
// An item's senders as the send table reads a provider's.
class UIObjectSenders : public DataProviderSenderProtocol {
public:
    explicit UIObjectSenders(const Ref<KXUIObject>& item) : item_(item) {}
    Ref<MutLockArray<DataSender>> senderArray() const override {
        auto i = item_.lock();
        return i ? i->senderArray() : nullptr;
    }
    Ref<DataSender> createDataSender() override {
        auto i = item_.lock();
        return i ? i->createNewSender() : nullptr;
    }
    Ref<DataSender> dataSenderAtIndex(int32_t index) const override {
        auto a = senderArray();
        // A negative index is rejected before the conversion to size_t, which would make it a very
        // large one.
        return a && index >= 0 ? a->lockObjectAtIndex(size_t(index)) : nullptr;
    }
    void deleteDataSenderAtIndex(int32_t index) override {
        if (auto i = item_.lock()) i->deleteSenderAtIndex(index);
    }
    int32_t dataSenderCount() const override {
        auto a = senderArray();
        return a ? int32_t(a->lockCount()) : 0;
    }
    void inspectSenderAtIndex(int64_t index) override {
        if (auto i = item_.lock()) i->inspectSenderAtIndex(index);
    }

private:
    // Weak, because the sender controller caches the adapter, which would otherwise keep a removed
    // item alive. Once the item is gone, the methods above answer null or 0 or do nothing.
    WeakRef<KXUIObject> item_;
};
}  // namespace

Ref<CellInspectorSenderController> CellInspectorSenderController::make() {
    return makeObject<CellInspectorSenderController>();
}

std::shared_ptr<DataProviderSenderProtocol> CellInspectorSenderController::provider() const {
    // A provider set on the controller takes precedence; the inspected item is adapted only when
    // there is none.
    if (auto own = DataProviderSenderController::provider()) return own;
    auto i = inspector.lock();
    if (!i || i->countOfObjectsInInspector() != 1) return nullptr;
    auto it = std::dynamic_pointer_cast<KXUIObject>(i->firstInspectedObject());
    if (!it) return nullptr;
    // One adapter per item, so a row drag names the same provider when it comes back.
    if (adapted_.lock() != it || !adapter_) {
        adapter_ = std::make_shared<UIObjectSenders>(it);
        adapted_ = it;
    }
    return adapter_;
}

void CellInspectorSenderController::pushTableSelectionToInspector() {
    auto p = provider();
    if (!p) return;
    const long row = tableView ? tableView->selectedRow() : kNotFound;
    p->inspectSenderAtIndex(row < 0 ? cellinspector::kNone : row);
}

Ref<CellInspectorSenderControllerColorOnly> CellInspectorSenderControllerColorOnly::make() {
    return makeObject<CellInspectorSenderControllerColorOnly>();
}

const std::vector<int32_t>& CellInspectorSenderControllerColorOnly::offeredSenderTypes() const {
    // The order matters: setObjectValue() uses the edited menu index as a position in this list,
    // so index 2 selects DMX.
    static const std::vector<int32_t> types{kDataSenderTypeNone, kDataSenderTypeOSC, kDataSenderTypeDMX};
    return types;
}

void CellInspectorSenderControllerColorOnly::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row,
                                                            const Value& value) {
    const std::optional<long> index = editedIndex(value);
    if (!index || !column) return;
    Ref<DataSender> s = senderAt(row);
    if (!s) return;
    const long v = *index;
    if (column == typeColumn.get()) {
        const std::vector<int32_t>& offered = offeredSenderTypes();
        // The index is translated through the offered list and not used as a type number. Index 3
        // lies past these three entries, becomes -1 and returns before senderTypeChanged() is
        // called.
        switch (v < long(offered.size()) ? offered[size_t(v)] : -1) {
            case kDataSenderTypeNone: s->useNone(); break;
            case kDataSenderTypeOSC: s->useOSC(); break;
            case kDataSenderTypeDMX: s->useDMX(); break;
            default: return;
        }
        senderTypeChanged(row);
    } else if (column == outputColumn.get()) {
        s->switchToOutPortAtIndex(v);
    } else {
        // Columns other than type and output are edited as in the base table.
        CellInspectorSenderController::setObjectValue(table, column, row, value);
    }
}

Ref<CellInspectorSenderControllerOSCOnly> CellInspectorSenderControllerOSCOnly::make() {
    return makeObject<CellInspectorSenderControllerOSCOnly>();
}

const std::vector<int32_t>& CellInspectorSenderControllerOSCOnly::offeredSenderTypes() const {
    static const std::vector<int32_t> types{kDataSenderTypeOSC};
    return types;
}

Value CellInspectorSenderControllerOSCOnly::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column,
                                                                      long row) {
    // OSC is the sole offered type, so its menu index is 0 whatever number the type has. A row
    // without a sender stays empty.
    if (column && column == typeColumn.get()) return senderAt(row) ? Value(0) : Value();
    return CellInspectorSenderControllerColorOnly::objectValueForTableColumn(table, column, row);
}

void CellInspectorSenderControllerOSCOnly::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row,
                                                          const Value& value) {
    // With one type on offer there is nothing to change, so the edit stops before it can reset the
    // sender.
    if (column && column == typeColumn.get()) return;
    CellInspectorSenderControllerColorOnly::setObjectValue(table, column, row, value);
}

bool CellInspectorSenderController::acceptOSCSendDrop(const ui::Pasteboard& pb) {
    // The drop goes to the inspected item itself and does not consult provider(), so a provider
    // set on the controller plays no part here.
    auto i = inspector.lock();
    if (!i || i->countOfObjectsInInspector() != 1) return false;
    auto it = std::dynamic_pointer_cast<KXUIObject>(i->firstInspectedObject());
    if (!it) return false;
    // A null result means the item cannot take this pasteboard; the drop is refused and nothing
    // has changed yet.
    auto dict = KXUIObjectControl::acceptableOSCSendDrop(pb, *it);
    if (!dict) return false;
    it->oscSendDropHappened(*dict);
    refresh();
    return true;
}

// ---- echo

Ref<CellInspectorEchoController> CellInspectorEchoController::make() {
    return makeObject<CellInspectorEchoController>();
}

namespace {
// The item of the echo page: its velocities, and whether it is a momentary button.
struct EchoItem {
    Ref<ButtonUIObject> button;
    Ref<LocalPresetUIObject> list;
    Ref<PopUpButtonUIObject> popUp;
    Ref<CellGroup> group;
    // Must be checked before on() or off(): both fall back to the group without testing it, so an
    // empty EchoItem would dereference null.
    explicit operator bool() const { return button || list || popUp || group; }
    bool momentary() const { return button && button->buttonType() == 0; }
    int32_t on() const {
        return button  ? button->echoNoteOnVel()
               : list  ? list->echoNoteOnVel()
               : popUp ? popUp->echoNoteOnVel()
                       : group->echoNoteOnVel();
    }
    int32_t off() const {
        return button  ? button->echoNoteOffVel()
               : list  ? list->echoNoteOffVel()
               : popUp ? popUp->echoNoteOffVel()
                       : group->echoNoteOffVel();
    }
    void setOn(int32_t v) const {
        // The setters test each pointer separately and so do nothing on an empty EchoItem, unlike
        // the getters.
        if (button) button->setEchoNoteOnVel(v);
        if (list) list->setEchoNoteOnVel(v);
        if (popUp) popUp->setEchoNoteOnVel(v);
        if (group) group->setEchoNoteOnVel(v);
    }
    void setOff(int32_t v) const {
        if (button) button->setEchoNoteOffVel(v);
        if (list) list->setEchoNoteOffVel(v);
        if (popUp) popUp->setEchoNoteOffVel(v);
        if (group) group->setEchoNoteOffVel(v);
    }
};

// Looks at the first inspected object even when several are inspected, whereas item() in the other
// controllers demands exactly one. Casts that do not fit leave their member null.
EchoItem echoItem(const WeakRef<InspectorObject>& inspector) {
    auto i = inspector.lock();
    auto o = i ? i->firstInspectedObject() : nullptr;
    return {std::dynamic_pointer_cast<ButtonUIObject>(o), std::dynamic_pointer_cast<LocalPresetUIObject>(o),
            std::dynamic_pointer_cast<PopUpButtonUIObject>(o), std::dynamic_pointer_cast<CellGroup>(o)};
}
}  // namespace

void CellInspectorEchoController::refresh() {
    const EchoItem e = echoItem(inspector);
    if (!e) return;
    // Page 1 is for momentary buttons, and page 0 holds the velocity controls for everything else.
    if (echoTabView) echoTabView->selectTabViewItemAtIndex(e.momentary() ? 1 : 0);
    if (e.momentary()) return;
    // Each velocity goes to both its field and its stepper, so the two cannot drift apart.
    const std::pair<ui::Control*, int32_t> shown[] = {{echoMIDINoteOnVelField.get(), e.on()},
                                                      {echoMIDINoteOnVelStepper.get(), e.on()},
                                                      {echoMIDINoteOffVelField.get(), e.off()},
                                                      {echoMIDINoteOffVelStepper.get(), e.off()}};
    for (const auto& [c, value] : shown)
        if (c) c->setIntValue(value);
}

void CellInspectorEchoController::echoItemUsed(Object* sender) {
    const EchoItem e = echoItem(inspector);
    auto* control = dynamic_cast<ui::Control*>(sender);
    if (!e || !control) return;
    // Velocities are kept within the MIDI range of 0 to 127: typing 200 stores 127, and -5 stores
    // 0.
    const int32_t v = std::clamp(control->intValue(), 0, 127);
    // The control is known to be non-null here, so an unconnected outlet cannot match it by both
    // being null.
    if (control == echoMIDINoteOnVelField.get() || control == echoMIDINoteOnVelStepper.get())
        e.setOn(v);
    else if (control == echoMIDINoteOffVelField.get() || control == echoMIDINoteOffVelStepper.get())
        e.setOff(v);
    refresh();  // the field and the stepper show what was set
}
