#pragma once
// "LFO Inspector": the settings of the first inspected LFO in the workspace inspector, one LFO at
// a time: a table of its tracks (name, shown, locked, record enabled, record source), add and
// remove buttons, a clocks pop-up and the curve editor's grid (divisions, subdivisions, rows).
// Selecting a row inspects that track. Rows dragged with the mouse travel as "lfodragtype"
// arrays of track snapshots (keyed-archived; read back with the strict decoder, and only an
// array of dictionaries is taken): dropped above a row they move (or, when copying or from
// another LFO, copy) the tracks there. A click on the image of a record-source cell offers the
// nodes to record from. Main thread.

#include "app/control/receivers/ReceiverSourceColumn.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class LFOSettingsControllerInspector : public OneObjectInspector<LFOSettingsController> {
public:
    static const Ref<LFOSettingsControllerInspector>& instance();
    static Ref<LFOSettingsControllerInspector> make();
    bool refresh() override;

    Ref<LFOPlugin> inspectedPlugin() const;
    void addWaveformButtonUsed(Object*);
    void removeSelectedWaveformButtonUsed(Object*);
    void displayTextFieldUsed(Object* field);
    // The "lfodragtype" payload of the selected rows; a drop of one above `row`.
    Value writeSelectedRows() const;
    bool acceptDrop(const Value& payload, long row, bool copy);
    // The table's row drags: the rows' payload on the pasteboard, and a drop above `row`.
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row);
    // The payload a drag carried: an array of dictionaries, or nothing.
    static std::optional<Value> decodeRowDrag(const Value::Data& data);

    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView*) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    void pushTableSelectionToInspector();
    // The record-source column: its image opens the node menu for the selected row's record
    // receiver; the row is deselected afterwards (which uninspects the curve).
    void setRecordSourceColumn(const Ref<ReceiverSourceColumn>& column);
    const Ref<ReceiverSourceColumn>& recordSourceColumn() const { return recordSourceColumn_; }

    // Outlets, set by the interface. The add and remove buttons and the clocks pop-up (which
    // nothing fills) are item controls that a click does not inspect.
    Ref<KXNSTableView> waveformTableView;
    Ref<KXButton> addButton, removeButton;
    Ref<KXPopUpButton> clocksPopUpButton;
    Ref<ui::TextField> divisionsTextField, subdivisionsTextField, rowsTextField;

protected:
    LFOSettingsControllerInspector();
    friend struct ::ObjectFactory;

private:
    bool reloading_ = false;
    WeakRef<LFOPlugin> shownPlugin_;  // whose tracks the table shows
    Ref<ReceiverSourceColumn> recordSourceColumn_;
};
