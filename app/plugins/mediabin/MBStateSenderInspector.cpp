/*
 * Shows and edits the inspected sender's templates without keeping rows of its own: a row number
 * is just an index into the list as it stands at that call. An edit copies the list, changes the
 * copy and hands the whole copy back through setTemplates. The table methods and the buttons all
 * go through sender(), so with no sender, or several, the table is empty and edits do nothing.
 * Changes made elsewhere reach the screen through a flag that refresh() picks up, while add,
 * remove and reset reload the table themselves.
 */
#include "app/plugins/mediabin/MBStateSenderInspector.h"

#include <cmath>
#include <cstdio>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

MBStateSenderInspector::MBStateSenderInspector() {
    setName("Media Bin UI Sync");
    setWorkspaceInspector(true);
}

const Ref<MBStateSenderInspector>& MBStateSenderInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static const auto* inspector = new Ref<MBStateSenderInspector>([] {
        auto i = makeElement<MBStateSenderInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *inspector;
}

// A sender that was deleted while still inspected counts as none, so callers need only a null
// check.
Ref<MBStateSender> MBStateSenderInspector::sender() const {
    if (deleted() || countOfObjectsInInspector() != 1) return nullptr;
    Ref<MBStateSender> s = inspectedObject();
    return s && !s->deleted() ? s : nullptr;
}

// Empty without a sender. A MIDI or OSC output whose sender object is missing falls through both
// tests to "None", as does any other output type.
std::string MBStateSenderInspector::titleText() const {
    Ref<MBStateSender> s = sender();
    if (!s) return {};
    const Ref<DataSender>& d = s->dataSender();
    if (d->dataSenderType() == kDataSenderTypeMIDI)
        if (auto m = d->midiSender()) return m->outputLabel();
    if (d->dataSenderType() == kDataSenderTypeOSC)
        if (auto o = d->oscSender()) return o->outputLabel();
    return "None";
}

bool MBStateSenderInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    Ref<MBStateSender> s = sender();
    if (!s) return changed;
    // Taking the sender's flag also clears it, so the request is moved into the inspector's own
    // flag. Several requests between two refreshes end in one reload.
    if (s->takeTablesNeedRefresh()) tablesNeedRefresh_ = true;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(titleText());
    if (tablesNeedRefresh_.exchange(false) && tableView) tableView->reloadData();
    return changed;
}

long MBStateSenderInspector::numberOfRowsInTableView(ui::TableView*) {
    Ref<MBStateSender> s = sender();
    return s ? long(s->templates().size()) : 0;
}

Value MBStateSenderInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<MBStateSender> s = sender();
    if (!s || !column || row < 0) return {};
    const std::vector<MBStateSenderTemplate> all = s->templates();
    // The list may have become shorter since the table asked for its row count; a row past the end
    // gives an empty value.
    if (size_t(row) >= all.size()) return {};
    const MBStateSenderTemplate& t = all[size_t(row)];
    const bool midi = s->dataSender()->dataSenderType() == kDataSenderTypeMIDI;
    if (column == keyPathColumn.get()) return Value(t.keyPath);
    if (column == clipStateColumn.get()) return Value(t.clipState);
    // The cell holds an index into kTypeTitles, not the stored type: 2 gives 0, 4 gives 1 and 8
    // gives 2, so a stored 4 reads "Float".
    if (column == senderTypeColumn.get())
        return Value(int64_t(midi ? 0 : t.senderType == 4 ? 1 : t.senderType == 8 ? 2 : 0));
    if (column != valueColumn.get()) return {};
    // The fraction is cut towards zero, not rounded: 64.9 reads "64".
    if (midi || t.senderType == 2) return Value(std::to_string(int64_t(std::trunc(t.number))));
    if (t.senderType == 4) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", t.number);
        return Value(std::string(text));
    }
    if (t.senderType == 8) return Value(t.stringValue);
    return Value(std::string());
}

void MBStateSenderInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    Ref<MBStateSender> s = sender();
    if (!s || !column || row < 0 || value.isNull()) return;
    std::vector<MBStateSenderTemplate> all = s->templates();
    if (size_t(row) >= all.size()) return;
    MBStateSenderTemplate& t = all[size_t(row)];
    const bool midi = s->dataSender()->dataSenderType() == kDataSenderTypeMIDI;
    if (column == keyPathColumn.get()) {
        t.keyPath = value.toString();
    } else if (column == clipStateColumn.get()) {
        t.clipState = value.toInt();
    } else if (column == senderTypeColumn.get()) {
        // Turns the menu index back into the stored type: index 1 stores 4. The fallback of -1
        // lies outside the range, so it is refused and the list stays as it was. With a MIDI
        // output the choice is still stored, though the column goes on showing the first item.
        static constexpr int64_t kTypes[] = {2, 4, 8};
        const int64_t i = value.toInt(-1);
        if (i < 0 || i > 2) return;
        t.senderType = kTypes[i];
    } else if (column == valueColumn.get()) {
        const std::string text = value.toString();
        // Just the field the type uses is written, so a string template keeps its old number and
        // the other way round. Text that doesn't start with a number gives 0, and an integer stops
        // at the point: "12.7" stores 12.
        if (!midi && t.senderType == 8)
            t.stringValue = text;
        else if (!midi && t.senderType == 4)
            t.number = std::strtod(text.c_str(), nullptr);
        else
            t.number = double(std::strtoll(text.c_str(), nullptr, 10));
    } else {
        return;
    }
    s->setTemplates(std::move(all));
}

void MBStateSenderInspector::addButtonUsed(Object*) {
    Ref<MBStateSender> s = sender();
    if (!s) return;
    std::vector<MBStateSenderTemplate> all = s->templates();
    all.push_back(MBStateSenderTemplate{});
    s->setTemplates(std::move(all));
    if (tableView) tableView->reloadData();
}

void MBStateSenderInspector::removeButtonUsed(Object*) {
    Ref<MBStateSender> s = sender();
    if (!s || !tableView) return;
    const std::set<long> rows = tableView->selectedRowIndexes();
    if (rows.empty()) return;
    std::vector<MBStateSenderTemplate> all = s->templates(), kept;
    // The selected rows are indexes into the old list, so the rest is copied to a new one instead
    // of erasing in place, which would shift the later indexes. Rows 1 and 2 of five leave 0, 3
    // and 4.
    for (size_t k = 0; k < all.size(); ++k)
        if (!rows.count(long(k))) kept.push_back(all[k]);
    s->setTemplates(std::move(kept));
    // The selection goes by row number: left in place, it would cover the rows that moved up, and
    // a second press would remove them too.
    tableView->deselectAll();
    tableView->reloadData();
}

void MBStateSenderInspector::resetToDefault(Object*) {
    if (Ref<MBStateSender> s = sender()) s->resetToDefault();
    if (tableView) tableView->reloadData();
}
