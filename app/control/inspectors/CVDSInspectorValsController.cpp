/*
 * Connects the controls for a cue data source's value range and value list with the source itself.
 * It keeps no copy of the data: dataSource() looks up the inspected object again for each
 * operation, and the methods do nothing or return an empty result when there is none. Edits and
 * drops copy the list, change the copy, hand it back with setPossibleVals() and then call
 * listChanged() to reload the table, which reads its rows back through the data source methods
 * here. refresh() brings the mode and range controls in line with the source.
 */
#include "app/control/inspectors/CVDSInspectorValsController.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/inspectors/InspectorControls.h"
#include "app/foundation/controls/KXNSTabView.h"

namespace {
// A typed number that a single-precision value can hold; nullopt for anything else.
std::optional<float> readFloat(const std::string& text) {
    auto v = inspectorcontrols::parseNumber(text);
    // Checked while still a double, because converting a value outside float's range is undefined:
    // 1e38 passes, 1e39 is refused.
    if (!v || std::fabs(*v) > FLT_MAX) return std::nullopt;
    return static_cast<float>(*v);
}
}  // namespace

Ref<CVDSInspectorValsController> CVDSInspectorValsController::make() {
    return makeObject<CVDSInspectorValsController>();
}

void CVDSInspectorValsController::awakeFromNib() {
    for (const Ref<ui::View>& b : {deleteButton, addButton, modeButton}) inspectoritems::preventClickInspect(b);
    // This runs after the table outlet is assigned; without a table, row dragging is silently left
    // out.
    if (tableView)
        tableView->setRowDrags(
            tableviews::rowDragsTo(selfRef<CVDSInspectorValsController>(), {dragpayloads::kPossibleValDragType}));
}

Ref<CueValueDataSource> CVDSInspectorValsController::dataSource() const {
    auto i = inspector.lock();
    // The result is null when the inspector is gone or its first object is of another type, so
    // callers test it before use.
    return i ? std::dynamic_pointer_cast<CueValueDataSource>(i->firstInspectedObject()) : nullptr;
}

void CVDSInspectorValsController::refresh() {
    auto d = dataSource();
    if (!d) return;
    const int64_t type = d->type();
    // Strings can be picked from a list but have no minimum or maximum, so list mode covers one
    // type more than range mode.
    const bool list = type == kCueTypeFloat || type == kCueTypeIndex || type == kCueTypeString;
    const bool range = type == kCueTypeFloat || type == kCueTypeIndex;
    const bool useList = list && d->usePossibleVals();
    if (InspectorItemPopUp* mode = inspectoritems::popUp(modeButton)) {
        mode->setItemEnabled(list);
        // Entry 1 is list mode and entry 0 range mode, and the tab pages use the same indexes. For
        // a type without a list the disabled pop-up keeps its entry while the range page shows.
        if (list) mode->showIndex(useList ? 1 : 0);
    }
    if (modeTabView) modeTabView->selectTabViewItemAtIndex(useList ? 1 : 0);
    for (const auto& c : {hasMinButton, hasMaxButton})
        if (c) c->setEnabled(range);
    for (const auto& c : {minTextField, maxTextField})
        if (c) c->setEnabled(range);
    if (hasMinButton) hasMinButton->setState(range && d->hasMin() ? ui::ControlState::On : ui::ControlState::Off);
    if (hasMaxButton) hasMaxButton->setState(range && d->hasMax() ? ui::ControlState::On : ui::ControlState::Off);
    auto show = [&](const Ref<ui::TextField>& field, double v) {
        if (!field) return;
        // The largest float prints as 39 digits, a point and 6 decimals; with a sign and the
        // terminator that takes 48 of the 64 bytes.
        char text[64];
        if (type == kCueTypeFloat)
            std::snprintf(text, sizeof text, "%f", v);
        else if (type == kCueTypeIndex)
            std::snprintf(text, sizeof text, "%d", static_cast<int>(std::floor(v)));
        else
            std::snprintf(text, sizeof text, "-");
        field->setStringValue(text);
    };
    show(minTextField, d->minVal());
    show(maxTextField, d->maxVal());
    if (tableView) tableView->reloadData();
}

long CVDSInspectorValsController::numberOfRowsInTableView(ui::TableView*) {
    auto d = dataSource();
    return d ? static_cast<long>(d->possibleVals().size()) : 0;
}

Value CVDSInspectorValsController::objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) {
    auto d = dataSource();
    // The row is checked against int32_t because of the cast below. A row past the end of the list
    // is left to the data source, and a missing title gives an empty value.
    if (!d || row < 0 || row > INT32_MAX) return {};
    auto title = d->displayTitleForPossibleValAtIndex(static_cast<int32_t>(row));
    return title ? Value(*title) : Value();
}

void CVDSInspectorValsController::listChanged(CueValueDataSource& d, long selectRow) {
    if (tableView) {
        // The reload comes before the selection, so the row is selected in the new order. A
        // negative selectRow requests no selection.
        tableView->reloadData();
        if (selectRow >= 0) tableviews::selectRowIndex(*tableView, selectRow);
    }
    d.updatePossibleValsPUBCell();
}

void CVDSInspectorValsController::setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) {
    auto d = dataSource();
    if (!d || value.isNull()) return;
    auto vals = d->possibleVals();
    if (row < 0 || row >= static_cast<long>(vals.size())) return;
    const std::string text = value.toString();
    std::optional<OSCValue> replacement;
    switch (d->type()) {
        case kCueTypeString: replacement = OSCValue::createWithString(text); break;
        case kCueTypeIndex:
            // The bound is tested before the cast, which then cuts off a fraction: 2.9 becomes 2
            // and -2.9 becomes -2.
            if (auto v = inspectorcontrols::parseNumber(text); v && std::fabs(*v) <= INT32_MAX)
                replacement = OSCValue::createWithInt(static_cast<int32_t>(*v));
            break;
        case kCueTypeFloat:
            if (auto v = readFloat(text)) replacement = OSCValue::createWithFloat(*v);
            break;
        default: break;
    }
    // Text that doesn't fit the type leaves the list alone, and the reload puts the stored value
    // back in the cell.
    if (!replacement) {
        if (tableView) tableView->reloadData();
        return;
    }
    vals[static_cast<size_t>(row)] = *replacement;
    d->setPossibleVals(vals);
    listChanged(*d, -1);
}

bool CVDSInspectorValsController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    if (rows.empty()) return false;
    // A drag carries one row: with several selected, the first in the list travels. The pasteboard
    // isn't touched until encoding has worked.
    auto data = dragpayloads::encodeRow(rows.front(), tableView.get(), dataSource().get());
    if (!data) return false;
    pb.declareTypes({dragpayloads::kPossibleValDragType});
    pb.setData(*data, dragpayloads::kPossibleValDragType);
    return true;
}

bool CVDSInspectorValsController::acceptDrop(const ui::Pasteboard& pb, long target) {
    auto d = dataSource();
    auto data = pb.dataForType(dragpayloads::kPossibleValDragType);
    if (!d || !data) return false;
    auto vals = d->possibleVals();
    const long count = static_cast<long>(vals.size());
    // The indexing below relies on decodeRow() returning a row under count.
    auto source = dragpayloads::decodeRow(*data, tableView.get(), d.get(), count);
    if (!source || *source == target || target < 0 || target > count) return false;
    // The target is a gap counted before the row is taken out, so moving down shifts it by one. In
    // A B C D, dragging row 0 to gap 3 gives dest 2 and B C A D; dragging row 3 to gap 1 keeps
    // dest 1 and gives A D B C.
    const long dest = *source < target ? target - 1 : target;
    OSCValue moved = vals[static_cast<size_t>(*source)];
    vals.erase(vals.begin() + *source);
    vals.insert(vals.begin() + dest, moved);
    d->setPossibleVals(vals);
    listChanged(*d, dest);
    return true;
}

void CVDSInspectorValsController::textFieldUsed(Object* sender) {
    auto d = dataSource();
    if (!d || !sender) return;
    const bool isMin = minTextField && sender == minTextField.get();
    const bool isMax = maxTextField && sender == maxTextField.get();
    if (!isMin && !isMax) return;
    auto v = readFloat((isMin ? minTextField : maxTextField)->stringValue());
    if (v) {
        if (isMin)
            d->setMinVal(*v);
        else
            d->setMaxVal(*v);
    }
    // Runs for refused text too, so the field returns to the stored number. Accepted text is
    // reformatted: a float minimum of 1.5 shows as 1.500000.
    refresh();
}

void CVDSInspectorValsController::rangeButtonUsed(Object* sender) {
    auto d = dataSource();
    if (!d || !sender) return;
    if (hasMinButton && sender == hasMinButton.get()) d->setHasMin(hasMinButton->state() != ui::ControlState::Off);
    if (hasMaxButton && sender == hasMaxButton.get()) d->setHasMax(hasMaxButton->state() != ui::ControlState::Off);
}

void CVDSInspectorValsController::modeButtonUsed(Object*) {
    auto d = dataSource();
    const InspectorItemPopUp* mode = inspectoritems::popUp(modeButton);
    if (!d || !mode) return;
    // A pop-up without a selection counts as range mode, since both uses below test for entry 1.
    const long i = mode->selectedIndex();
    if (modeTabView) modeTabView->selectTabViewItemAtIndex(i == 1 ? 1 : 0);
    d->setUsePossibleVals(i == 1);
}

void CVDSInspectorValsController::newButtonUsed(Object*) {
    auto d = dataSource();
    if (!d) return;
    d->addPossibleVal();
    if (tableView) tableView->reloadData();
}

// The table's delete key comes here too, with a null sender, so the sender is not read.
void CVDSInspectorValsController::deleteButtonUsed(Object*) {
    auto d = dataSource();
    if (!d || !tableView) return;
    std::set<long> rows(tableView->selectedRowIndexes().begin(), tableView->selectedRowIndexes().end());
    // The rows go over in one call, since removing them singly would shift the later indexes:
    // taking out row 1 turns row 3 into row 2.
    d->deletePossibleValsAtIndexes(rows);
    tableView->reloadData();
}
