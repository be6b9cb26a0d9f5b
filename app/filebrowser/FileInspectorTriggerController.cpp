/*
 * Feeds the outline table from the inspector's attribute descriptors and turns edits in its cells
 * into changes. A row number is an index into currentAttributes_, the flat list that reloadData
 * builds, so it is valid just until the next reload and is range-checked before use. An edit under
 * "Stored" writes to or removes from the inspected items at once, while one under "Value" goes to
 * the inspector. Either kind of edit then flags the inspector's attributes for refresh and reloads
 * the table. The inspector is held weakly, and without it reads come back empty and edits do
 * nothing.
 */
#include "app/filebrowser/FileInspectorTriggerController.h"

#include <algorithm>

#include "app/filebrowser/FileInspector.h"
#include "app/foundation/additions/MathExpression.h"
#include "app/library/items/KXFile.h"

using Desc = FileAttributeDescriptor;

Ref<FileInspectorTriggerController> FileInspectorTriggerController::make(const Ref<FileInspector>& inspector) {
    Ref<FileInspectorTriggerController> c = makeObject<FileInspectorTriggerController>();
    c->inspector_ = inspector;
    c->outlineView_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 300, 200));
    c->outlineView_->setHeaderVisible(true);
    // The three widths add up to the table's 300. The identifiers, not the titles, are what the
    // cell methods compare.
    for (const auto& [id, title, width, editable] :
         {std::tuple{kNameColumn, "Name", 120.0, false}, std::tuple{kActiveColumn, "Stored", 70.0, true},
          std::tuple{kValueColumn, "Value", 110.0, true}}) {
        auto column = ui::TableColumn::initWithIdentifier(id);
        column->setTitle(title);
        column->setWidth(width);
        column->setEditable(editable);
        c->outlineView_->addTableColumn(column);
    }
    // This controller holds the table, so the table gets weak references back to it; strong ones
    // would form a cycle.
    c->outlineView_->setDataSource(WeakRef<ui::TableViewDataSource>(c));
    c->outlineView_->setDelegate(WeakRef<ui::TableViewDelegate>(c));
    return c;
}

void FileInspectorTriggerController::reloadData() {
    Ref<FileInspector> inspector = inspector_.lock();
    if (!inspector || !outlineView_) return;
    // The list is replaced before the table reloads, so cells queried from then on are matched
    // with the new rows.
    currentAttributes_ = Desc::flatten(inspector->fileAttributes());
    outlineView_->reloadData();
}

// Searches the list of the last reloadData; the first match wins and -1 means no row has the key.
long FileInspectorTriggerController::rowForKey(const std::string& key) const {
    for (size_t i = 0; i < currentAttributes_.size(); ++i)
        if (currentAttributes_[i]->attributeKey() == key) return long(i);
    return -1;
}

// One storing item is enough: if one of three items has the key, the answer is true. A null
// attribute counts as not stored.
bool FileInspectorTriggerController::inspectedFilesContainsAttributeKey(const std::string& key) const {
    Ref<FileInspector> inspector = inspector_.lock();
    if (!inspector) return false;
    for (const Ref<KXFile>& f : inspector->files())
        if (!f->attributeForKey(key).isNull()) return true;
    return false;
}

// The position in this menu carries meaning: 0 is "Default", nothing stored, and for an Element
// entry i + 1 stands for contents()[i]. A value part followed by a control part gives "Default",
// "Value", "Preset". Parts of other types still add an empty title, which keeps the positions
// aligned.
std::vector<std::string> FileInspectorTriggerController::menuForFileAttributeGroup(const Ref<Desc>& d) {
    std::vector<std::string> titles{"Default"};
    if (!d) return titles;
    if (d->attributeType() == Desc::Element) {
        for (const Ref<Desc>& c : d->contents())
            titles.push_back(c->attributeType() == Desc::ValueAttribute ? "Value"
                             : c->attributeType() == Desc::ControlState ? "Preset"
                                                                        : "");
    } else {
        titles.push_back("Custom");
    }
    return titles;
}

Value FileInspectorTriggerController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<FileInspector> inspector = inspector_.lock();
    if (!inspector || !column || row < 0 || size_t(row) >= currentAttributes_.size() || inspector->files().empty())
        return {};
    const Ref<Desc>& d = currentAttributes_[size_t(row)];
    const std::string& id = column->identifier();
    if (id == kActiveColumn) {
        const std::vector<std::string> menu = menuForFileAttributeGroup(d);
        long index = 0;
        if (d->attributeType() == Desc::Element) {
            // Stops at the first part that some item stores, so if one item stores part 0 and
            // another part 1, the cell shows entry 1.
            for (size_t i = 0; i < d->contents().size() && !index; ++i)
                if (inspectedFilesContainsAttributeKey(d->contents()[i]->attributeKey())) index = long(i) + 1;
        } else if (inspectedFilesContainsAttributeKey(d->attributeKey())) {
            index = 1;
        }
        return Value(menu[size_t(std::min<long>(index, long(menu.size()) - 1))]);
    }
    if (id == kValueColumn) {
        // Rows that are not single values show this fixed text, and setObjectValue refuses edits
        // to their value.
        if (d->attributeType() != Desc::ValueAttribute) return Value("<snapshot>");
        const Value v = inspector->valueForAttributeKey(d->attributeKey());
        return v.isNull() ? Value() : Value(v.isString() ? v.asString() : v.toString());
    }
    if (id == kNameColumn) return Value(d->attributeName());
    return {};
}

// Takes a position in the menu from menuForFileAttributeGroup. For an Element at most one part
// stays stored: with two parts, 2 removes the first and stores the second, and 0 removes both.
void FileInspectorTriggerController::choose(const Ref<Desc>& d, long n) {
    Ref<FileInspector> inspector = inspector_.lock();
    if (!inspector) return;
    const std::vector<Ref<KXFile>> items = inspector->files();
    if (d->attributeType() == Desc::Element) {
        for (size_t i = 0; i < d->contents().size(); ++i) {
            const std::string key = d->contents()[i]->attributeKey();
            // The value is read once per key, so the items all receive the same one. A null,
            // whether from an unchosen part or from the inspector, removes the key.
            const Value v = long(i) + 1 == n ? inspector->valueForAttributeKey(key) : Value();
            for (const Ref<KXFile>& f : items) v.isNull() ? f->removeAttributeForKey(key) : f->setAttribute(v, key);
        }
    } else {
        const Value v = n != 0 ? inspector->valueForAttributeKey(d->attributeKey()) : Value();
        for (const Ref<KXFile>& f : items)
            v.isNull() ? f->removeAttributeForKey(d->attributeKey()) : f->setAttribute(v, d->attributeKey());
    }
}

void FileInspectorTriggerController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                    const Value& value) {
    Ref<FileInspector> inspector = inspector_.lock();
    if (!inspector || !column || column->identifier() == kNameColumn || value.isNull() || row < 0 ||
        size_t(row) >= currentAttributes_.size() || inspector->files().empty())
        return;
    // Holds its own reference, so the descriptor outlives any replacement of the list during the
    // calls below.
    const Ref<Desc> d = currentAttributes_[size_t(row)];
    if (column->identifier() == kActiveColumn) {
        const std::vector<std::string> menu = menuForFileAttributeGroup(d);
        // An unknown title gives n equal to the menu's size, which the range check below rejects.
        // A number is taken as the menu position itself.
        long n = long(std::find(menu.begin(), menu.end(), value.toString()) - menu.begin());
        if (value.isNumber()) n = long(value.toDouble());
        if (n < 0 || size_t(n) >= menu.size()) return;
        choose(d, n);
    } else if (column->identifier() == kValueColumn) {
        if (d->attributeType() != Desc::ValueAttribute || d->attributeKey().empty()) return;
        // A number stays a number for a key that holds one.
        const Value now = inspector->valueForAttributeKey(d->attributeKey());
        Value typed = value;
        // The current value decides the type: typing 2.5 stores 3 for an integer key, as llround
        // rounds halves away from zero, and 2.5 for another number. The finite check must come
        // first, because llround has no defined result for infinity or NaN.
        if (now.isNumber() && value.isString())
            if (auto v = mathexpr::evaluate(value.asString()); v && std::isfinite(*v))
                typed = now.isInteger() ? Value(int64_t(std::llround(*v))) : Value(*v);
        inspector->setValueForAttributeKey(typed, d->attributeKey());
    }
    // The editors show what changed.
    inspector->setAttributesNeedRefresh(true);
    reloadData();
}

// Greys the value when no inspected item stores it. A group counts as stored if its own key or the
// key of one of its parts is.
void FileInspectorTriggerController::willDisplayCell(ui::TableView*, ui::TableColumn* column, long row,
                                                     ui::CellAppearance& cell) {
    if (!column || column->identifier() != kValueColumn || row < 0 || size_t(row) >= currentAttributes_.size()) return;
    const Ref<Desc>& d = currentAttributes_[size_t(row)];
    bool stored = inspectedFilesContainsAttributeKey(d->attributeKey());
    for (const Ref<Desc>& c : d->contents()) stored = stored || inspectedFilesContainsAttributeKey(c->attributeKey());
    if (!stored) cell.textColor = ui::Color::white(0.5);
}
