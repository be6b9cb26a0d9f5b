/*
 * Presents a pop-up's menu as an outline for editing titles, source addresses and enabled states,
 * for reordering by drag and for choosing which receivers are inspected. Receivers belong to
 * leaves, items that are neither separators nor submenus, and are created when first needed.
 * Learning goes through run_, whose callbacks number the leaves in leavesOf() order, not by
 * outline row, and find the pop-up through detectItem_ under its lock. While a range learn waits,
 * a single prompt row replaces the menu.
 */
#include "app/elements/inspectors/PUBInspectorItemController.h"

#include <algorithm>
#include <climits>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"

namespace {
// Casting to void* gives the address of the complete object, so one object yields the same pointer
// through whichever base it is seen. The drag writer and reader depend on this when they compare
// identities.
const void* identity(const Object* o) { return dynamic_cast<const void*>(o); }

void describe(const Ref<Object>& control, const std::string& text) {
    if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(control)) p->setUIItemDescription(text);
}

void showSwitch(const Ref<ui::Button>& b, bool on) {
    if (b) b->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

void showSwitch(const Ref<KXButton>& b, bool on) {
    if (b) b->setBoolValueAndOutput(on, false);
}

// A submenu counts even when it is empty, so an empty folder is no leaf.
bool isLeaf(const KXMenuItemRep& item) { return !item.isSeparatorItem() && !item.submenu(); }
}  // namespace

// ---- payloads and titles

std::optional<Value::Data> pubinspector::encodeRows(const std::vector<long>& rows, const void* outline,
                                                    const void* popUp) {
    // No rows means no payload, which makes the caller refuse the drag. The two identities travel
    // with the rows so that decodeRows can turn down a drag from another outline or pop-up.
    if (rows.empty()) return std::nullopt;
    Value list = Value::array();
    for (long r : rows) list.push_back(int64_t(r));
    return keyedarchive::archive(Value::dictionary({{"rows", std::move(list)},
                                                    {"table", dragpayloads::identityOf(outline)},
                                                    {"object", dragpayloads::identityOf(popUp)}}));
}

std::optional<std::vector<long>> pubinspector::decodeRows(const Value::Data& data, const void* outline,
                                                          const void* popUp, long count) {
    // All or nothing: one bad entry rejects the whole payload. With a count of 6, rows 4, 1 come
    // back as 1, 4, while 4, 4 or a row of 6 gives nullopt.
    auto root = keyedarchive::unarchive(data);
    // Extra keys are refused too, so a field added in encodeRows needs this size raised.
    if (!root || !root->isDictionary() || root->size() != 3) return std::nullopt;
    const Value& list = (*root)["rows"];
    const Value& tableId = (*root)["table"];
    const Value& objectId = (*root)["object"];
    if (!list.isArray() || list.size() == 0 || !tableId.isString() || !objectId.isString()) return std::nullopt;
    if (tableId.asString() != dragpayloads::identityOf(outline) ||
        objectId.asString() != dragpayloads::identityOf(popUp))
        return std::nullopt;
    std::vector<long> rows;
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& r = list.at(i);
        // The range is tested on the wide integer before the cast. count is the outline's present
        // number of rows, so a row that has gone since the drag began is refused.
        if (!r.isInteger() || r.toInt() < 0 || r.toInt() >= count) return std::nullopt;
        rows.push_back(long(r.toInt()));
    }
    // adjacent_find compares neighbours only, so duplicates show up only after sorting.
    std::sort(rows.begin(), rows.end());
    if (std::adjacent_find(rows.begin(), rows.end()) != rows.end()) return std::nullopt;
    return rows;
}

std::string pubinspector::newItemTitle(const PopUpButtonUIObject& popUp) {
    // Numbering starts at 2 and takes the first free number: with "Untitled" and "Untitled 2"
    // present the result is "Untitled 3", and a gap left by a removed item is filled again.
    if (!popUp.itemWithTitle(std::string("Untitled"))) return "Untitled";
    for (int n = 2;; ++n) {
        std::string title = "Untitled " + std::to_string(n);
        if (!popUp.itemWithTitle(title)) return title;
    }
}

// ---- set-up

Ref<PUBInspectorItemController> PUBInspectorItemController::make() {
    auto c = makeObject<PUBInspectorItemController>();
    // Attached after construction because the run needs a shared pointer to this controller. The
    // outline methods then use run_ unchecked.
    c->run_ = DetectRun::make(pubinspector::kDetectReceiverDescription, std::static_pointer_cast<DetectRunRows>(c));
    return c;
}

void PUBInspectorItemController::prepareToBeDeleted() {
    // The run goes first, so that it is down before the table part it reports to.
    if (run_) run_->prepareToBeDeleted();
    CellInspectorTableController::prepareToBeDeleted();
}

void PUBInspectorItemController::awakeFromNib() {
    for (const auto& c : std::initializer_list<Ref<Object>>{deleteButton, addButton, detectStylePUB})
        if (auto p = std::dynamic_pointer_cast<InspectorControlProtocol>(c)) p->setPreventClickInspect(true);
    wakeLearnControls();
    if (detectStylePUB) detectStylePUB->selectItemAtIndex(DetectRun::kSingle, false);
    if (tableView) {
        tableView->tableRedrawNotification();
        tableView->registerForDraggedTypes({pubinspector::kItemDragType});
    }
}

// Null, folders and separators all come back as null, so callers can pass an outline item without
// checking it first.
Ref<PUBMenuItem> PUBInspectorItemController::leaf(const Ref<Object>& item) {
    auto m = std::dynamic_pointer_cast<PUBMenuItem>(item);
    return m && isLeaf(*m) ? m : nullptr;
}

// The order of this list is the row numbering of a learning run: detectRowCount, detectAssign and
// detectRunChanged all index it. The top level is copied under the menu lock, and each item then
// adds its part after the lock is released.
std::vector<Ref<PUBMenuItem>> PUBInspectorItemController::leavesOf(PopUpButtonUIObject& p) {
    std::vector<Ref<PUBMenuItem>> leaves;
    std::vector<Ref<KXMenuItemRep>> top;
    {
        std::shared_lock lk(p.menuLock());
        if (auto menu = p.buttonMenuRep()) top = menu->itemArray()->lockCreateArrayCopy();
    }
    for (const auto& item : top)
        if (auto m = std::dynamic_pointer_cast<PUBMenuItem>(item)) m->addToArray(leaves);
    return leaves;
}

// ---- outline contents

long PUBInspectorItemController::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    auto p = popUp();
    if (!p) return 0;
    // A null item stands for the root. The count given here and the children handed out by
    // childOfItem must agree, so both test for the range prompt first.
    if (!item) {
        if (run_->detectingRange()) return 1;
        std::shared_lock lk(p->menuLock());
        auto menu = p->buttonMenuRep();
        return menu ? menu->numberOfItems() : 0;
    }
    auto m = std::dynamic_pointer_cast<KXMenuItemRep>(item);
    auto sub = m ? m->submenu() : nullptr;
    return sub ? sub->numberOfItems() : 0;
}

Ref<Object> PUBInspectorItemController::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    auto p = popUp();
    if (!p) return nullptr;
    if (!item) {
        // The range prompt's row carries a placeholder of its own.
        if (run_->detectingRange()) return run_;
        std::shared_lock lk(p->menuLock());
        auto menu = p->buttonMenuRep();
        return menu ? menu->itemArray()->lockObjectAtIndex(index) : nullptr;
    }
    auto m = std::dynamic_pointer_cast<KXMenuItemRep>(item);
    auto sub = m ? m->submenu() : nullptr;
    return sub ? sub->itemArray()->lockObjectAtIndex(index) : nullptr;
}

bool PUBInspectorItemController::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    if (run_->detectingRange()) return false;
    auto m = std::dynamic_pointer_cast<KXMenuItemRep>(item);
    auto sub = m ? m->submenu() : nullptr;
    return sub && sub->numberOfItems() > 0;
}

Value PUBInspectorItemController::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column,
                                                                  const Ref<Object>& item) {
    if (!popUp() || !column) return {};
    if (run_->detectingRange()) {
        // The prompt text fills the name and path columns alike; only the enabled cell stays
        // blank.
        if (column == enabledColumn.get()) return {};
        return std::string(run_->lastDetectedAddress() ? cellinspector::kPressTopRight : cellinspector::kPressTopLeft);
    }
    auto m = std::dynamic_pointer_cast<PUBMenuItem>(item);
    if (!m) return {};
    if (column == nameColumn.get()) return m->isSeparatorItem() ? Value() : Value(m->title().value_or(""));
    if (!isLeaf(*m)) return {};
    auto r = m->boolReceiver();
    // A leaf without a receiver shows the no-source text and counts as off. Drawing uses
    // boolReceiver(), so merely showing the menu creates no receivers.
    if (column == pathColumn.get()) return r ? cellinspector::pathCell(*r) : Value(std::string(kNoSrcChosen));
    if (column == enabledColumn.get()) return r && r->enabled() ? 1 : 0;
    return {};
}

void PUBInspectorItemController::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value,
                                                                    ui::TableColumn* column, const Ref<Object>& item) {
    auto p = popUp();
    auto m = leaf(item);
    // Only leaves can be edited, which leaves out the titles of folders as well. The prompt row
    // takes no input.
    if (!p || !m || !column || value.isNull() || run_->detectingRange()) return;
    if (column == nameColumn.get()) {
        const std::string title = value.isString() ? value.toString() : std::string();
        // An empty or non-string title is dropped, as is a rename when the pop-up does not let the
        // user edit its contents.
        if (!title.empty() && p->userEditableContents()) m->setTitle(title);
        return;
    }
    // A title edit has returned by now, so a receiver is created only for the columns that belong
    // to one.
    auto r = m->createBoolReceiver();
    if (!r) return;
    if (column == pathColumn.get()) {
        if (!cellinspector::isTypedPath(value)) return;
        // Entering a path also enables the receiver, whatever its switch showed before.
        r->setSrcString(value.toString());
        r->setEnabled(true);
    } else if (column == enabledColumn.get()) {
        r->setEnabled(value.toInt() == 1);
    }
}

Ref<KXNodeReceiver> PUBInspectorItemController::receiverAtRow(long row) const {
    auto* o = outline();
    // The row is an outline row, which counts the children of open folders, not a position in
    // leavesOf(). Asking creates the receiver if the leaf has none.
    auto m = o ? leaf(o->itemAtRow(row)) : nullptr;
    if (!m) return nullptr;
    auto r = m->createBoolReceiver();
    if (!r) KXLog("\t\terr: receiver nil, %s", "-[PUBInspectorItemController oscNodeChosen:]");
    return r;
}

// ---- drags

bool PUBInspectorItemController::writeItemsToPasteboard(const std::vector<Ref<Object>>& items, ui::Pasteboard& pb) {
    auto p = popUp();
    auto* o = outline();
    if (!p || !o || !p->userEditableContents()) return false;
    std::vector<long> rows;
    for (const auto& item : items)
        if (long row = o->rowForItem(item); row != kNotFound) rows.push_back(row);
    // decodeRows refuses duplicates, so they are removed here; unique needs sorted input. Items
    // without a row were skipped above, and if none is left encodeRows gives nothing and the drag
    // does not start.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto data = pubinspector::encodeRows(rows, identity(o), identity(p.get()));
    if (!data) return false;
    pb.declareTypes({pubinspector::kItemDragType});
    pb.setData(*data, pubinspector::kItemDragType);
    return true;
}

bool PUBInspectorItemController::acceptDrop(ui::Pasteboard& pb, const Ref<Object>& onItem, long childIndex) {
    auto p = popUp();
    auto* o = outline();
    auto data = pb.dataForType(pubinspector::kItemDragType);
    if (!p || !o || !data || !p->userEditableContents()) return false;
    // A drop onto a row goes to the top level at that row.
    long index = childIndex;
    if (onItem) {
        const long row = o->rowForItem(onItem);
        if (row == kNotFound) return false;
        index = row;
    }
    // The rows are checked against this outline, this pop-up and the current row count before
    // anything moves.
    auto rows = pubinspector::decodeRows(*data, identity(o), identity(p.get()), o->numberOfRows());
    if (!rows) {
        KXLog("\t\terr: %s - refused a drop that is not a row drag of this outline",
              "-[PUBInspectorItemController outlineView:acceptDrop:item:childIndex:]");
        return false;
    }
    // Only top-level rows move; rows inside folders stay where they are.
    std::vector<Ref<KXMenuItemRep>> moved;
    long below = 0;
    for (long row : *rows) {
        if (o->levelForRow(row) != 0) continue;
        auto m = std::dynamic_pointer_cast<KXMenuItemRep>(o->itemAtRow(row));
        if (!m) continue;
        moved.push_back(m);
        // Counts the moved rows above the drop point, whose removal will shift that point up.
        if (row < index) ++below;
    }
    if (moved.empty()) return false;
    // Row numbers above the drop point count the expanded folders' rows: the top-level index is
    // the number of top-level rows above it.
    long topIndex = 0;
    // Suppose A is open with two children, followed by B and C, giving rows 0 to 4. A drop of C at
    // row 3 finds only A at level 0 above it, so topIndex is 1 and C lands between A and B.
    for (long row = 0; row < index && row < o->numberOfRows(); ++row)
        if (o->levelForRow(row) == 0) ++topIndex;
    // With A, B, C, D and no folders open, dragging A to row 3 gives topIndex 3 and below 1. It is
    // inserted at 2 among B, C, D, which makes B, C, A, D.
    const long insertAt = topIndex - below;
    if (insertAt < 0 || !p->moveTopLevelItems(moved, insertAt)) return false;
    // Takes the used payload off the pasteboard, so it is not there for a second drop.
    pb.declareTypes({});
    o->reloadData();
    // Selected indexes would now point at other items, since the rows have moved.
    o->deselectAll();
    return true;
}

// ---- selection

void PUBInspectorItemController::tableViewSelectionDidChange(ui::TableView* table) {
    // The whole set of rows is kept, because a multiple selection cannot be restored from a single
    // index.
    if (tableView) latentRows_ = tableView->selectedRowIndexes();
    CellInspectorTableController::tableViewSelectionDidChange(table);
}

void PUBInspectorItemController::popLatentTableSelectionIndex() {
    // In multiple selection the full set returns, rows 2 and 5 together for instance, and an empty
    // set falls back to row 0. Single selection is left to the base.
    if (tableView && tableView->allowsMultipleSelection())
        latentRows_.empty() ? selectRow(0) : tableView->selectRowIndexes(latentRows_, false);
    else
        CellInspectorTableController::popLatentTableSelectionIndex();
}

void PUBInspectorItemController::outlineViewItemDidExpand(KXNSOutlineView*, const Ref<Object>& item) {
    // The state is keyed by title, so it survives the item objects being replaced. Folders with
    // equal titles share one entry.
    if (auto m = std::dynamic_pointer_cast<KXMenuItemRep>(item))
        if (auto t = m->title()) expDict_[*t] = true;
}

void PUBInspectorItemController::outlineViewItemDidCollapse(KXNSOutlineView*, const Ref<Object>& item) {
    if (auto m = std::dynamic_pointer_cast<KXMenuItemRep>(item))
        if (auto t = m->title()) expDict_[*t] = false;
}

void PUBInspectorItemController::pushTableSelectionToInspector() {
    auto* o = outline();
    // The prompt row has no receiver, so a selection change during a range learn leaves the
    // inspection as it is.
    if (!popUp() || !o || run_->detectingRange()) return;
    const auto selected = outlineviews::selectedItems(*o);
    ReceiverInspectorSlot& inspector = BoolNodeReceiver::inspectorInstance();
    if (o->allowsMultipleSelection() && selected.size() > 1) {
        // Several rows are reconciled by difference. With A and B inspected and B and C selected,
        // A is let go, C is added and B is not touched, so a learn waiting on B goes on.
        std::set<const KXNodeReceiver*> chosen;
        std::vector<Ref<BoolNodeReceiver>> added;
        for (const Ref<Object>& item : selected)
            if (auto m = leaf(item))
                if (auto r = m->createBoolReceiver()) {
                    chosen.insert(r.get());
                    if (!r->inspected()) added.push_back(r);
                }
        // Only this pop-up's leaves are searched for receivers to let go, and boolReceiver() is
        // enough, as a leaf without a receiver cannot be inspected.
        for (const Ref<PUBMenuItem>& m : leavesOf(*popUp()))
            if (auto r = m->boolReceiver(); r && r->inspected() && !chosen.count(r.get()))
                inspector.uninspectThisObject(r.get());
        for (const Ref<BoolNodeReceiver>& r : added) inspector.inspectThisObjectToo(r);
        return;
    }
    auto m = selected.size() == 1 ? leaf(selected.front()) : nullptr;
    // A lone folder or separator yields no receiver and ends up clearing the inspection, just like
    // an empty selection.
    if (auto r = m ? m->createBoolReceiver() : nullptr)
        inspector.inspectThisObject(r);
    else
        inspector.uninspectAll();
}

void PUBInspectorItemController::fixExpandStates() {
    auto* o = outline();
    if (!o) return;
    // The row count is read anew on each pass, because expanding a folder inserts its children
    // below it. Nested folders are thus reached in the same loop.
    for (long row = 0; row < o->numberOfRows(); ++row) {
        auto m = std::dynamic_pointer_cast<KXMenuItemRep>(o->itemAtRow(row));
        auto t = m ? m->title() : std::nullopt;
        if (!t) continue;
        auto it = expDict_.find(*t);
        if (it != expDict_.end() && it->second) o->expandItem(m);
    }
}

void PUBInspectorItemController::expandAll() {
    auto* o = outline();
    if (!o) return;
    for (long row = 0; row < o->numberOfRows(); ++row)
        if (auto item = o->itemAtRow(row); item && o->isExpandable(item)) o->expandItem(item);
}

void PUBInspectorItemController::refresh() {
    CellInspectorTableController::refresh();
    auto p = popUp();
    // A different pop-up, or none, ends the run, whose row numbers refer to the leaves of the old
    // menu. The stop comes before detectItem_ changes over. The old pointer is compared and never
    // dereferenced.
    if (p.get() != lastInspectedObj_) {
        run_->stop();
        showSwitch(detectButton, false);
    }
    lastInspectedObj_ = p.get();
    {
        // Learn callbacks read this reference away from the main thread, hence the lock.
        std::lock_guard lk(detectItemLock_);
        detectItem_ = p;
    }
    if (!p) return;
    if (itemNeedsSelection_) {
        if (auto* o = outline(); o && !run_->detectingRange())
            if (Ref<KXMenuItemRep> chosen = p->selectedItem()) {
                std::vector<Ref<KXMenuItemRep>> path;
                {
                    // Only the tracing runs under the menu lock. The outline calls below come
                    // after its release, since the data source methods take the same lock for the
                    // root.
                    std::shared_lock lk(p->menuLock());
                    if (auto menu = p->buttonMenuRep()) menu->tracePathToMenuItem(chosen, &path);
                }
                // An item inside a closed folder has no row to select, so the folders leading to
                // it are opened first.
                for (const auto& folder : path)
                    if (folder != chosen) o->expandItem(folder);
                outlineviews::selectItem(*o, chosen, true);
            }
        // The request is used up even when nothing is chosen or the range prompt is showing, so it
        // does not take effect later by surprise.
        itemNeedsSelection_ = false;
    }
    showSwitch(ignoreReceiversIfNotVisibleButton, p->ignoreReceiversIfNotVisible());
    const bool editable = p->userEditableContents();
    for (const auto& b : {deleteButton, addButton})
        if (b) b->setEnabled(editable);
}

// ---- buttons

void PUBInspectorItemController::newButtonUsed(Object*) {
    auto p = popUp();
    if (!p) return;
    p->addItemWithTitle(pubinspector::newItemTitle(*p));
    refresh();
}

void PUBInspectorItemController::deleteButtonUsed(Object*) {
    auto p = popUp();
    auto* o = outline();
    if (!p || !o || !p->userEditableContents()) return;
    // Only the first selected item is removed, even when several rows are selected.
    auto first = std::dynamic_pointer_cast<KXMenuItemRep>(outlineviews::firstSelectedItem(*o));
    if (!first) return;
    p->removeItem(first);
    refresh();
}

void PUBInspectorItemController::detectButtonUsed(Object*) {
    auto p = popUp();
    auto* o = outline();
    if (!p || !o) return;
    const bool on = detectButton && detectButton->boolValue();
    const int style = detectStylePUB ? int(detectStylePUB->indexOfSelectedItem()) : 0;
    const ReceiverDetectKind kind = detectKind();
    {
        // Set before the run starts, because its callbacks find the pop-up here.
        std::lock_guard lk(detectItemLock_);
        detectItem_ = p;
    }
    if (!on) {
        run_->stop();
    } else if (style == DetectRun::kContinuous || style == DetectRun::kRange) {
        // Without leaves a run would have nothing to assign to, so the button is released and
        // nothing starts.
        if (leavesOf(*p).empty()) {
            showSwitch(detectButton, false);
            return;
        }
        // Leaves in closed folders have no row. Opening every folder lets detectRunChanged select
        // whichever leaf comes next.
        expandAll();
        run_->start(style, kind);
        // Selects the first leaf at once, so the user sees which item the first detection will go
        // to.
        if (style == DetectRun::kContinuous) detectRunChanged(0, false);
    } else {
        run_->stop();
        // A single learn waits in the receiver itself, so the button does not stay on. Without a
        // selection row 0 is used; if that row is not a leaf, no learn starts.
        showSwitch(detectButton, false);
        if (o->selectedRow() == kNotFound) outlineviews::selectRowIndex(*o, 0);
        auto m = leaf(outlineviews::firstSelectedItem(*o));
        if (auto r = m ? m->createBoolReceiver() : nullptr) r->startDetect(kind);
    }
    // The reload brings in the range prompt, or puts the menu back once a run has stopped.
    o->reloadData();
}

void PUBInspectorItemController::setUIItemDescription(const std::string&) {
    // The argument is ignored in favour of the inspector's own description: "Menu" there gives
    // "Menu, 'Items' Tab -> Detect Kind" for the kind pop-up.
    auto i = inspector.lock();
    const std::string p = (i ? i->uiItemDescription() : std::string()) + ", 'Items' Tab";
    for (const Ref<Object>& c : std::initializer_list<Ref<Object>>{addButton, deleteButton, detectButton})
        describe(c, p);
    describe(detectStylePUB, p + " -> Detect Style");
    describe(detectKindButton, p + " -> Detect Kind");
}

// ---- learning runs

long PUBInspectorItemController::detectRowCount() {
    Ref<PopUpButtonUIObject> p;
    {
        // The lock is released before leavesOf takes the menu lock, so the two are not nested. A
        // pop-up that is gone counts as zero rows.
        std::lock_guard lk(detectItemLock_);
        p = detectItem_.lock();
    }
    return p ? long(leavesOf(*p).size()) : 0;
}

// The row is a leaf position. With an open folder holding a and b, followed by c, row 2 means c,
// although c sits at outline row 3.
void PUBInspectorItemController::detectAssign(long row, const std::string& address, const std::string& echoName) {
    Ref<PopUpButtonUIObject> p;
    {
        std::lock_guard lk(detectItemLock_);
        p = detectItem_.lock();
    }
    if (!p || row < 0) return;
    const auto leaves = leavesOf(*p);
    // The leaves are gathered afresh for each detection, so the menu may have shrunk since the run
    // began; a row past the end is dropped.
    if (size_t(row) >= leaves.size()) return;
    auto r = leaves[size_t(row)]->createBoolReceiver();
    if (!r) return;
    r->setSrcString(address);
    r->setEnabled(true);
    // An empty name leaves the receiver's echo port as it was.
    if (!echoName.empty()) r->setEchoOutPortName(echoName);
}

void PUBInspectorItemController::detectRunChanged(std::optional<long> selectRow, bool ended) {
    auto* o = outline();
    // The reload comes first, so that the selection below is made on the current rows.
    if (o) o->reloadData();
    auto p = popUp();
    if (o && p && selectRow) {
        const auto leaves = leavesOf(*p);
        if (*selectRow >= 0 && size_t(*selectRow) < leaves.size())
            outlineviews::selectItem(*o, leaves[size_t(*selectRow)], true);
    } else if (o && !run_->detectingRange()) {
        // With no next row the selection is cleared, except while the range prompt stands in for
        // the menu.
        o->deselectAll();
    }
    if (ended) showSwitch(detectButton, false);
    if (auto i = inspector.lock()) i->setNeedsRefresh(true);
}
