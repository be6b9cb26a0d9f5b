/*
 * Moves nodes of the OSC address space between a home branch and a published branch, and keeps a
 * dictionary and the sorted table rows in step with those moves. A learnt node or a cell edit is
 * renamed in space_, then a copy of the manager's dictionary is altered and handed to changed(),
 * which stores it, rebuilds rows_, reloads the view and saves. Row numbers passed to the edit
 * methods index rows_, so they hold only until the next rebuild.
 */
#include "app/shell/preferences/DedicatedSourcesTable.h"

#include <algorithm>

#include "app/control/ground/ControlNotifications.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UTF8.h"

Ref<DedicatedSourcesTable> DedicatedSourcesTable::make(Ref<OSCAddressSpace> space, std::string home,
                                                       std::string detectNotification, bool skipDedicated,
                                                       Manager manager) {
    return makeObject<DedicatedSourcesTable>(std::move(space), std::move(home), std::move(detectNotification),
                                             skipDedicated, std::move(manager));
}

DedicatedSourcesTable::DedicatedSourcesTable(Ref<OSCAddressSpace> space, std::string home, std::string detect,
                                             bool skip, Manager manager)
    : space_(std::move(space)),
      home_(std::move(home)),
      top_("Dedicated " + home_),
      detect_(std::move(detect)),
      skipDedicated_(skip),
      manager_(std::move(manager)) {}

void DedicatedSourcesTable::prepareToBeDeleted() {
    stopDetecting();
    Object::prepareToBeDeleted();
}

void DedicatedSourcesTable::startLearning() {
    // A learn that is already pending keeps its one registration; the token doubles as the
    // learning flag.
    if (learnToken_) return;
    WeakRef<DedicatedSourcesTable> weak = selfRef<DedicatedSourcesTable>();
    learnToken_ = NotificationCenter::defaultCenter().addObserver(detect_, nullptr, [weak](const Notification& note) {
        Ref<OSCNode> node = controlnotes::detectedNode(note);
        if (!node) return;
        // The weak reference is locked on the main thread, so a table that is gone by then simply
        // drops the node.
        dispatch::async(dispatch::main(), [weak, node] {
            if (auto self = weak.lock()) self->takeDetectedNode(node);
        });
    });
}

void DedicatedSourcesTable::stopDetecting() {
    if (!learnToken_) return;
    NotificationCenter::defaultCenter().removeObserver(learnToken_);
    learnToken_.reset();
}

void DedicatedSourcesTable::takeDetectedNode(const Ref<OSCNode>& node) {
    // Several nodes may already be queued for the main thread when the first is taken; the empty
    // token makes the later ones return here.
    if (!learnToken_ || !node) return;
    const std::string full = node->fullName();
    const std::string homePrefix = "/" + home_ + "/";
    if (full.rfind(homePrefix, 0) != 0) return;  // only nodes below the home node can be dedicated
    // The cut keeps the slash after the home name: with home "MIDI", "/MIDI/ch1/note5" loses its
    // first 5 characters and gives "/ch1/note5", which homeAddress() can turn back into the full
    // address.
    const std::string key = prefsupport::oscKey(full.substr(home_.size() + 1));
    Value::Dictionary dict = manager_.dict();
    // Returning before stopDetecting() is what keeps the learn pending for the next message.
    if (skipDedicated_ && dict.count(key)) return;
    stopDetecting();
    const std::string name = manager_.uniqueName();
    // The entry is added only once the node has moved, so a failed rename puts no name in the
    // dictionary.
    if (!space_->renameAddress(full, topAddress(name))) return;
    dict[key] = Value(name);
    changed(dict);
}

void DedicatedSourcesTable::changed(const Value::Dictionary& dict) {
    manager_.setDict(dict);
    // The rows are read back from the manager, so setDict has to come first.
    prepTableData();
    if (tableView) tableView->reloadData();
    manager_.save();
}

void DedicatedSourcesTable::prepTableData() {
    rows_.clear();
    for (const auto& [key, name] : manager_.dict()) rows_.push_back({name.toString(), key});
    // Names that fold to the same text keep the order in which the dictionary gave them.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const Row& a, const Row& b) { return utf8::foldedLess(a.publishedName, b.publishedName); });
}

void DedicatedSourcesTable::deleteRow(long row) {
    if (row < 0 || row >= long(rows_.size())) return;
    const Row r = rows_[size_t(row)];
    space_->renameAddress(topAddress(r.publishedName), homeAddress(r.key));
    Value::Dictionary dict = manager_.dict();
    dict.erase(r.key);
    changed(dict);
}

void DedicatedSourcesTable::editKey(long row, const std::string& typed) {
    if (row < 0 || row >= long(rows_.size())) return;
    const Row r = rows_[size_t(row)];
    const std::string key = prefsupport::oscKey(typed);
    Value::Dictionary dict = manager_.dict();
    // A key that already has a published name is refused, since assigning it would overwrite that
    // other row's entry.
    if (key.empty() || key == r.key || dict.count(key)) return;
    space_->findNodeForAddress(homeAddress(key), true);
    // The old node goes back home first, which frees the published address for the node of the new
    // key.
    space_->renameAddress(topAddress(r.publishedName), homeAddress(r.key));
    space_->renameAddress(homeAddress(key), topAddress(r.publishedName));
    dict.erase(r.key);
    dict[key] = Value(r.publishedName);
    changed(dict);
}

void DedicatedSourcesTable::editName(long row, const std::string& typed) {
    if (row < 0 || row >= long(rows_.size())) return;
    const Row r = rows_[size_t(row)];
    // A name is one address component.
    if (typed.empty() || typed == r.publishedName || typed.find('/') != std::string::npos) return;
    if (!space_->renameAddress(topAddress(r.publishedName), topAddress(typed))) return;
    Value::Dictionary dict = manager_.dict();
    dict[r.key] = Value(typed);
    changed(dict);
}

Value DedicatedSourcesTable::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    if (!column || row < 0 || row >= long(rows_.size())) return {};
    const Row& r = rows_[size_t(row)];
    return Value(column->identifier() == "publishedName" ? r.publishedName : r.key);
}

void DedicatedSourcesTable::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (!column) return;
    if (column->identifier() == "publishedName")
        editName(row, value.toString());
    else
        editKey(row, value.toString());
}
