/*
 * Links one shared inspector to the cues plugin it currently shows: refresh copies the plugin's
 * settings into the controls, and the control actions write edits back through the plugin's
 * setters. Controls are filled only when a refresh has been requested, so several actions end by
 * requesting one, which puts the stored values back on screen. The data-source table reads its
 * rows straight from the plugin's list and handles cell edits, adding, deleting, dragging and
 * dropping. The selected tab decides whether the table's data source or a navigation receiver is
 * inspected. A deleted plugin counts as none, so actions then do nothing.
 */
#include "app/plugins/cues/CuesPluginOptions.h"

#include "app/uiviews/nib/KXPopUpButton.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"

namespace {
// Upper bound on the dictionary entries handled from one dropped list, counting those that only
// move an existing data source.
constexpr size_t kMaxDroppedDataSources = 1024;

// An unconnected button reads as off, so callers need no null check of their own.
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }

void show(const Ref<ui::Button>& b, bool flag) {
    if (b) b->setState(flag ? ui::ControlState::On : ui::ControlState::Off);
}

// The number typed in a field; nullopt when it holds none.
std::optional<double> numberIn(Object* sender) {
    // Reads a leading number, so "25 fps" gives 25 while "fps" gives nothing. Infinities and NaN
    // are refused too, which lets callers clamp and convert the result without checking for them.
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!field) return std::nullopt;
    const std::string text = field->stringValue();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fixed two-digit form for the tempo and frame-rate fields: 120 becomes "120.00". Text longer than
// the buffer is cut off by snprintf, not written past its end.
std::string twoDecimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.02f", v);
    return text;
}

// An item index from a table edit: a number, a numeric text or one of the titles.
template <size_t N>
std::optional<long> itemOf(const Value& value, const char* const (&titles)[N]) {
    long item = -1;
    if (value.isNumber()) {
        item = long(value.toInt(-1));
    } else if (value.isString()) {
        const std::string text = value.asString();
        for (size_t i = 0; i < N; ++i)
            if (text == titles[i]) item = long(i);
        // Titles win over numbers; digits are parsed only when no title matched. The whole text
        // must be a number here, so "2" is item 2 but "2x" stays -1 and is refused below.
        if (item < 0) {
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            if (end != text.c_str() && *end == '\0') item = v;
        }
    }
    // Callers index the title and type arrays with the result unchecked, so it has to lie in 0 to
    // N-1.
    if (item < 0 || item >= long(N)) return std::nullopt;
    return item;
}

// Written as a list of exceptions: a type not named here counts as interpolating, including any
// added later. Both the display and the editing of the curve column depend on it.
bool interpolates(int64_t type) { return type != kCueTypeBool && type != kCueTypeString && type != kCueTypeEvent; }
}  // namespace

// The reverse of indexing kTypeForItem: turns a stored type into its menu position. A type with no
// menu item gives -1, which the table shows as an empty cell.
long cuesinspector::itemForType(int64_t type) {
    for (size_t i = 0; i < std::size(kTypeForItem); ++i)
        if (kTypeForItem[i] == type) return long(i);
    return -1;
}

// ---- the options object

Ref<CuesPluginOptions> CuesPluginOptions::make(const Ref<CuesPlugin>& plugin) {
    auto o = makeObject<CuesPluginOptions>();
    o->plugin_ = plugin;
    return o;
}

// Every options object hands out the same inspector, so inspector state such as the selected tab
// is shared between plugins.
Ref<InspectorObject> CuesPluginOptions::inspectorInstance() const { return CuesPluginOptionsInspector::shared(); }

// ---- navigation

Ref<CuesPluginOptionsInspectorNavController> CuesPluginOptionsInspectorNavController::make() {
    return makeObject<CuesPluginOptionsInspectorNavController>();
}

// Resolved on each call instead of being kept, so the result follows the inspected object and is
// null once the inspector is gone or the plugin is deleted.
Ref<LocalPresetNavigationProtocol> CuesPluginOptionsInspectorNavController::navigationTarget() const {
    auto i = std::dynamic_pointer_cast<CuesPluginOptionsInspector>(inspector.lock());
    return i ? std::static_pointer_cast<LocalPresetNavigationProtocol>(i->inspectedPlugin()) : nullptr;
}

// ---- data sources

Ref<CuesPluginOptionsInspectorDSController> CuesPluginOptionsInspectorDSController::make() {
    return makeObject<CuesPluginOptionsInspectorDSController>();
}

Ref<CuesPlugin> CuesPluginOptionsInspectorDSController::plugin() const {
    auto i = inspector.lock();
    return i ? i->inspectedPlugin() : nullptr;
}

// Accepts any row, including the negative one of an empty selection and rows left over from a
// longer list. Callers test the result for null instead of checking bounds.
Ref<CueValueDataSource> CuesPluginOptionsInspectorDSController::dataSourceAtRow(long row) const {
    auto p = plugin();
    if (!p || row < 0) return nullptr;
    auto all = p->dataSources();
    return row < long(all.size()) ? all[size_t(row)] : nullptr;
}

long CuesPluginOptionsInspectorDSController::numberOfRowsInTableView(ui::TableView*) {
    auto p = plugin();
    return p ? long(p->dataSources().size()) : 0;
}

Value CuesPluginOptionsInspectorDSController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column,
                                                                        long row) {
    auto ds = dataSourceAtRow(row);
    if (!ds || !column) return {};
    // Columns are told apart by comparing pointers with the connected outlets, so an outlet left
    // unconnected makes its column read as empty.
    if (column == nameColumn.get()) return ds->cueNodeName().value_or("");
    if (column == typeColumn.get()) {
        // The cell value is the position in the type menu, not the type code itself;
        // setObjectValue maps it back through kTypeForItem.
        const long item = cuesinspector::itemForType(ds->type());
        return item < 0 ? Value() : Value(int64_t(item));
    }
    // The -1 marks a type without a curve, and willDisplayCell turns it into blank text.
    if (column == interpolationColumn.get()) return interpolates(ds->type()) ? ds->fadeCurve() : int64_t(-1);
    return {};
}

void CuesPluginOptionsInspectorDSController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                            const Value& value) {
    auto p = plugin();
    auto ds = dataSourceAtRow(row);
    if (!p || !ds || !column || value.isNull()) return;
    if (column == nameColumn.get()) {
        p->renameDataSource(ds, value.toString());
    } else if (column == typeColumn.get()) {
        if (auto item = itemOf(value, cuesinspector::kTypeTitles)) {
            const int64_t type = cuesinspector::kTypeForItem[*item];
            // The colour mode is cleared before the type changes and set again only for the colour
            // type, so a source switched from colour to another type does not carry its old mode
            // along. A new colour source takes the plugin's current mode.
            ds->setColorMode(0);
            ds->setType(type);
            if (type == kCueTypeColor) ds->setColorMode(p->colorMode());
            ds->updatePossibleValsPUBCell();
        }
    } else if (column == interpolationColumn.get()) {
        // The same test as in the display: a curve chosen for a type that shows none is dropped.
        if (auto item = itemOf(value, cuesinspector::kCurveTitles); item && interpolates(ds->type()))
            ds->setFadeCurve(*item);
    }
    // Reloads after refused edits as well, so the cell returns to the stored value instead of
    // keeping what was typed.
    if (tableView) tableView->reloadData();
}

void CuesPluginOptionsInspectorDSController::willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row,
                                                             ui::CellAppearance& cell) {
    // Goes through the same lookup as the table's values, then swaps the index for its title. An
    // index outside the titles gives blank text, and the name column's cell is left as it is.
    const Value v = objectValueForTableColumn(table, column, row);
    const long i = v.isNumber() ? long(v.toInt(-1)) : -1;
    if (column == typeColumn.get())
        cell.text = i >= 0 && i < long(std::size(cuesinspector::kTypeTitles)) ? cuesinspector::kTypeTitles[i] : "";
    else if (column == interpolationColumn.get())
        cell.text = i >= 0 && i < long(std::size(cuesinspector::kCurveTitles)) ? cuesinspector::kCurveTitles[i] : "";
}

void CuesPluginOptionsInspectorDSController::tableViewSelectionDidChange(ui::TableView* table) {
    if (!tableView || table != tableView.get()) return;
    const long row = tableView->selectedRow();
    // Remembers the latest selection so that popLatentTableSelectionIndex can select that row
    // again; any negative row is stored as -1.
    latent_ = row < 0 ? -1 : row;
    pushTableSelectionToInspector();
}

void CuesPluginOptionsInspectorDSController::pushTableSelectionToInspector() {
    auto p = plugin();
    if (!p) return;
    const long row = tableView ? tableView->selectedRow() : -1;
    // With no selection the plugin is still told, with kNotFound, so that the previously selected
    // source does not stay inspected.
    p->inspectCueValueDataSourceAtIndex(row < 0 ? kNotFound : row);
}

void CuesPluginOptionsInspectorDSController::popLatentTableSelectionIndex() {
    // Without a remembered selection the first row is asked for.
    if (tableView) tableviews::selectRowIndex(*tableView, latent_ < 0 ? 0 : latent_);
}

void CuesPluginOptionsInspectorDSController::barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {
    auto p = plugin();
    // Reacts to the mouse-down action alone; without this test, other actions reported for the
    // same click could add further data sources.
    if (!p || bar != bottomBar.get() || !sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    p->createDataSourceOfType(kCueTypeFloat, std::string("Value"));
    if (tableView) tableView->reloadData();
}

void CuesPluginOptionsInspectorDSController::barMinusSpriteAction(BottomBarPlusMinus* bar,
                                                                  const Ref<KXSprite>& sprite) {
    if (bar != bottomBar.get() || !sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    deleteSelectedDataSources();
}

void CuesPluginOptionsInspectorDSController::deleteSelectedDataSources() {
    auto p = plugin();
    if (!p || !tableView) return;
    std::vector<long> rows(tableView->selectedRowIndexes().begin(), tableView->selectedRowIndexes().end());
    // When no row is selected, the row that was clicked stands in for the selection.
    if (rows.empty() && tableView->clickedRow() != kNotFound) rows.push_back(tableView->clickedRow());
    // Rows are resolved to objects before anything is deleted, because each deletion shifts the
    // rows behind it: after deleting row 1, the source that was at row 2 sits at row 1.
    std::vector<Ref<CueValueDataSource>> chosen;
    for (long row : rows)
        if (auto ds = dataSourceAtRow(row)) chosen.push_back(ds);
    if (chosen.empty()) return;
    const std::string message =
        chosen.size() == 1
            ? "Delete data-source \u201c" + chosen.front()->cueNodeName().value_or("") +
                  "\u201d and its associated cues?"
            : std::string("Are you sure you want to delete cues associated with the selected datasources?");
    // "Yes" removes the sources together with their cues, "Keep Cues" removes only the sources,
    // and any other answer leaves both alone. The flag passed to deleteDataSource carries this
    // difference.
    const int answer = KXRunAlertPanel("Warning!", message, "Yes", "Keep Cues", "Cancel");
    if (answer == kAlertDefaultReturn || answer == kAlertAlternateReturn) {
        // The selection is cleared first so that it does not point at rows that are about to
        // vanish or be renumbered.
        tableView->deselectAll();
        for (auto& ds : chosen) p->deleteDataSource(ds, answer == kAlertDefaultReturn);
    }
    tableView->reloadData();
}

bool CuesPluginOptionsInspectorDSController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    Value snaps = Value::array();
    for (long row : rows)
        if (auto ds = dataSourceAtRow(row)) snaps.push_back(ds->createSnapshot());
    // Rows without a data source were skipped above. If none remain, the pasteboard is left
    // untouched and false reports that there is nothing to drag.
    if (snaps.empty()) return false;
    pb.declareTypes({cuesinspector::kDataSourceDragType});
    return pb.setPropertyList(snaps, cuesinspector::kDataSourceDragType);
}

// Tests the pasteboard for three kinds of payload in turn: data-source snapshots, one dragged
// value, and a dragged node. The kinds are not exclusive, and all share the same drop target and
// changed flag. Returns true if at least one source was moved, created or handed a value.
bool CuesPluginOptionsInspectorDSController::acceptDrop(const ui::Pasteboard& pb, long row, bool onRow, bool copy) {
    auto p = plugin();
    if (!p) return false;
    bool changed = false;
    long target = row;
    // Moves a data source to the drop row (the last row once the drop row lies past the end).
    auto moveTo = [&](const Ref<CueValueDataSource>& ds) {
        // The list is fetched anew for every move because creating and moving change it. With 4
        // sources, a drop at row 4 becomes row 3. The clamped target is kept for later entries; a
        // negative target or a source not in the list means no move.
        auto all = p->dataSources();
        const long n = long(all.size());
        if (target >= n) target = n - 1;
        const auto at = std::find(all.begin(), all.end(), ds);
        if (at == all.end() || target < 0) return;
        p->moveCueDataSourceFromIndex(long(at - all.begin()), target);
        changed = true;
    };

    if (pb.hasType(cuesinspector::kDataSourceDragType)) {
        // Property-list types only; every entry must be a data-source dictionary.
        const std::optional<Value> snaps = pb.propertyListForType(cuesinspector::kDataSourceDragType);
        if (!snaps || !snaps->isArray()) {
            KXLog("err: a dropped data-source payload is no list, %s", __func__);
        } else {
            // Turns true at the first entry that has to be created, and from then on known names
            // are copied too. With A and B known, X unknown and no copy requested, dropping A, X,
            // B moves A, creates X and creates a second source from B's snapshot.
            bool copyRest = copy;
            size_t taken = 0, foreign = 0;
            const char* firstForeign = nullptr;
            for (const Value& snap : snaps->asArray()) {
                if (!snap.isDictionary()) {
                    // The count is raised for every foreign entry, but the type name is taken only
                    // while it was still zero, so the log line names the first one.
                    if (!foreign++) firstForeign = Value::typeName(snap.type());
                    continue;
                }
                // Counts dictionaries only. The 1024th is still handled, and the 1025th ends the
                // loop; sources already moved or created by then stay.
                if (++taken > kMaxDroppedDataSources) {
                    KXLog("err: more than %zu dropped data sources, the rest refused, %s", kMaxDroppedDataSources,
                          __func__);
                    break;
                }
                Ref<CueValueDataSource> existing;
                if (snap["nodeName"].isString()) existing = p->findDataSourceWithName(snap["nodeName"].asString());
                if (existing && !copyRest) {
                    moveTo(existing);
                    continue;
                }
                copyRest = true;
                Value entry = snap;
                // Removed from a private copy so that loading the snapshot does not give the new
                // source the name of the one it came from.
                entry.remove("nodeName");
                // Created without a type first; the snapshot is loaded afterwards, before the
                // source is moved to the drop row.
                if (auto made = p->createDataSourceOfType(kCueTypeNone)) {
                    made->loadSnapshot(entry);
                    changed = true;
                    moveTo(made);
                }
            }
            // One line for the whole payload, however many entries it holds.
            if (foreign)
                KXLog("err: %zu dropped data sources are no dictionary (the first a %s), %s", foreign, firstForeign,
                      __func__);
        }
    }
    if (auto data = pb.dataForType(kOSCSendDragValueType)) {
        std::optional<Value> dict = oscsenddrag::dragDictFromData(*data);
        if (dict && oscsenddrag::readValueDrag(*dict)) {
            // A drop on a row passes the value to the source there. If that row holds no source,
            // the drop falls through to creating a new one.
            if (auto ds = onRow ? dataSourceAtRow(row) : nullptr) {
                ds->oscSendDropHappened(*dict);
                changed = true;
            } else if (auto made = p->createDataSourceFromDragValueDict(*dict)) {
                // Between rows: a new data source at the drop row.
                changed = true;
                moveTo(made);
            }
        }
    }
    if (auto data = pb.dataForType(kOSCSendDragNodeType)) {
        std::optional<Value> dict = oscsenddrag::dragDictFromData(*data);
        if (dict)
            for (const auto& made : p->createDataSourcesFromDragNodeDict(*dict)) {
                changed = true;
                moveTo(made);
                // Steps on so that the created sources keep their order: a drop at row 2 aims at
                // rows 2, 3 and 4 for three of them.
                ++target;
            }
    }
    if (changed && tableView) tableView->reloadData();
    return changed;
}

// ---- the inspector

CuesPluginOptionsInspector::CuesPluginOptionsInspector() {
    setName("Cues Inspector");
    setWorkspaceInspector(true);
}

const Ref<CuesPluginOptionsInspector>& CuesPluginOptionsInspector::shared() {
    // A function-local static is initialised once, so the inspector is registered with the chain
    // manager a single time, on first use, and the reference then held keeps it alive.
    static const Ref<CuesPluginOptionsInspector> inspector = [] {
        auto i = makeElement<CuesPluginOptionsInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

Ref<CuesPlugin> CuesPluginOptionsInspector::inspectedPlugin() const {
    auto o = inspectedObject();
    auto p = o ? o->plugin() : nullptr;
    // Treating a deleted plugin as null here lets the actions cover both cases with one check.
    return p && !p->deleted() ? p : nullptr;
}

void CuesPluginOptionsInspector::didUninspect() { CueValueDataSource::uninspectAll(); }

bool CuesPluginOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto p = inspectedPlugin();
    // The order matters: without a plugin the flag is not touched, so the request waits until one
    // is inspected. The exchange reads and clears it in one step before the controls are filled,
    // so a request made during the fill leads to another pass.
    if (!p || !tablesNeedRefresh_.exchange(false)) return changed;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle("(" + p->pluginName() + ")");
    if (dsController && dsController->tableView) dsController->tableView->reloadData();
    // The mode is a pair of bits, 1 for RGBA and 2 for HSVA, so mode 3 shows both buttons on.
    // colorModeButtonUsed packs them the same way.
    show(publishRGBAButton, p->colorMode() & 1);
    show(publishHSVAButton, p->colorMode() & 2);
    if (clipDisplayPUB) clipDisplayPUB->selectItemAtIndex(int32_t(p->clipDisplayMode()), false);
    if (displayModeButton) displayModeButton->selectItemAtIndex(int32_t(p->timeDisplayMode()), false);
    show(preloadMediaButton, p->preloadMedia());
    if (defaultBPMField) defaultBPMField->setStringValue(twoDecimals(p->clockBPM()));
    if (clockBeatsPerMeasureField) clockBeatsPerMeasureField->setStringValue(std::to_string(p->clockBeatsPerMeasure()));
    if (clockDivisionsField) clockDivisionsField->setStringValue(std::to_string(p->clockDivisions()));
    updateTimeTextFields();
    updateTimeSignatureTextFields();
    // Mode 2 alone shows as looping; the button's action writes 2 for on and 1 for off.
    show(loopPlaybackButton, p->loopMode() == 2);
    show(autoMarksButton, p->autoSliderMarks());
    show(autoFollowButton, p->autoFollowTime());
    show(autoPauseButton, p->autoPauseAtCues());
    show(slaveToSyncButton, p->slaveToSync());
    if (timeSignatureModeButton) timeSignatureModeButton->selectItemAtIndex(int32_t(p->timeSignatureMode()), false);
    showPickerOfList(*p);
    if (displayFPSField) displayFPSField->setStringValue(twoDecimals(p->displayFPS()));
    // Runs the tab logic again so that the inspected item matches the reloaded table and the
    // visible tab.
    tabViewElementChanged();
    return changed;
}

// The list's sync pop-up model shown again here: both pop-ups choose the same source.
void CuesPluginOptionsInspector::showPickerOfList(CuesPlugin& p) {
    const Ref<PopUpButtonUIObject>& picker = p.syncPicker();
    // The view is added only while it does not yet belong to this picker, as this runs on every
    // fill and would otherwise link the same view repeatedly.
    if (timeSyncPickerPUB && picker && timeSyncPickerPUB->myObject() != picker)
        picker->addView(timeSyncPickerPUB->viewLink());
}

void CuesPluginOptionsInspector::tabViewElementChanged() {
    auto p = inspectedPlugin();
    if (!p || !tabView) return;
    // Each branch clears the kind of item its tab does not show before pushing its own selection,
    // so a data source and a navigation receiver are not left inspected together. Other tabs clear
    // both.
    switch (tabView->selectedTabViewIndex()) {
        case kDataSources:
            p->inspectNavReceiverAtIndex(-1);
            if (dsController) {
                dsController->pushTableSelectionToInspector();
                if (dsController->tableView) dsController->tableView->reloadData();
            }
            break;
        case kNavigation:
            p->inspectCueValueDataSourceAtIndex(kNotFound);
            if (navController) {
                navController->pushTableSelectionToInspector();
                navController->refresh();
            }
            break;
        default:
            p->inspectNavReceiverAtIndex(-1);
            p->inspectCueValueDataSourceAtIndex(kNotFound);
            break;
    }
}

void CuesPluginOptionsInspector::updateTimeSignatureTextFields() {
    auto p = inspectedPlugin();
    if (!p) return;
    const auto mode = p->timeSignatureMode();
    const bool smpte = mode == CueTimeSignatureMode::SMPTE;
    const bool tempo = mode == CueTimeSignatureMode::Beats || mode == CueTimeSignatureMode::Measures;
    // SMPTE shows the frame-rate field, Beats and Measures show the three tempo fields, and any
    // other mode hides all four along with the unit label.
    if (displayFPSField) displayFPSField->setHidden(!smpte);
    for (const auto& f : {defaultBPMField, clockBeatsPerMeasureField, clockDivisionsField}) {
        if (!f) continue;
        f->setHidden(!tempo);
        // Following a clock, the tempo fields show the clock's and take no edits.
        const bool editable = p->timeCodeClockReceiverMode() != 1;
        f->setSelectable(editable);
        f->setEnabled(editable);
        f->setEditable(editable);
    }
    if (signatureUnitsField) {
        signatureUnitsField->setHidden(!smpte && !tempo);
        signatureUnitsField->setStringValue(smpte ? "FPS" : "BPM");
    }
}

void CuesPluginOptionsInspector::updateTimeTextFields() {
    auto p = inspectedPlugin();
    if (!p) return;
    // Both texts come from the plugin, so calling this after an edit replaces what was typed with
    // the plugin's own form of the stored value.
    if (syncOffsetField) syncOffsetField->setStringValue(p->syncOffsetDisplayString());
    if (startTimeField) startTimeField->setStringValue(p->startTimeDisplayString());
}

// ---- control actions

void CuesPluginOptionsInspector::displayModeButtonUsed(long index) {
    if (auto p = inspectedPlugin(); p && index >= 0) p->setTimeDisplayMode(index);
    setTablesNeedRefresh();
}

void CuesPluginOptionsInspector::timeSignatureModeButtonUsed(long index) {
    auto p = inspectedPlugin();
    if (!p) return;
    // The menu position is cast straight to the enum, so the menu's order has to match the enum's
    // values. The range test keeps a negative index, or one past 4, from becoming a mode.
    if (index >= 0 && index <= 4) p->setTimeSignatureMode(CueTimeSignatureMode(index));
    updateTimeTextFields();
    updateTimeSignatureTextFields();
    setTablesNeedRefresh();
}

void CuesPluginOptionsInspector::slaveToSyncButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setSlaveToSync(on(slaveToSyncButton));
}

void CuesPluginOptionsInspector::startTimeFieldUsed(Object*) {
    auto p = inspectedPlugin();
    if (!p || !startTimeField) return;
    p->setStartTimeWithDisplayString(startTimeField->stringValue(), true);
    updateTimeTextFields();
}

void CuesPluginOptionsInspector::syncOffsetFieldUsed(Object*) {
    auto p = inspectedPlugin();
    if (!p || !syncOffsetField) return;
    p->setSyncOffsetWithDisplayString(syncOffsetField->stringValue());
    // Comes after the offset is stored, so the sync step works with the new value, and before the
    // fields are read again.
    p->syncButtonUsed();
    updateTimeTextFields();
}

void CuesPluginOptionsInspector::displayFPSFieldUsed(Object* sender) {
    auto p = inspectedPlugin();
    if (!p) return;
    // Text without a number leaves the rate unchanged; the refresh requested below then puts the
    // stored rate back in the field.
    if (auto v = numberIn(sender)) p->setDisplayFPS(*v);
    setTablesNeedRefresh();
}

void CuesPluginOptionsInspector::beatsFieldUsed(Object* sender) {
    auto p = inspectedPlugin();
    auto v = numberIn(sender);
    // One action serves three fields, and the sender decides which setting is written.
    if (p && v) {
        if (sender == defaultBPMField.get()) p->setClockBPM(*v);
        // Clamped before the conversion because casting a double beyond the range of int64_t is
        // undefined. The cast drops the fraction: 3.7 becomes 3, and 5e12 becomes 1000000000.
        if (sender == clockBeatsPerMeasureField.get()) p->setClockBeatsPerMeasure(int64_t(std::clamp(*v, -1e9, 1e9)));
        if (sender == clockDivisionsField.get()) p->setClockDivisions(int64_t(std::clamp(*v, -1e9, 1e9)));
    }
    setTablesNeedRefresh();
}

void CuesPluginOptionsInspector::autoMarksButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setAutoSliderMarks(on(autoMarksButton));
}

void CuesPluginOptionsInspector::autoFollowButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setAutoFollowTime(on(autoFollowButton));
}

void CuesPluginOptionsInspector::autoPauseButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setAutoPauseAtCues(on(autoPauseButton));
}

void CuesPluginOptionsInspector::loopPlaybackButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setLoopMode(on(loopPlaybackButton) ? 2 : 1);
}

void CuesPluginOptionsInspector::preloadMediaButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->setPreloadMedia(on(preloadMediaButton));
}

void CuesPluginOptionsInspector::clipDisplayPUBUsed(long index) {
    // A negative index, as from a pop-up with nothing chosen, leaves the mode as it was.
    if (auto p = inspectedPlugin(); p && index >= 0) p->setClipDisplayMode(index);
}

void CuesPluginOptionsInspector::colorModeButtonUsed(Object*) {
    // Reads both buttons whichever one was pressed, since the mode holds the pair: RGBA alone
    // gives 1, HSVA alone 2, both 3 and neither 0.
    if (auto p = inspectedPlugin()) p->setColorMode((on(publishRGBAButton) ? 1 : 0) + (on(publishHSVAButton) ? 2 : 0));
}

void CuesPluginOptionsInspector::exportToCSVButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->runCSVExportPanel();
}

void CuesPluginOptionsInspector::mergeWithCSVButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->runCSVImportPanel();
}
