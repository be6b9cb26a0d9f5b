/*
 * Table callbacks and button actions here look up the inspected controller or track afresh on each
 * call, read or write it directly, and mostly finish by asking for a table refresh. The reload
 * itself happens in refresh(), so an edit never rebuilds a table from inside that table's own
 * callback. The controller inspector also drives the track inspector: selecting a track row
 * inspects that track, while refreshing another tab or uninspecting the controller clears it. Both
 * inspectors' step tables share the receiver helpers at the top, keyed by column identifier.
 * Outlets may be unset, so they are tested before use.
 */
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"

#include <algorithm>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Menu.h"

namespace {
// The receiver tables of both inspectors: the step number, the source path and the switch.
Value receiverValue(const KXNodeReceiver* r, const std::string& column, long row) {
    // A row without a receiver shows empty cells. Rows count from 0 but steps are shown from 1, so
    // row 0 reads "1".
    if (!r) return Value();
    if (column == "step") return Value(std::to_string(row + 1));
    if (column == "path") return Value(r->srcString());
    if (column == "enabled") return Value(int64_t(r->enabled() ? 1 : 0));
    return Value();
}

// Writes one edited cell back to its receiver. Columns other than "path" and "enabled", such as
// the step number, are ignored.
void setReceiverValue(KXNodeReceiver* r, const std::string& column, const Value& value) {
    if (!r) return;
    if (column == "path") {
        r->setSrcString(value.toString());
        // Giving a receiver a source also switches it on, so a newly typed path takes effect
        // without a second click.
        r->setEnabled(true);
    } else if (column == "enabled") {
        // Exactly 1 enables; any other number disables.
        r->setEnabled(value.toInt() == 1);
    }
}

// The pop-up's item index is cast straight to ReceiverDetectKind, so the items must stay in the
// order of the enum's values. With no pop-up or no selected item the index is -1 and nothing
// starts; an index beyond Button is refused too.
void startDetect(KXNodeReceiver* r, const Ref<KXPopUpButton>& kind) {
    const long k = kind ? kind->indexOfSelectedItem() : -1;
    if (r && k >= 0 && k <= long(ReceiverDetectKind::Button)) r->startDetect(ReceiverDetectKind(k));
}

// Uninspects every track of the controller (the track inspector shows one at a time).
void uninspectTracks() { StepSequencerTrackInspector::instance()->uninspectAll(); }

// Detect and its kind pop-up take their texts of an inspector's description.
void describeDetect(const Ref<KXButton>& detect, const Ref<KXPopUpButton>& kind, const std::string& d,
                    const std::string& kindText) {
    if (detect) detect->setUIItemDescription(d);
    if (kind && kind->popUpButtonUIObject()) kind->popUpButtonUIObject()->setUIItemDescription(kindText);
}
}  // namespace

// ---- controller inspector

StepSequencerControllerInspector::StepSequencerControllerInspector() {
    setName("Step Sequencer Controls");
    setWorkspaceInspector(true);
}

Ref<StepSequencerControllerInspector> StepSequencerControllerInspector::make() {
    return makeElement<StepSequencerControllerInspector>();
}

// The base stores the text first and it is then read back, so the controls derive theirs from the
// stored description. A stored "Steps" gives the tab view "Steps, Tab View" and the kind pop-up
// "Steps -> Detect Kind".
void StepSequencerControllerInspector::setUIItemDescription(const std::string& description) {
    OneObjectInspector<StepSequencerController>::setUIItemDescription(description);
    const std::string d = uiItemDescription();
    if (tabView) tabView->setUIItemDescription(d + ", Tab View");
    describeDetect(detectButton, detectKindButton, d, d + " -> Detect Kind");
}

// The inspector is made and registered on the first call only; the static's initialiser runs once,
// so later calls return the same object without registering it again.
const Ref<StepSequencerControllerInspector>& StepSequencerControllerInspector::instance() {
    static const Ref<StepSequencerControllerInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

// The controller keeps this callback, so it captures a weak reference: the callback neither keeps
// the inspector alive nor touches it once it is gone. It only requests a refresh, leaving the
// reload to refresh().
void StepSequencerControllerInspector::didInspect(const Ref<StepSequencerController>& c) {
    WeakRef<StepSequencerControllerInspector> weak = selfRef<StepSequencerControllerInspector>();
    c->setInspectorRefresh([weak] {
        if (auto s = weak.lock()) s->setTablesNeedRefresh();
    });
}

// The track inspector may still show a track of the controller just let go, so it is cleared along
// with it.
void StepSequencerControllerInspector::didUninspect() { uninspectTracks(); }

bool StepSequencerControllerInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto c = inspectedController();
    auto p = c ? c->plugin() : nullptr;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()); view && p)
        view->setRightJustifiedStringTitle("(" + p->pluginName() + ")");
    // Reloads the selected tab alone and clears the request, so a refresh without a pending
    // request leaves the tables as they are.
    if (tablesNeedRefresh_) tabViewElementChanged();
    return changed;
}

// Brings the visible tab up to date from the controller. Without a tab view the index falls back
// to 0, the tracks tab. The other two tabs drop the inspected track, because its row is no longer
// in view.
void StepSequencerControllerInspector::tabViewElementChanged() {
    auto c = inspectedController();
    const int tab = tabView ? tabView->selectedTabViewIndex() : 0;
    // While this is set, tableViewSelectionDidChange returns at once, so selection changes
    // reported during a reload don't change what is inspected. It must be cleared again before
    // leaving.
    reloading_ = true;
    if (tab == 0 && trackTable) {
        trackTable->reloadData();
    } else if (tab == 1) {
        uninspectTracks();
        if (numberOfStepsField && c) numberOfStepsField->setStringValue(std::to_string(c->numberOfSteps()));
        if (stepTable) stepTable->reloadData();
    } else if (tab == 2) {
        uninspectTracks();
        // The mode is a set of bits, one per button, so both, one or neither can be on.
        const int64_t mode = c ? c->defaultColorMode() : 0;
        if (publishRGBAButton)
            publishRGBAButton->setState(mode & kSSColorRGBA ? ui::ControlState::On : ui::ControlState::Off);
        if (publishHSVAButton)
            publishHSVAButton->setState(mode & kSSColorHSVA ? ui::ControlState::On : ui::ControlState::Off);
        if (drawModeButton && c) drawModeButton->setState(c->drawMode() ? ui::ControlState::On : ui::ControlState::Off);
        if (drawValueLabelsButton && c)
            drawValueLabelsButton->setState(c->drawValueLabels() ? ui::ControlState::On : ui::ControlState::Off);
    }
    reloading_ = false;
    tablesNeedRefresh_ = false;
}

// Rows that the track commands act on: the selection if there is one, else the last clicked row.
// The clicked row counts only if it still exists and the click was made while this same controller
// was shown; otherwise row 2 clicked in one sequencer could delete row 2 of another.
std::vector<long> StepSequencerControllerInspector::selectedOrClickedTracks() const {
    if (!trackTable) return {};
    const auto& rows = trackTable->selectedRowIndexes();
    if (!rows.empty()) return std::vector<long>(rows.begin(), rows.end());
    const long clicked = trackTable->clickedRow();
    const Ref<StepSequencerController> shown = inspectedController();
    if (clicked >= 0 && clicked < trackTable->numberOfRows() && shown && clickedIn_.lock() == shown) return {clicked};
    return {};
}

void StepSequencerControllerInspector::addTrackMenuUsed(Object* sender) {
    auto c = inspectedController();
    auto* menu = dynamic_cast<ui::PopUpButton*>(sender);
    auto item = menu ? menu->selectedItem() : nullptr;
    if (!c || !item) return;
    static constexpr int64_t kByTag[] = {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor};
    const long tag = item->tag();
    // The tag indexes the table, so tag 3 adds a Color track. Tag 0 and tags outside the table add
    // a Number track.
    c->addTrackOfType(tag >= 1 && tag <= 3 ? kByTag[tag] : kSSTrackNumber);
    setTablesNeedRefresh();
}

void StepSequencerControllerInspector::duplicateSelectedTracks(Object*) {
    auto c = inspectedController();
    if (!c) return;
    // The rows are collected once, before the first copy is added, so tracks added by the loop
    // don't change which ones are duplicated. A row without a track is skipped.
    for (long row : selectedOrClickedTracks()) {
        auto t = c->trackAtIndex(row);
        if (!t) continue;
        Value snap = t->createSnapshot();
        // The copy takes its own name before it loads.
        snap.set("nodeName", c->nextUniqueTrackNameForBaseString(t->trackName()));
        if (auto copy = c->addTrack()) copy->loadSnapshot(snap);
    }
    c->updateTracksMenu();
    setTablesNeedRefresh();
}

void StepSequencerControllerInspector::deleteSelectedTracks(Object*) {
    auto c = inspectedController();
    if (!c) return;
    // The track inspector lets go first, so it isn't left showing a track that is about to be
    // removed.
    uninspectTracks();
    c->removeTracksAtIndexes(selectedOrClickedTracks());
    // Row numbers shift after a removal, so a kept selection would point at different tracks.
    if (trackTable) trackTable->deselectAll();
    setTablesNeedRefresh();
}

void StepSequencerControllerInspector::numberOfStepsFieldUsed(Object*) {
    auto c = inspectedController();
    if (!c || !numberOfStepsField) return;
    const std::string text = numberOfStepsField->stringValue();
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Text that doesn't start with a number leaves the count unchanged, while "12abc" is read as
    // 12. Clamping happens on the long, before the cast to int, so a huge entry becomes kMaxSteps
    // rather than wrapping, and -5 becomes -1.
    if (end != text.c_str()) c->setNumberOfSteps(int(std::clamp(n, -1L, long(StepSequencerController::kMaxSteps))));
    setTablesNeedRefresh();
}

void StepSequencerControllerInspector::detectButtonUsed(Object*) {
    auto c = inspectedController();
    const long row = stepTable ? stepTable->selectedRow() : -1;
    if (!c || row < 0) return;
    const auto receivers = c->stepReceivers();
    // The receivers are a list fetched at this moment, so the selected row is checked against its
    // size before it is used as an index.
    if (size_t(row) < receivers.size()) startDetect(receivers[size_t(row)].get(), detectKindButton);
}

// Serves both component buttons: the whole mode is rebuilt from their two states, so a missing
// button counts as off and clears its bit. With RGBA on and HSVA off the mode is kSSColorRGBA
// alone.
void StepSequencerControllerInspector::publishButtonUsed(Object*) {
    auto c = inspectedController();
    if (!c) return;
    auto on = [](const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; };
    c->setDefaultColorMode((on(publishRGBAButton) ? int64_t(kSSColorRGBA) : 0) |
                           (on(publishHSVAButton) ? int64_t(kSSColorHSVA) : 0));
}

void StepSequencerControllerInspector::drawModeButtonUsed(Object*) {
    if (auto c = inspectedController(); c && drawModeButton)
        c->setDrawMode(drawModeButton->state() == ui::ControlState::On);
}

void StepSequencerControllerInspector::drawValueModeButtonUsed(Object*) {
    if (auto c = inspectedController(); c && drawValueLabelsButton)
        c->setDrawValueLabels(drawValueLabelsButton->state() == ui::ControlState::On);
}

// Any table other than the step table is answered as the track table.
long StepSequencerControllerInspector::numberOfRowsInTableView(ui::TableView* table) {
    auto c = inspectedController();
    if (!c) return 0;
    return table == stepTable.get() ? c->numberOfSteps() : long(c->tracks().size());
}

Value StepSequencerControllerInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column,
                                                                  long row) {
    auto c = inspectedController();
    if (!c || !column) return Value();
    const std::string& id = column->identifier();
    if (table == stepTable.get()) {
        const auto receivers = c->stepReceivers();
        return row >= 0 && size_t(row) < receivers.size() ? receiverValue(receivers[size_t(row)].get(), id, row)
                                                          : Value();
    }
    auto t = c->trackAtIndex(row);
    if (!t) return Value();
    if (id == "nodeName") return Value(t->trackName());
    // The type is given as an index from 0 to 3, in the same order as kByIndex in setObjectValue;
    // change both together, or picking a type would set a different one from that shown. Other
    // types read as -1.
    if (id == "trackType") {
        switch (t->trackType()) {
            case kSSTrackNumber: return Value(int64_t(0));
            case kSSTrackIndex: return Value(int64_t(1));
            case kSSTrackBoolean: return Value(int64_t(2));
            case kSSTrackColor: return Value(int64_t(3));
            default: return Value(int64_t(-1));
        }
    }
    if (id == "rows") return Value(int64_t(t->numberOfRows()));
    if (id == "fadeTime") return Value(t->fadeTime());
    return Value();
}

void StepSequencerControllerInspector::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row,
                                                      const Value& value) {
    auto c = inspectedController();
    if (!c || !column) return;
    const std::string& id = column->identifier();
    if (table == stepTable.get()) {
        const auto receivers = c->stepReceivers();
        if (row >= 0 && size_t(row) < receivers.size()) setReceiverValue(receivers[size_t(row)].get(), id, value);
        setTablesNeedRefresh();
        return;
    }
    auto t = c->trackAtIndex(row);
    if (!t) return;
    if (id == "nodeName") {
        const std::string typed = value.toString();
        // An empty name or one containing "/" is refused, and the track keeps the name it has.
        if (typed.empty() || typed.find('/') != std::string::npos) return;
        // The typed text is only a base: the controller derives the unique name from it. The
        // tracks menu is updated afterwards so that it follows the rename.
        if (auto node = t->trackNode()) node->setNodeName(c->nextUniqueTrackNameForBaseString(typed));
        t->setUIItemDescription(t->uiItemDescription());
        c->updateTracksMenu();
    } else if (id == "trackType") {
        static constexpr int64_t kByIndex[] = {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor};
        const int64_t k = value.toInt();
        // An index outside 0 to 3 makes the track a Number track.
        c->setTrackToType(row, k >= 0 && k <= 3 ? kByIndex[k] : kSSTrackNumber);
    } else if (id == "rows") {
        // Clamped as a 64-bit value before narrowing to int, so 5000000000 gives kMaxRows instead
        // of a wrapped number.
        t->setNumberOfRows(int(std::clamp<int64_t>(value.toInt(), 0, StepSequencerTrack::kMaxRows)));
    } else if (id == "fadeTime") {
        t->setFadeTime(value.toDouble());
    }
    setTablesNeedRefresh();
}

// Carries a selection to the inspector for that kind of row: a step's jump receiver goes to the
// BoolNodeReceiver inspection, a track to the track inspector. No selection, or a row that no
// longer exists, clears the matching one.
void StepSequencerControllerInspector::tableViewSelectionDidChange(ui::TableView* table) {
    if (reloading_) return;
    auto c = inspectedController();
    if (!c) return;
    if (table == stepTable.get()) {
        const long row = stepTable->selectedRow();
        const auto receivers = c->stepReceivers();
        if (row >= 0 && size_t(row) < receivers.size())
            BoolNodeReceiver::inspectThisObject(receivers[size_t(row)]);
        else
            BoolNodeReceiver::uninspectAll();
        return;
    }
    const long row = trackTable ? trackTable->selectedRow() : -1;
    if (auto t = row >= 0 ? c->trackAtIndex(row) : nullptr)
        StepSequencerTrackInspector::instance()->inspectThisObject(t);
    else
        uninspectTracks();
}

// Cell drawing is left to the source column; without one the result is false.
bool StepSequencerControllerInspector::drawCell(ui::TableView* table, ui::TableColumn* column, long row,
                                                const gfx::Rect& cellRect, gfx::Context& ctx) {
    return stepSourceColumn && stepSourceColumn->drawCell(table, column, row, cellRect, ctx);
}

void StepSequencerControllerInspector::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    // Remembers, weakly, which controller the click belonged to; selectedOrClickedTracks compares
    // it with the one shown later. The test for a null table keeps a null argument from matching
    // an unset trackTable.
    if (table && table == trackTable.get()) clickedIn_ = inspectedController();
    if (stepSourceColumn) stepSourceColumn->tableViewMouseDown(table, e);
}

// ---- track inspector

StepSequencerTrackInspector::StepSequencerTrackInspector() {
    setName("Step Sequencer Track");
    setWorkspaceInspector(true);
}

Ref<StepSequencerTrackInspector> StepSequencerTrackInspector::make() {
    return makeElement<StepSequencerTrackInspector>();
}

void StepSequencerTrackInspector::setUIItemDescription(const std::string& description) {
    OneObjectInspector<StepSequencerTrack>::setUIItemDescription(description);
    describeDetect(detectButton, detectKindButton, uiItemDescription(), uiItemDescription());
}

const Ref<StepSequencerTrackInspector>& StepSequencerTrackInspector::instance() {
    static const Ref<StepSequencerTrackInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

// The title follows the track's name on each refresh, while the step table and the switch are
// reloaded only on request.
bool StepSequencerTrackInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto t = inspectedTrack();
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()); view && t)
        view->setRightJustifiedStringTitle("(" + t->trackName() + ")");
    if (tablesNeedRefresh_) {
        if (stepTable) stepTable->reloadData();
        if (t && publishNormalizedButton)
            publishNormalizedButton->setState(t->publishNormalizedValues() ? ui::ControlState::On
                                                                           : ui::ControlState::Off);
        tablesNeedRefresh_ = false;
    }
    return changed;
}

void StepSequencerTrackInspector::publishNormalizedButtonUsed(Object*) {
    if (auto t = inspectedTrack(); t && publishNormalizedButton)
        t->setPublishNormalizedValues(publishNormalizedButton->state() == ui::ControlState::On);
}

void StepSequencerTrackInspector::detectButtonUsed(Object*) {
    auto t = inspectedTrack();
    const long row = stepTable ? stepTable->selectedRow() : -1;
    // A step is looked up only when a track is shown and a row is selected; a null step ends the
    // action without starting detection.
    if (auto step = t && row >= 0 ? t->steps()->lockObjectAtIndex(row) : nullptr)
        startDetect(step->valueReceiver().get(), detectKindButton);
}

long StepSequencerTrackInspector::numberOfRowsInTableView(ui::TableView*) {
    auto t = inspectedTrack();
    return t ? long(t->steps()->count()) : 0;
}

// Each row is one step of the track, and its cells describe that step's value receiver. Without a
// track, column or step the cell is empty.
Value StepSequencerTrackInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto t = inspectedTrack();
    auto step = t && column ? t->steps()->lockObjectAtIndex(row) : nullptr;
    return step ? receiverValue(step->valueReceiver().get(), column->identifier(), row) : Value();
}

void StepSequencerTrackInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                 const Value& value) {
    auto t = inspectedTrack();
    if (auto step = t && column ? t->steps()->lockObjectAtIndex(row) : nullptr)
        setReceiverValue(step->valueReceiver().get(), column->identifier(), value);
    // Requested even if no step was found, so the table goes back to showing what the track holds.
    setTablesNeedRefresh();
}

// Steps here have float value receivers, so the selection goes to FloatNodeReceiver, unlike the
// controller's step table with its bool jump receivers. Losing the selection clears that
// inspection.
void StepSequencerTrackInspector::tableViewSelectionDidChange(ui::TableView*) {
    auto t = inspectedTrack();
    const long row = stepTable ? stepTable->selectedRow() : -1;
    if (auto step = t && row >= 0 ? t->steps()->lockObjectAtIndex(row) : nullptr)
        FloatNodeReceiver::inspectThisObject(step->valueReceiver());
    else
        FloatNodeReceiver::uninspectAll();
}

bool StepSequencerTrackInspector::drawCell(ui::TableView* table, ui::TableColumn* column, long row,
                                           const gfx::Rect& cellRect, gfx::Context& ctx) {
    return stepSourceColumn && stepSourceColumn->drawCell(table, column, row, cellRect, ctx);
}

// The source column gets every mouse press in the table.
void StepSequencerTrackInspector::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (stepSourceColumn) stepSourceColumn->tableViewMouseDown(table, e);
}
