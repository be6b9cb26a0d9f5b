#pragma once
// The "Send" tab of an inspector whose inspected object keeps data senders: one row per
// sender with its protocol (none, OSC, MIDI, DMX), its output (a menu per protocol, in port
// order) and its enable switch; add, delete, reorder by dragging rows, and selecting a row
// shows that sender's protocol sender in its inspector. A row drag carries the row, the
// table and the object it came from; a drop is accepted only back onto the same table
// showing the same object, with a row inside the list. Main thread (the DMX menu rebuild
// moves itself there).

#include <functional>
#include <optional>

#include "app/control/inspectors/InspectorItemControls.h"
#include "app/control/senders/DataProviderSenderProtocol.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/menus/KXNSPopUpButtonCell.h"
#include "app/foundation/menus/KXTablePopUpCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"

// A pop-up cell of a send table: it tracks a click only on a row for which tracksRow holds
// (the first click selects), and, given menuForRow, shows the menu of the row's protocol
// (none: nothing drawn, nothing tracked).
class SenderTablePopUpCell : public KXTablePopUpCell {
    friend struct ::ObjectFactory;

public:
    static Ref<SenderTablePopUpCell> make();
    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    bool trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) override;

    std::function<Ref<ui::Menu>(long row)> menuForRow;
    std::function<bool(long row)> tracksRow;

protected:
    SenderTablePopUpCell() = default;

private:
    // The row of a cell frame in a table (kNotFound elsewhere); installs the row's menu.
    long prepareRow(const gfx::Rect& frame, ui::View* view);
};

class DataProviderSenderController : public Object,
                                     public KXNSTableViewDelegateProtocol,
                                     public ui::TableViewDataSource {
public:
    static Ref<DataProviderSenderController> make();
    void prepareToBeDeleted() override;
    // Adds the type and output columns (pop-ups of the offered types and of the row's
    // outputs) and the enabled column to tableView.
    void addColumns(double typeWidth, double outputWidth);
    void awakeFromNib();

    // Type column item index <-> data-sender type (of the full table: none, OSC, MIDI, DMX).
    static int32_t senderTypeForItem(long item);
    static long itemForSenderType(int32_t type);
    // The data-sender types the type column offers, by item index.
    virtual const std::vector<int32_t>& offeredSenderTypes() const;

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;
    bool shouldTrackCell(ui::TableColumn* column, long row) const { return row == selectedRowOnMouseDown_; }
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewMouseDown(ui::TableView* table, const ui::Event& e) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override;
    // The output column's cell for a row's protocol (nullptr for none).
    Ref<KXNSPopUpButtonCell> dataCellForRow(long row);

    // Drags: writes the first row; a drop onto a row becomes a drop above it; the move.
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb);
    long validateDropRow(long proposedRow, bool onRow) const { return proposedRow; }
    bool acceptDrop(const ui::Pasteboard& pb, long row);

    void newButtonUsed(Object* sender);
    void deleteButtonUsed(Object* sender);
    void reloadOSCMenu();
    void reloadMIDIMenu();
    void reloadDMXMenu();
    void refresh();
    void tableRedrawNotification();
    void popLatentTableSelectionIndex();
    virtual void pushTableSelectionToInspector();
    void setUIItemDescription(const std::string& description);

    long selectedRowOnMouseDown() const { return selectedRowOnMouseDown_; }
    long latentTableSelectionIndex() const { return latentTableSelectionIndex_; }
    long lastChosenOutPortIndex(int32_t type) const;
    const Ref<KXNSPopUpButtonCell>& cellForType(int32_t type) const;

    // Outlets.
    WeakRef<InspectorObject> inspector;
    Ref<KXNSTableView> tableView;
    Ref<ui::TableColumn> typeColumn, outputColumn, enabledColumn;
    Ref<ui::View> deleteButton, addButton;  // item buttons (InspectorItemControls.h)

protected:
    DataProviderSenderController() = default;
    friend struct ::ObjectFactory;
    // The inspected provider when exactly one object is inspected.
    virtual std::shared_ptr<DataProviderSenderProtocol> provider() const;

    Ref<DataSender> senderAt(long row) const;
    // The index an edit of a cell gives: a pop-up's item index or a number typed into the
    // cell; none for anything else or a negative number.
    static std::optional<long> editedIndex(const Value& value);
    // The selected row's sender, given another protocol, shows that protocol's inspector.
    void senderTypeChanged(long row);
    // The item index of a type among the offered ones (-1 when not offered).
    long offeredItemForSenderType(int32_t type) const;

private:
    // Gives the type and output columns' pop-up cells their menus.
    void installPopUpCells();
    void setMenu(int32_t type, std::vector<std::string> titles, const char* none);
    static std::optional<long> indexOfTitle(const Ref<KXNSPopUpButtonCell>& cell, const std::string& title);

    long selectedRowOnMouseDown_ = -1;
    long latentTableSelectionIndex_ = -1;
    long lastChosen_[4] = {0, 0, 0, 0};  // by data-sender type
    Ref<KXNSPopUpButtonCell> cells_[4];  // by data-sender type; [0] unused
    bool cellNeedsFormatting_[4] = {true, true, true, true};
    std::vector<NotificationToken> observers_;
};
