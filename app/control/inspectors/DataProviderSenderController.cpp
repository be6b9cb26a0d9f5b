/*
 * Backs a table of data senders whose rows are read from the inspected provider at each call, so
 * no row data is cached here. One shared cell per protocol holds a menu built from SenderOutputs
 * and rebuilt on notifications; that menu turns a sender's output label into an item index and the
 * index back into drawn text. Edits come in through setObjectValue() as item indexes, and
 * selection changes go to the provider as a request to inspect that sender. The table and its
 * columns must be in place before awakeFromNib(), which fits the pop-up cells with their menus.
 */
#include "app/control/inspectors/DataProviderSenderController.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/menus/NSMenuAdditions.h"
#include "platform/foundation/Dispatch.h"

namespace {
// By data-sender type.
constexpr const char* kTypeTitles[] = {"None", "MIDI", "OSC", "DMX"};
// Lists types in menu order, which differs from the order of kTypeTitles: item 1 is OSC, whose
// title stands at index 2 there. Convert between item and type through the helpers, never by using
// one as the other.
constexpr int32_t kItemTypes[] = {kDataSenderTypeNone, kDataSenderTypeOSC, kDataSenderTypeMIDI, kDataSenderTypeDMX};
constexpr const char* kSenderNotifications[] = {"OSCOutPortsChangedNotification", "OSCInPortsChangedNotification",
                                                "KXOSCOutPortDeletionNotification"};

// An empty result means the view, its format supplier or the attributes are not there yet; callers
// then leave their formatting flags set and try again later.
std::optional<TextAttribs> tableTextAttribs(const ui::View* view) {
    auto* supplier = view ? views::nearestFormatSupplier(view) : nullptr;
    if (!supplier) return std::nullopt;
    auto attribs = supplier->tableAttribs();
    return attribs ? attribs->textAttribs : std::nullopt;
}
}  // namespace

Ref<SenderTablePopUpCell> SenderTablePopUpCell::make() {
    Ref<SenderTablePopUpCell> cell = makeObject<SenderTablePopUpCell>();
    cell->generalInit();
    return cell;
}

// One cell object serves every row of its column, so the row is worked out from the middle of the
// frame and its menu put in before each draw or click. Without menuForRow, as in the type column,
// the fixed menu stays.
long SenderTablePopUpCell::prepareRow(const gfx::Rect& frame, ui::View* view) {
    auto* table = dynamic_cast<ui::TableView*>(view);
    const long row = table ? table->rowAtPoint({frame.midX(), frame.midY()}) : kNotFound;
    if (menuForRow) setMenu(row == kNotFound ? nullptr : menuForRow(row));
    return row;
}

void SenderTablePopUpCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    prepareRow(frame, view);
    if (menu()) KXTablePopUpCell::drawWithFrame(frame, view, ctx);
}

bool SenderTablePopUpCell::trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) {
    const long row = prepareRow(frame, view);
    // The row's menu has just been set, so a row without a protocol is refused here by its null
    // menu. An unset tracksRow lets any row track.
    if (row == kNotFound || !menu() || (tracksRow && !tracksRow(row))) return false;
    return KXTablePopUpCell::trackMouse(e, frame, view, untilMouseUp);
}

Ref<DataProviderSenderController> DataProviderSenderController::make() {
    return makeObject<DataProviderSenderController>();
}

void DataProviderSenderController::prepareToBeDeleted() {
    observers_.clear();
    // The code that uses these cells tests them for null, so a late reload or draw after this
    // point does nothing with them.
    for (auto& c : cells_) c.reset();
}

int32_t DataProviderSenderController::senderTypeForItem(long item) {
    return item >= 0 && item < 4 ? kItemTypes[item] : -1;
}

long DataProviderSenderController::itemForSenderType(int32_t type) {
    for (long i = 0; i < 4; ++i)
        if (kItemTypes[i] == type) return i;
    return -1;
}

// The result is a reference, so an override must return a list that outlives the call, as this
// static does.
const std::vector<int32_t>& DataProviderSenderController::offeredSenderTypes() const {
    static const std::vector<int32_t> all(std::begin(kItemTypes), std::end(kItemTypes));
    return all;
}

// Searches the virtual list, unlike itemForSenderType(), which uses the full table. If a subclass
// offered only none and MIDI, MIDI would be item 1 here but item 2 there.
long DataProviderSenderController::offeredItemForSenderType(int32_t type) const {
    const std::vector<int32_t>& offered = offeredSenderTypes();
    const auto it = std::find(offered.begin(), offered.end(), type);
    return it == offered.end() ? -1 : long(it - offered.begin());
}

void DataProviderSenderController::addColumns(double typeWidth, double outputWidth) {
    if (!tableView) return;
    typeColumn = tableviews::addColumn(*tableView, "type", "Type", typeWidth, false, SenderTablePopUpCell::make());
    outputColumn =
        tableviews::addColumn(*tableView, "output", "Output", outputWidth, false, SenderTablePopUpCell::make());
    enabledColumn = tableviews::addColumn(*tableView, "enabled", "On", 40);
}

void DataProviderSenderController::installPopUpCells() {
    auto cellOf = [](const Ref<ui::TableColumn>& column) -> Ref<SenderTablePopUpCell> {
        auto* kc = dynamic_cast<KXNSTableColumn*>(column.get());
        return kc ? std::dynamic_pointer_cast<SenderTablePopUpCell>(kc->dataCell()) : nullptr;
    };
    // The controller owns the columns, which own the cells, which own these callbacks; a strong
    // reference in them would close a cycle and keep the controller alive.
    WeakRef<DataProviderSenderController> weak = selfRef<DataProviderSenderController>();
    const auto tracks = [weak](long row) {
        Ref<DataProviderSenderController> self = weak.lock();
        return self && self->shouldTrackCell(nullptr, row);
    };
    if (Ref<SenderTablePopUpCell> type = cellOf(typeColumn)) {
        Ref<ui::Menu> menu = ui::Menu::initWithTitle("Type");
        // Items are added in offered order so that an item's index is also its index in
        // offeredSenderTypes(). An override must list only types 0 to 3, since a skipped entry
        // would shift all later items.
        for (int32_t t : offeredSenderTypes())
            if (t >= 0 && t < 4) menu->addItemWithTitle(kTypeTitles[t]);
        type->setMenu(menu);
        type->tracksRow = tracks;
    }
    if (Ref<SenderTablePopUpCell> output = cellOf(outputColumn)) {
        output->tracksRow = tracks;
        // Looks the menu up afresh for each row and draw, so a menu replaced by one of the reload
        // methods shows without reinstalling anything.
        output->menuForRow = [weak](long row) -> Ref<ui::Menu> {
            Ref<DataProviderSenderController> self = weak.lock();
            Ref<KXNSPopUpButtonCell> cell = self ? self->dataCellForRow(row) : nullptr;
            return cell ? cell->menu() : nullptr;
        };
    }
}

void DataProviderSenderController::awakeFromNib() {
    for (const auto& b : {deleteButton, addButton}) inspectoritems::preventClickInspect(b);
    // These cells have to exist before the reload calls below, because setMenu() has nowhere to
    // keep a menu for a missing cell. Index 0 stays null, so a row of type none has no output
    // cell.
    for (int32_t t : {kDataSenderTypeMIDI, kDataSenderTypeOSC, kDataSenderTypeDMX})
        cells_[t] = KXNSPopUpButtonCell::make();
    WeakRef<DataProviderSenderController> weak = selfRef<DataProviderSenderController>();
    auto& center = NotificationCenter::defaultCenter();
    // Wraps a member function as an observer that hands its work to the main thread. The weak
    // reference is locked only when that work runs, so a controller destroyed in between is
    // skipped.
    auto onMain = [weak](void (DataProviderSenderController::*op)()) {
        return [weak, op](const Notification&) {
            dispatch::asyncMainOrNow([weak, op] {
                if (auto self = weak.lock()) ((*self).*op)();
            });
        };
    };
    for (const char* name : kSenderNotifications)
        observers_.push_back(center.addObserver(name, nullptr, onMain(&DataProviderSenderController::reloadOSCMenu)));
    observers_.push_back(center.addObserver("JEXO5MIDISetupChangedNotification", nullptr,
                                            onMain(&DataProviderSenderController::reloadMIDIMenu)));
    observers_.push_back(center.addObserver("KXDMXSetupChangedNotification", nullptr,
                                            onMain(&DataProviderSenderController::reloadDMXMenu)));
    observers_.push_back(center.addObserver(kRedrawTablesNotification, nullptr,
                                            onMain(&DataProviderSenderController::tableRedrawNotification)));
    reloadOSCMenu();
    reloadMIDIMenu();
    reloadDMXMenu();
    tableRedrawNotification();
    installPopUpCells();
    if (tableView)
        tableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<DataProviderSenderController>(), {dragpayloads::kCellSenderDragType}));
}

std::shared_ptr<DataProviderSenderProtocol> DataProviderSenderController::provider() const {
    auto i = inspector.lock();
    // With none or several objects inspected there is no provider: the table then counts zero
    // rows, and adding, deleting and dropping do nothing.
    if (!i || i->countOfObjectsInInspector() != 1) return nullptr;
    return std::dynamic_pointer_cast<DataProviderSenderProtocol>(i->firstInspectedObject());
}

Ref<DataSender> DataProviderSenderController::senderAt(long row) const {
    auto p = provider();
    // The range is checked before narrowing; with a 64-bit long, row 4294967296 would otherwise be
    // cut to 0 and reach the first sender.
    return p && row >= 0 && row <= INT32_MAX ? p->dataSenderAtIndex(static_cast<int32_t>(row)) : nullptr;
}

long DataProviderSenderController::numberOfRowsInTableView(ui::TableView*) {
    auto p = provider();
    return p ? p->dataSenderCount() : 0;
}

const Ref<KXNSPopUpButtonCell>& DataProviderSenderController::cellForType(int32_t type) const {
    // Gives the function something lasting to refer to when the type has no cell.
    static const Ref<KXNSPopUpButtonCell> none;
    return type >= 1 && type <= 3 ? cells_[type] : none;
}

long DataProviderSenderController::lastChosenOutPortIndex(int32_t type) const {
    return type >= 1 && type <= 3 ? lastChosen_[type] : 0;
}

std::optional<long> DataProviderSenderController::indexOfTitle(const Ref<KXNSPopUpButtonCell>& cell,
                                                               const std::string& title) {
    auto menu = cell ? cell->menu() : nullptr;
    if (!menu) return std::nullopt;
    const long i = menu->indexOfItemWithTitle(title);
    return i == kNotFound ? std::nullopt : std::optional<long>(i);
}

std::optional<long> DataProviderSenderController::editedIndex(const Value& value) {
    // The fallback of -1 sends values that are not numbers down the same path as negative ones.
    // The upper test matters where long is narrower than 64 bits.
    const int64_t index = value.toInt(-1);
    if (index < 0 || index > LONG_MAX) return std::nullopt;
    return static_cast<long>(index);
}

Value DataProviderSenderController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto s = senderAt(row);
    if (!s || !column) return {};
    const int32_t type = s->dataSenderType();
    if (column == typeColumn.get()) {
        const long item = offeredItemForSenderType(type);
        return item >= 0 ? Value(item) : Value();
    }
    if (column == enabledColumn.get()) return s->enabled() ? 1 : 0;
    if (column != outputColumn.get()) return {};
    std::optional<long> index;
    if (type == kDataSenderTypeMIDI) {
        if (auto m = s->midiSender()) index = indexOfTitle(cells_[type], m->outputLabel());
    } else if (type == kDataSenderTypeOSC) {
        if (auto o = s->oscSender()) index = indexOfTitle(cells_[type], o->outputLabel());
    } else if (type == kDataSenderTypeDMX) {
        // DMX takes its port number as the item index, while MIDI and OSC search the menu for
        // their label. The DMX text is therefore right only while menu items stand in port order;
        // a MIDI or OSC label no longer in the menu leaves the cell empty.
        if (auto d = s->dmxSender()) index = d->portNumber();
    }
    return index ? Value(*index) : Value();
}

void DataProviderSenderController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                  const Value& value) {
    const std::optional<long> index = editedIndex(value);
    if (!index || !column) return;
    auto s = senderAt(row);
    if (!s) return;
    const long v = *index;
    if (column == typeColumn.get()) {
        const std::vector<int32_t>& offered = offeredSenderTypes();
        // An index past the offered list becomes -1, which ends in the default case and leaves the
        // sender as it was.
        const int32_t type = v < long(offered.size()) ? offered[size_t(v)] : -1;
        switch (type) {
            case kDataSenderTypeNone: s->useNone(); break;
            case kDataSenderTypeOSC: s->useOSC(); break;
            case kDataSenderTypeMIDI: s->useMIDI(); break;
            case kDataSenderTypeDMX: s->useDMX(); break;
            default: return;
        }
        if (type != kDataSenderTypeNone) {
            long index = lastChosen_[type];
            // Goes back to the output last picked for this protocol, in whichever row that was,
            // limited to the present menu. With 4 remembered and three items left, min(2, 4) gives
            // 2; the max below turns the -1 of an empty menu into 0.
            if (auto menu = cells_[type] ? cells_[type]->menu() : nullptr)
                index = std::min(menu->numberOfItems() - 1, lastChosen_[type]);
            s->switchToOutPortAtIndex(std::max(0L, index));
        }
        // Comes after the protocol and port are switched, so that the inspector opened for the row
        // shows the new sender.
        senderTypeChanged(row);
    } else if (column == outputColumn.get()) {
        const int32_t type = s->dataSenderType();
        if (type >= 1 && type <= 3) lastChosen_[type] = v;
        s->switchToOutPortAtIndex(v);
    } else if (column == enabledColumn.get()) {
        s->setEnabled(v == 1);
    }
}

void DataProviderSenderController::senderTypeChanged(long row) {
    // A type change in a row that isn't selected leaves the open inspector alone.
    if (tableView && tableView->selectedRow() == row) pushTableSelectionToInspector();
}

void DataProviderSenderController::willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row,
                                                   ui::CellAppearance& cell) {
    Value v = objectValueForTableColumn(table, column, row);
    if (column == typeColumn.get()) {
        const long i = v.toInt(-1);
        const std::vector<int32_t>& offered = offeredSenderTypes();
        const int32_t type = i >= 0 && i < long(offered.size()) ? offered[size_t(i)] : -1;
        cell.text = type >= 0 && type < 4 ? kTypeTitles[type] : "";
    } else if (column == outputColumn.get()) {
        auto c = dataCellForRow(row);
        auto menu = c ? c->menu() : nullptr;
        // An empty value means no output matched, so the text stays blank instead of naming some
        // other item.
        auto item = menu && v.isNumber() ? menu->itemAtIndex(v.toInt()) : nullptr;
        cell.text = item ? item->title() : "";
    } else if (column == enabledColumn.get()) {
        cell.text = v.toInt() == 1 ? "On" : "Off";
    }
}

Ref<KXNSPopUpButtonCell> DataProviderSenderController::dataCellForRow(long row) {
    // Catches up on formatting that could not be done earlier for want of attributes. All three
    // cells are handled whatever the row, and each flag is cleared so that later draws skip the
    // work.
    if (auto attribs = tableTextAttribs(tableView.get()))
        for (int32_t t = 1; t <= 3; ++t)
            if (cellNeedsFormatting_[t] && cells_[t]) {
                cells_[t]->setTextColor(attribs->color);
                cells_[t]->setFont(attribs->font);
                cellNeedsFormatting_[t] = false;
            }
    auto s = senderAt(row);
    return s ? cellForType(s->dataSenderType()) : nullptr;
}

void DataProviderSenderController::tableViewSelectionDidChange(ui::TableView*) {
    latentTableSelectionIndex_ = tableView ? tableView->selectedRow() : -1;
    pushTableSelectionToInspector();
}

void DataProviderSenderController::tableViewMouseDown(ui::TableView*, const ui::Event&) {
    // shouldTrackCell() compares the clicked row with this one. With row 0 selected, a click on
    // row 2 records 0 and only selects; the next click records 2 and opens the pop-up.
    selectedRowOnMouseDown_ = tableView ? tableView->selectedRow() : -1;
}

void DataProviderSenderController::tableViewDeleteKeyPressed(ui::TableView*) { deleteButtonUsed(nullptr); }

bool DataProviderSenderController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    if (rows.empty()) return false;
    auto p = provider();
    // Casting to const void* yields the address of the complete object, so acceptDrop() gets the
    // same identity for it whichever base class the pointer came through.
    auto data = dragpayloads::encodeRow(rows.front(), tableView.get(), dynamic_cast<const void*>(p.get()));
    if (!data) return false;
    pb.declareTypes({dragpayloads::kCellSenderDragType});
    pb.setData(*data, dragpayloads::kCellSenderDragType);
    return true;
}

bool DataProviderSenderController::acceptDrop(const ui::Pasteboard& pb, long target) {
    auto p = provider();
    auto data = pb.dataForType(dragpayloads::kCellSenderDragType);
    if (!p || !data) return false;
    auto array = p->senderArray();
    if (!array) return false;
    const long count = static_cast<long>(array->lockCount());
    auto source = dragpayloads::decodeRow(*data, tableView.get(), dynamic_cast<const void*>(p.get()), count);
    // A target equal to the count is allowed and means after the last row.
    if (!source || *source == target || target < 0 || target > count) return false;
    // Taking the source out moves later rows up by one. Dragging A in A B C D from row 0 to target
    // 2 gives 1, hence B A C D; dragging D from row 3 to target 1 keeps 1, hence A D B C.
    const long dest = *source < target ? target - 1 : target;
    // Removal and insertion share one write lock, so no reader that takes the lock sees the list
    // without the moved sender.
    array->writeLocked([&] {
        if (auto s = array->takeObjectAtIndex(*source)) array->insertObject(s, dest);
    });
    if (tableView) {
        tableView->reloadData();
        tableviews::selectRowIndex(*tableView, dest);
    }
    return true;
}

void DataProviderSenderController::newButtonUsed(Object*) {
    auto p = provider();
    if (!p) return;
    p->createDataSender();
    // Remembers the last row for popLatentTableSelectionIndex(); this method makes no selection
    // itself.
    latentTableSelectionIndex_ = p->dataSenderCount() - 1;
    if (tableView) tableView->reloadData();
}

void DataProviderSenderController::deleteButtonUsed(Object*) {
    auto p = provider();
    const long row = tableView ? tableView->selectedRow() : kNotFound;
    if (!p || row < 0 || row > INT32_MAX) return;
    p->deleteDataSenderAtIndex(static_cast<int32_t>(row));
    if (tableView) tableView->reloadData();
}

void DataProviderSenderController::setMenu(int32_t type, std::vector<std::string> titles, const char* none) {
    // The placeholder keeps the menu from being empty, so the column has a text to show even
    // without outputs. It is an ordinary item at index 0.
    if (titles.empty()) titles.push_back(none);
    auto menu = ui::Menu::initWithTitle("");
    for (const auto& t : titles) menu->addItemWithTitle(t);
    // If no attributes can be found, the flag stays set and dataCellForRow() formats the cell on a
    // later draw.
    if (cellNeedsFormatting_[type])
        if (auto attribs = tableTextAttribs(tableView.get())) {
            menus::applyTextAttribDictToAllMenuItems(*menu, *attribs);
            cellNeedsFormatting_[type] = false;
        }
    if (cells_[type]) cells_[type]->setMenu(menu);
}

// The titles double as lookup keys: objectValueForTableColumn() finds a row's item by comparing
// them with the sender's outputLabel(), so the two texts must stay the same. The same holds for
// the MIDI menu.
void DataProviderSenderController::reloadOSCMenu() {
    std::vector<std::string> titles;
    if (auto outputs = SenderOutputs::shared())
        for (const auto& p : outputs->oscOutputs())
            if (p) titles.push_back(p->portLabel());
    setMenu(kDataSenderTypeOSC, std::move(titles), "No OSC outputs- use the OSC prefs!");
}

void DataProviderSenderController::reloadMIDIMenu() {
    std::vector<std::string> titles;
    if (auto outputs = SenderOutputs::shared())
        for (const auto& d : outputs->midiDestinations())
            if (d) titles.push_back(d->fullName());
    setMenu(kDataSenderTypeMIDI, std::move(titles), "No MIDI Outputs available!");
}

void DataProviderSenderController::reloadDMXMenu() {
    // Called elsewhere, it queues itself on the main thread and returns at once, so the menu may
    // still be the old one when the caller goes on.
    if (!dispatch::isMainThread()) {
        WeakRef<DataProviderSenderController> weak = selfRef<DataProviderSenderController>();
        dispatch::main()->async([weak] {
            if (auto self = weak.lock()) self->reloadDMXMenu();
        });
        return;
    }
    std::vector<std::string> titles;
    if (auto outputs = SenderOutputs::shared())
        for (const auto& d : outputs->dmxDedicatedOutputs()) {
            if (!d) continue;
            char title[64];
            // Sub-net 0 with universe 3 reads "ARTNET - 0 - 3"; the size passed keeps the text
            // within the buffer.
            std::snprintf(title, sizeof title, "ARTNET - %d - %d", d->subNet(), d->universe());
            titles.push_back(title);
        }
    setMenu(kDataSenderTypeDMX, std::move(titles), "No DMX Outputs available!");
}

void DataProviderSenderController::refresh() {
    if (tableView) tableView->reloadData();
}

void DataProviderSenderController::tableRedrawNotification() {
    if (!tableView || !views::nearestFormatSupplier(tableView.get())) return;
    // All flags are raised before the attributes are asked for, so an early return still leaves
    // the cells marked for formatting at the next chance.
    for (int32_t t = 1; t <= 3; ++t) cellNeedsFormatting_[t] = true;
    auto attribs = tableTextAttribs(tableView.get());
    if (!attribs) return;
    for (int32_t t = 1; t <= 3; ++t)
        if (cells_[t]) {
            cells_[t]->setTextColor(attribs->color);
            cells_[t]->setFont(attribs->font);
            cellNeedsFormatting_[t] = false;
        }
}

void DataProviderSenderController::popLatentTableSelectionIndex() {
    // With nothing remembered yet, the index is -1 and the first row is selected.
    if (tableView)
        tableviews::selectRowIndex(*tableView, latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_);
}

void DataProviderSenderController::pushTableSelectionToInspector() {
    auto p = provider();
    if (!p) return;
    // Open low-level inspectors are closed first, so that the one for the newly selected sender
    // isn't closed along with them.
    appservices::uninspectLowLevelUIItems();
    const long row = tableView ? tableView->selectedRow() : kNotFound;
    // A negative row goes out as INT64_MAX, an index beyond the end of any list, so the provider
    // is told even when nothing is selected.
    p->inspectSenderAtIndex(row < 0 ? INT64_MAX : row);
}

void DataProviderSenderController::setUIItemDescription(const std::string& description) {
    // Both buttons get the same text: "Cue" becomes "Cue, 'Send' Tab".
    for (const auto& b : {addButton, deleteButton}) inspectoritems::describe(b, description + ", 'Send' Tab");
}
