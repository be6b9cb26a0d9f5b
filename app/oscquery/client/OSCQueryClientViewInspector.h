#pragma once
// "OSCQuery Client Options": the inspected client panel's server pop-up (the listed servers by
// full name, "No servers found!" without any), a filter, the server's values in a table (each
// value that starts a control, with the kind of control it gets and whether the panel has it),
// "Add", "Remove" and "Add All" (every value the filter shows), and the panel's controls
// (key and kind; selecting one inspects its control with its own pane, none lets them all go;
// a row dragged above another moves its control there). One pane for the whole program, in the
// workspace chain beside "User Interface Inspector". Main thread, except that the server list's
// notice only marks it.

#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/inspectors/OneObjectInspector.h"
#include "app/oscquery/client/OSCQueryClientView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class KXButton;
class KXPopUpButton;

class OSCQueryClientViewInspector : public OneObjectInspector<OSCQueryClientView> {
    friend struct ::ObjectFactory;

public:
    static Ref<OSCQueryClientViewInspector> shared();
    bool refresh() override;

    static constexpr const char* kNoServers = "No servers found!";
    // The most value rows the table lists.
    static constexpr size_t kMaxValueRows = 10000;

    struct ValueRow {
        std::string address;
        int32_t index = 0;
        std::string key;
        std::string kind;  // the item type's display name
    };
    const std::vector<ValueRow>& valueRows() const { return valueRows_; }
    // The filter's words (blank-separated); a value row stays when any word is in its key or
    // its kind, ignoring case.
    void setFilter(const std::string& text);
    // The server of that title (main thread).
    void serverChosen(const std::string& title);
    // Add, Remove (the chosen values' controls, or else the chosen controls) and Add All; the
    // keys made (Add, Add All).
    std::vector<std::string> addSelectedValues();
    void removeSelectedValues();
    std::vector<std::string> addAllValues();

    long numberOfRowsInTableView(ui::TableView* table) override;
    // A selected control row inspects its control (sliders, buttons and pop-ups).
    void tableViewSelectionDidChange(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    // Row drags of the control table: the first dragged row's number under kControlDragType;
    // a drop above row t moves that control there (refused onto its own place).
    static constexpr const char* kControlDragType = "com.Tallok.OSCQUERYCLIENTVIEWINSPECTORDRAGTYPE";
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row);

    // Item controls, not inspected on a click; they act on the main thread.
    const Ref<KXPopUpButton>& serverPopUp() const { return serverPopUp_; }
    const Ref<ui::TextField>& filterField() const { return filterField_; }
    const Ref<ui::TableView>& valueTable() const { return valueTable_; }
    const Ref<KXNSTableView>& controlTable() const { return controlTable_; }
    const Ref<KXButton>& addButton() const { return add_; }
    const Ref<KXButton>& removeButton() const { return remove_; }
    const Ref<KXButton>& addAllButton() const { return addAll_; }

protected:
    OSCQueryClientViewInspector() = default;

private:
    void buildViews();
    void fillServerPopUp();
    void collectValueRows();
    std::vector<ValueRow> selectedValueRows() const;
    Ref<KXPopUpButton> serverPopUp_;
    Ref<ui::TextField> filterField_;
    Ref<ui::TableView> valueTable_;
    Ref<KXNSTableView> controlTable_;
    Ref<KXButton> add_, remove_, addAll_;
    std::vector<std::string> filterWords_;
    std::vector<ValueRow> valueRows_;
    std::vector<std::string> controlRows_;
    NotificationToken serversObserver_;
};
