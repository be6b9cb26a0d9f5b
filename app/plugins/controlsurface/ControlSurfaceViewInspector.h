#pragma once
// "Control Surface Options": the inspected canvas's items in a table (index, key, send switch,
// kind; a click on a header sorts by that column, the index being the item's place in the
// canvas's order whatever the sorting, and a click on a row's send box switches it), an
// add-item menu ("Slider", "Button", "Multi-Button", "Multi-Slider", "Pop-Up Button", "Color
// Wheel", "Text Field", "2D Position"; each new item keyed from its base key, made unique), a minus button
// removing the selected row's item, and the surface's OSCQuery switch. A key edited in the
// table renames its item; a row dragged onto another moves its item there (while the table is in
// the canvas's order, unsorted or by index ascending); a remote value dropped from the OSCQuery browser becomes an item
// (ControlSurfaceView::createItemFromValueDrop). Selecting a row shows its item in the item's own
// pane (ControlSurfaceItemInspector). Below the table, the selected row's "Send"
// switch and, for a toggle, its "Mutex Group" switch and group name, for a colour wheel
// "Publish RGB" and "Publish HSV", for a button grid what it sends and what it answers over
// OSCQuery, for a slider grid whether it sends and answers normalised values ("Normalized:"
// "Send", "OSCQuery") and, on the row
// above, its display range and fill origin (in the range; a minimum not below the maximum,
// a maximum not above the minimum and text that is no number are refused and the field shows
// the stored value again); "Import JSON" and "Export JSON" read and write layout files
// (ControlSurfaceLayoutFile), and "Import TouchOSC" rebuilds the canvas from a TouchOSC layout's
// page (TouchOSCImportPanel). One pane for the whole program, in the workspace chain, shown
// together with "User Interface Inspector". Main thread.

#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "app/plugins/controlsurface/TouchOSCImportPanel.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class ControlSurfaceViewInspector : public OneObjectInspector<ControlSurfaceView> {
    friend struct ::ObjectFactory;

public:
    static Ref<ControlSurfaceViewInspector> shared();
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;

    // The add-item menu's entry of that title; the key made, or "" for none.
    std::string menuItemChosen(const std::string& title);
    void oscQueryToggleUsed();
    // The minus button.
    void removeSelectedItem();
    // The selected row's key ("" for none).
    std::string selectedKey() const;
    // The switches and the group field below the table, for the selected row.
    void sendToggleUsed();
    void mutexToggleUsed();
    void groupFieldUsed();
    // A row selected: its item in its own item inspector (ControlSurfaceItemInspector); none
    // selected: no item inspected.
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void inspectSelectedItem();
    // The JSON buttons: a file panel, then the inspected canvas's layout written to the chosen
    // file, or replaced by the chosen file's (a file that is no layout changes nothing).
    void exportJSONButtonUsed();
    void importJSONButtonUsed();
    // "Import TouchOSC": a layout file's page into the inspected canvas (TouchOSCImportPanel).
    void importTouchOSCButtonUsed();
    const Ref<TouchOSCImportPanel>& touchOSCImport();
    // Selects the key's row and scrolls it into view (a double click on the item).
    void scrollToAndSelectItemWithKey(const std::string& key);
    // The kind as the table shows it ("Slider", "Pop-Up Button", "2D Position", ...).
    static std::string itemTypeString(const std::string& kindName);
    // The add-item menu's titles, in order.
    static const std::vector<std::string>& addMenuTitles();

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    // An edit of the key column renames the row's item.
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    // Row drags carry the first dragged row under kRowDragType; a drop above a row moves that
    // item there, and a remote value makes an item. False: refused.
    static constexpr const char* kRowDragType = "com.Tallok.CONTROLSURFACEVIEWINSPECTORDRAGTYPE";
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row);
    // The colour and grid settings of the selected row.
    void colorPublishUsed();
    void gridPublishUsed();
    void sliderGridToggleUsed();
    // One of the range, maximum and fill fields.
    void sliderGridFieldUsed(ui::TextField* field);
    // A click on a row's send box: its switch flipped.
    void sendCellClicked(long row);
    // Sorting by a column's header: the rows are ordered anew.
    void sortDescriptorsDidChange(ui::TableView* table, const std::vector<ui::SortDescriptor>& old) override;
    // Whether rows may be dragged: unsorted or by index ascending.
    bool rowsInCanvasOrder() const;

    const Ref<KXNSTableView>& tableView() const { return table_; }
    const Ref<ui::PopUpButton>& addMenu() const { return addMenu_; }
    const Ref<ui::Button>& oscQueryToggle() const { return oscQueryToggle_; }
    const Ref<ui::Button>& minusButton() const { return minus_; }
    const Ref<ui::Button>& sendToggle() const { return sendToggle_; }
    const Ref<ui::Button>& mutexToggle() const { return mutexToggle_; }
    const Ref<ui::TextField>& groupField() const { return groupField_; }
    const Ref<ui::Button>& publishRGBButton() const { return publishRGB_; }
    const Ref<ui::Button>& publishHSVButton() const { return publishHSV_; }
    // "Send Normalized", "Send Index", "Send Per Button"; "OSCQuery Normalized", ... (by type).
    const Ref<ui::PopUpButton>& gridSendMenu() const { return gridSend_; }
    const Ref<ui::PopUpButton>& gridOSCQueryMenu() const { return gridOSCQuery_; }
    const Ref<ui::Button>& sendNormalizedToggle() const { return sendNormalized_; }
    const Ref<ui::Button>& oscQueryNormalizedToggle() const { return oscQueryNormalized_; }
    const Ref<ui::TextField>& minRangeField() const { return minField_; }
    const Ref<ui::TextField>& maxRangeField() const { return maxField_; }
    const Ref<ui::TextField>& fillField() const { return fillField_; }
    // Item controls, described from the pane.
    const Ref<KXButton>& importJSONButton() const { return importJSON_; }
    const Ref<KXButton>& exportJSONButton() const { return exportJSON_; }
    const Ref<KXButton>& importTouchOSCButton() const { return importTouchOSC_; }

protected:
    ControlSurfaceViewInspector() = default;

private:
    void buildViews();
    // The switches and the field show the selected row's item.
    void refreshItemOptions();
    Ref<KXNSTableView> table_;
    Ref<ui::PopUpButton> addMenu_, gridSend_, gridOSCQuery_;
    Ref<ui::Button> oscQueryToggle_, minus_, sendToggle_, mutexToggle_, publishRGB_, publishHSV_, sendNormalized_,
        oscQueryNormalized_;
    Ref<ui::TextField> groupField_, normalizedLabel_, rangeLabel_, minField_, maxField_, fillLabel_, fillField_;
    Ref<KXButton> importJSON_, exportJSON_, importTouchOSC_;
    Ref<TouchOSCImportPanel> touchOSCImport_;  // made at its first use
    std::vector<std::string> rows_;            // the keys shown, in the table's order
    std::vector<size_t> positions_;            // each row's item's place in the canvas's order
};
