#pragma once
// "Media Bin UI Sync": the templates of one clip state sender, one row each (key path, value,
// value type, clip state), with add, remove and "Reset" (the output's defaults). A MIDI output
// shows every value as a whole number (the velocity) and its type as the first item. The
// media-bin inspector shows a grid's state sender here while its Sending tab is in front and
// the output is not none. Main thread, except setTablesNeedRefresh (any thread).

#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/plugins/mediabin/MBStateSender.h"
#include "platform/ui/Button.h"

namespace mbstateinspector {
inline constexpr const char* kTypeTitles[] = {"Integer", "Float", "String"};
}  // namespace mbstateinspector

class MBStateSenderInspector : public OneObjectInspector<MBStateSender> {
    friend struct ::ObjectFactory;

public:
    static const Ref<MBStateSenderInspector>& shared();
    bool refresh() override;

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void addButtonUsed(Object*);
    void removeButtonUsed(Object*);
    void resetToDefault(Object*);
    // The shown sender when exactly one is inspected.
    Ref<MBStateSender> sender() const;
    std::string titleText() const;

    // Outlets, set by the interface.
    Ref<KXNSTableView> tableView;
    Ref<ui::TableColumn> keyPathColumn, valueColumn, senderTypeColumn, clipStateColumn;
    Ref<ui::Button> addButton, removeButton, resetButton;

protected:
    MBStateSenderInspector();
};
