#pragma once
// The file inspector's attribute outline: one row per attribute the preview publishes (a flat
// list: groups are replaced by their contents), with the columns "Name", "Stored" (which form
// the inspected items store: "Default" for none, "Value" or "Preset" for a control group,
// "Custom" for a plain attribute) and "Value" (the preview's current value; "<snapshot>" for a
// preset). Choosing a form in "Stored" writes it into, or removes it from, every inspected
// item; typing a value sets it on the preview. Main thread.

#include <string>
#include <vector>

#include "app/library/items/FileAttributeDescriptor.h"
#include "platform/ui/TableView.h"

class FileInspector;

class FileInspectorTriggerController : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "attributeName";
    static constexpr const char* kActiveColumn = "active";
    static constexpr const char* kValueColumn = "value";

    static Ref<FileInspectorTriggerController> make(const Ref<FileInspector>& inspector);
    const Ref<ui::TableView>& outlineView() const { return outlineView_; }
    void reloadData();
    std::vector<Ref<FileAttributeDescriptor>> currentAttributes() const { return currentAttributes_; }
    // The row of a descriptor key, or -1.
    long rowForKey(const std::string& key) const;
    bool inspectedFilesContainsAttributeKey(const std::string& key) const;
    // The titles of a row's "Stored" menu: "Default" then "Value"/"Preset" for each content of a
    // control group, or "Default" and "Custom".
    static std::vector<std::string> menuForFileAttributeGroup(const Ref<FileAttributeDescriptor>& descriptor);

    long numberOfRowsInTableView(ui::TableView*) override { return long(currentAttributes_.size()); }
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    // "Stored": a menu title (or its index); "Value": a value for the preview.
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;

protected:
    FileInspectorTriggerController() = default;

private:
    void choose(const Ref<FileAttributeDescriptor>& d, long index);

    WeakRef<FileInspector> inspector_;
    Ref<ui::TableView> outlineView_;
    std::vector<Ref<FileAttributeDescriptor>> currentAttributes_;
};
