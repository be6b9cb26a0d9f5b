#pragma once
// The section list of the preferences window: fifteen titles in alphabetical order; choosing
// a row shows that section, deselecting leaves the current one.

#include "platform/ui/TableView.h"

class J5PrefsController;

class J5PrefsListController : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr long kSectionCount = 15;
    static const char* titleForRow(long row);
    static Ref<J5PrefsListController> make(WeakRef<J5PrefsController> prefs);

    long numberOfRowsInTableView(ui::TableView*) override { return kSectionCount; }
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;

    Ref<ui::TableView> tableView;

protected:
    explicit J5PrefsListController(WeakRef<J5PrefsController> prefs) : prefs_(std::move(prefs)) {}

private:
    WeakRef<J5PrefsController> prefs_;
};
