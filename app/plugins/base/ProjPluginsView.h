#pragma once
// The plug-ins section of the workspace inspector: the project's plug-in list as a table (an
// editable name column and a type column), the new-plug-in menu above it (the plug-in types,
// then the compositions of the plug-in folders) and the bottom bar (delete, duplicate, copy,
// paste into the selected plug-in, paste as new; the inspector pane around it flashes its copy
// and paste confirmations). The view owns the list, reads the plug-in
// folders once and watches them. Main thread.

#include "app/plugins/base/ProjPlugins.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"

class InspectorObjectView;

class ProjPluginsView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNewPluginTitle = "New Plugin";

    static Ref<ProjPluginsView> initWithFrame(const gfx::Rect& frame);

    const Ref<ProjPlugins>& list() const { return list_; }
    const Ref<ui::TableView>& tableView() const { return table_; }
    const Ref<ui::PopUpButton>& newPluginMenu() const { return newMenu_; }
    // The bottom bar's buttons by title: "-", "Duplicate", "Copy", "Paste", "Paste New".
    Ref<ui::Button> barButton(const std::string& title) const;

    // Shows the list again: rows, selection and the new-plug-in menu.
    void reload();

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override;

protected:
    explicit ProjPluginsView(const gfx::Rect& frame);

private:
    void build();
    void fillNewPluginMenu();
    void newPluginChosen(const std::string& title);
    Ref<InspectorObjectView> enclosingInspectorPane() const;

    Ref<ProjPlugins> list_;
    Ref<ui::TableView> table_;
    Ref<ui::PopUpButton> newMenu_;
    std::vector<Ref<ui::Button>> barButtons_;
    bool syncing_ = false;
};
