/*
 * Shows one LFO's tracks and grid numbers in a table and three text fields, and carries edits back
 * to that LFO. Table callbacks look tracks up in the LFO's own list by row at each call, so a row
 * number is good only until the list changes. Edits therefore go to the plug-in first and then
 * flag the tables, and the next refresh() reads everything back, including values the plug-in
 * adjusted or refused. inspectedPlugin() is the common gate: with no live LFO, edits change
 * nothing and the table counts zero rows.
 */
#include "app/plugins/lfo/LFOInspector.h"

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Pasteboard.h"

LFOSettingsControllerInspector::LFOSettingsControllerInspector() {
    setName("LFO Inspector");
    setWorkspaceInspector(true);
}

Ref<LFOSettingsControllerInspector> LFOSettingsControllerInspector::make() {
    return makeElement<LFOSettingsControllerInspector>();
}

const Ref<LFOSettingsControllerInspector>& LFOSettingsControllerInspector::instance() {
    // Built on the first call, which also installs the plug-in's refresh handler; until then
    // LFOPlugin has none and skips the call. The handler holds a weak reference, so it does not
    // keep the inspector alive.
    static const Ref<LFOSettingsControllerInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        WeakRef<LFOSettingsControllerInspector> weak = i;
        LFOPlugin::setSettingsRefreshHandler([weak] {
            if (auto s = weak.lock()) s->setTablesNeedRefresh();
        });
        return i;
    }();
    return inspector;
}

// Folds three cases into null: nothing inspected, a settings object without its plug-in, and an
// LFO whose deletion has begun. Callers need that one test.
Ref<LFOPlugin> LFOSettingsControllerInspector::inspectedPlugin() const {
    auto o = inspectedObject();
    auto p = o ? o->plugin() : nullptr;
    return p && !p->deleted() ? p : nullptr;
}

// The result is the base class's answer alone; reloading the table or fields does not alter it.
bool LFOSettingsControllerInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto p = inspectedPlugin();
    // The title bar names the plug-in whose settings are shown.
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()); view && p)
        view->setRightJustifiedStringTitle("(" + p->pluginName() + ")");
    if (p && tablesNeedRefresh_) {
        if (divisionsTextField) divisionsTextField->setStringValue(std::to_string(p->divisions()));
        if (subdivisionsTextField) subdivisionsTextField->setStringValue(std::to_string(p->subdivisions()));
        if (rowsTextField) rowsTextField->setStringValue(std::to_string(p->rows()));
    }
    // Runs without an LFO too, so that the table empties. While reloading_ is set, selection
    // changes are ignored; otherwise clearing the selection here would reach inspectTrack() with
    // no track and uninspect the curve.
    if (tablesNeedRefresh_ && waveformTableView) {
        reloading_ = true;
        // Rows chosen among another LFO's tracks are no choice among this one's.
        if (p != shownPlugin_.lock()) waveformTableView->deselectAll();
        shownPlugin_ = p;
        waveformTableView->reloadData();
        reloading_ = false;
    }
    tablesNeedRefresh_ = false;
    return changed;
}

void LFOSettingsControllerInspector::addWaveformButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->addWaveformOfType(0);
    setTablesNeedRefresh();
}

void LFOSettingsControllerInspector::removeSelectedWaveformButtonUsed(Object*) {
    auto p = inspectedPlugin();
    if (p && waveformTableView) {
        // The selection is copied out before the removal and cleared after it, because later rows
        // move up: with row 1 of four removed, index 2 names the track that was at 3.
        const auto& rows = waveformTableView->selectedRowIndexes();
        p->removeWaveformAtIndexes(std::vector<long>(rows.begin(), rows.end()));
        waveformTableView->deselectAll();
    }
    setTablesNeedRefresh();
}

void LFOSettingsControllerInspector::displayTextFieldUsed(Object* sender) {
    auto p = inspectedPlugin();
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!p || !field) return;
    // Reads a leading decimal number, so "12abc" counts as 12.
    const std::string text = field->stringValue();
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // An unreadable entry keeps the value in force.
    if (end == text.c_str()) {
        // Flagging the tables makes the next refresh() write the current number over the
        // unreadable text.
        setTablesNeedRefresh();
        return;
    }
    // The field's identity picks the setter. Clamping happens while the number is still a long, so
    // a huge entry cannot wrap when narrowed to int: 5000 becomes 1024 and -5 becomes 0.
    if (field == divisionsTextField.get()) p->setDivisions(int(std::clamp(v, 0L, 1024L)));
    if (field == subdivisionsTextField.get()) p->setSubdivisions(int(std::clamp(v, 0L, 1024L)));
    if (field == rowsTextField.get()) p->setRows(int(std::clamp(v, 0L, 1024L)));
    setTablesNeedRefresh();
}

Value LFOSettingsControllerInspector::writeSelectedRows() const {
    auto p = inspectedPlugin();
    if (!p || !waveformTableView) return Value();
    const auto& rows = waveformTableView->selectedRowIndexes();
    return p->dragSnapshotsForRows(std::vector<long>(rows.begin(), rows.end()));
}

bool LFOSettingsControllerInspector::acceptDrop(const Value& payload, long row, bool copy) {
    auto p = inspectedPlugin();
    if (!p || !p->dropTrackSnapshots(payload, row, copy)) return false;
    setTablesNeedRefresh();
    return true;
}

bool LFOSettingsControllerInspector::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    auto p = inspectedPlugin();
    // Rows come from the drag, not from the selection. The pasteboard is declared only once there
    // are archived bytes, so a drag that yields no tracks leaves its contents alone.
    if (!p || rows.empty()) return false;
    const Value payload = p->dragSnapshotsForRows(rows);
    std::optional<Value::Data> data = payload.empty() ? std::nullopt : keyedarchive::archive(payload);
    if (!data) return false;
    pb.declareTypes({LFOPlugin::kDragType});
    return pb.setData(*data, LFOPlugin::kDragType);
}

std::optional<Value> LFOSettingsControllerInspector::decodeRowDrag(const Value::Data& data) {
    return KXWaveformGLView::decodeTrackDrop(data);
}

bool LFOSettingsControllerInspector::acceptDrop(const ui::Pasteboard& pb, long row) {
    std::optional<Value::Data> data = pb.dataForType(LFOPlugin::kDragType);
    std::optional<Value> payload = data ? decodeRowDrag(*data) : std::nullopt;
    if (!payload) {
        KXLog("\t\terr: refusing a track drop that is no list of tracks, %s", __PRETTY_FUNCTION__);
        return false;
    }
    // Asks for a move; dropTrackSnapshots() turns it into a copy by itself when this LFO has no
    // track of the dragged name.
    return acceptDrop(*payload, row, false);
}

long LFOSettingsControllerInspector::numberOfRowsInTableView(ui::TableView*) {
    auto p = inspectedPlugin();
    return p ? long(p->waveformsArray()->count()) : 0;
}

Value LFOSettingsControllerInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    auto p = inspectedPlugin();
    // A missing LFO, column or track gives a null Value, as does an unknown column identifier.
    // Flags travel as 0 or 1, the form setObjectValue() compares against.
    auto t = p && column ? p->waveformsArray()->lockObjectAtIndex(row) : nullptr;
    if (!t) return Value();
    const std::string& id = column->identifier();
    if (id == "name") return Value(t->trackName());
    if (id == "active") return Value(int64_t(t->visible() ? 1 : 0));
    if (id == "locked") return Value(int64_t(t->locked() ? 1 : 0));
    if (id == "recordActive") return Value(int64_t(t->recordNode()->enabled() ? 1 : 0));
    if (id == "recordSrc") return Value(t->recordNode()->srcString());
    return Value();
}

void LFOSettingsControllerInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                    const Value& value) {
    auto p = inspectedPlugin();
    auto t = p && column ? p->waveformsArray()->lockObjectAtIndex(row) : nullptr;
    if (!t) return;
    const std::string& id = column->identifier();
    // Goes through renameTrack() so that an empty name or one with a slash is refused and a taken
    // one is numbered; the refresh below then shows the name in force.
    if (id == "name") p->renameTrack(t, value.toString());
    if (id == "active") t->setVisible(value.toInt() == 1);
    if (id == "locked") t->setLocked(value.toInt() == 1);
    if (id == "recordActive") t->recordNode()->setEnabled(value.toInt() == 1);
    // Choosing a source also turns recording on for the track.
    if (id == "recordSrc") {
        t->recordNode()->setSrcString(value.toString());
        t->recordNode()->setEnabled(true);
    }
    p->refresh();
    setTablesNeedRefresh();
}

void LFOSettingsControllerInspector::tableViewSelectionDidChange(ui::TableView*) {
    if (!reloading_) pushTableSelectionToInspector();
}

bool LFOSettingsControllerInspector::drawCell(ui::TableView* table, ui::TableColumn* column, long row,
                                              const gfx::Rect& cellRect, gfx::Context& ctx) {
    return recordSourceColumn_ && recordSourceColumn_->drawCell(table, column, row, cellRect, ctx);
}

void LFOSettingsControllerInspector::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (recordSourceColumn_) recordSourceColumn_->tableViewMouseDown(table, e);
}

void LFOSettingsControllerInspector::setRecordSourceColumn(const Ref<ReceiverSourceColumn>& column) {
    recordSourceColumn_ = column;
    if (!column) return;
    // The inspector owns the column and the column keeps the handler, so a strong reference here
    // would tie the two in a cycle.
    WeakRef<LFOSettingsControllerInspector> weak = selfRef<LFOSettingsControllerInspector>();
    column->setChoiceHandler([weak] {
        if (auto self = weak.lock()) {
            if (auto p = self->inspectedPlugin()) p->refresh();
            self->setTablesNeedRefresh();
        }
    });
}

void LFOSettingsControllerInspector::pushTableSelectionToInspector() {
    auto p = inspectedPlugin();
    // No selected row ends as a null track, which makes inspectTrack() clear the inspected mark
    // from all of the LFO's tracks.
    const long row = waveformTableView ? waveformTableView->selectedRow() : kNotFound;
    auto t = p && row >= 0 ? p->waveformsArray()->lockObjectAtIndex(row) : nullptr;
    if (p) p->inspectTrack(t);
}
