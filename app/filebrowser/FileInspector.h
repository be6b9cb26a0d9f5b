#pragma once
// The inspector of library items ("File Inspector"): the name, path (a clip's media path),
// information and description of the inspected items, a lock box (on: not locked) and a
// revert-on-eject box, both mixed when the items differ, and the outline of the per-item
// attributes every layer playing an item applies: each row shows the value the items agree
// on, "Mixed" when they differ, or "Default" when none stores it. Only what the user edits is
// written, to every inspected item, and a layer playing one of them reloads it
// ("KXFileAttributesDidChange" with {"filePath"}); inspecting other items writes nothing.
// Revert brings back what the items held at the last refresh. Main thread.

#include <map>
#include <string>
#include <vector>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/TableView.h"

class KXFile;
namespace ui {
class Button;
class TextField;
}  // namespace ui

class FileInspector : public InspectorObject, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "File Inspector";
    static constexpr const char* kMixed = "Mixed";
    static constexpr const char* kDefault = "Default";
    static constexpr const char* kAttributeColumn = "attribute";
    static constexpr const char* kValueColumn = "value";

    struct Attribute {
        std::string title;
        std::string key;
        bool text = false;  // a text (the crop rectangle), else a number
    };
    static const std::vector<Attribute>& attributes();

    // The one inspector, made with its views (the library's inspector maker).
    static Ref<FileInspector> shared();

    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;

    std::vector<Ref<KXFile>> files() const;
    // What a row shows for the inspected items.
    std::string shownValue(const std::string& key) const;
    // A typed value for every inspected item: a number (a maths expression) or the crop text;
    // empty text removes the key (the layer's own setting). False, with a log line, for text
    // that is no such value (nothing is written).
    bool setAttribute(const std::string& key, const std::string& typed);
    void lockBoxUsed();
    void revertOnEjectBoxUsed();
    void descriptionTyped(const std::string& text);
    // Tells the layers playing the items to reload them.
    void apply();
    // The items take back what they held at the last refresh.
    void revert();

    const Ref<ui::TableView>& outline() const { return outline_; }
    const Ref<ui::TextField>& nameField() const { return nameField_; }
    const Ref<ui::TextField>& pathField() const { return pathField_; }
    const Ref<ui::TextField>& descriptionField() const { return descriptionField_; }
    const Ref<ui::Button>& lockBox() const { return lockBox_; }
    const Ref<ui::Button>& revertOnEjectBox() const { return revertBox_; }

    long numberOfRowsInTableView(ui::TableView*) override { return long(attributes().size()); }
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

protected:
    FileInspector() = default;

private:
    void buildViews();
    void showFields();

    Ref<ui::TableView> outline_;
    Ref<ui::TextField> nameField_, pathField_, infoField_, descriptionField_;
    Ref<ui::Button> lockBox_, revertBox_;
    std::map<std::string, Value> revertSnapshots_;  // by item path, from the last refresh
};
