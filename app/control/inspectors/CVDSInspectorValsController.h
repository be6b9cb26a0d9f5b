#pragma once
// The possible-values tab of the cue data-source inspector: range mode (an optional minimum
// and maximum) or list mode (cues pick one of a list of values), and the list itself: add,
// delete, edit in place and reorder by dragging rows. A row drag carries the row, the table
// and the data source; a drop is accepted only back onto the same table showing the same
// data source, with a row inside the list. Typed numbers must be finite numbers; anything
// else keeps the old value. Main thread.

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/inspectors/InspectorItemControls.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"

class KXNSTabView;

class CVDSInspectorValsController : public Object,
                                    public KXNSTableViewDelegateProtocol,
                                    public ui::TableViewDataSource {
public:
    static Ref<CVDSInspectorValsController> make();
    void awakeFromNib();
    void refresh();

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewMouseDown(ui::TableView*, const ui::Event&) override {}
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteButtonUsed(nullptr); }

    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(const ui::Pasteboard& pb, long row);

    void textFieldUsed(Object* sender);
    void rangeButtonUsed(Object* sender);
    void modeButtonUsed(Object* sender);
    void newButtonUsed(Object* sender);
    void deleteButtonUsed(Object* sender);

    // Outlets.
    WeakRef<InspectorObject> inspector;
    Ref<ui::View> modeButton, deleteButton, addButton;  // item controls (InspectorItemControls.h)
    Ref<KXNSTabView> modeTabView;
    Ref<ui::Button> hasMinButton, hasMaxButton;
    Ref<ui::TextField> minTextField, maxTextField;
    Ref<KXNSTableView> tableView;
    Ref<ui::TableColumn> valColumn;

protected:
    CVDSInspectorValsController() = default;
    friend struct ::ObjectFactory;

private:
    Ref<CueValueDataSource> dataSource() const;
    void listChanged(CueValueDataSource& d, long selectRow);
};
