#pragma once
// The fixtures inspectors (workspace inspectors, one each per process). "DMX Fixtures Inspector"
// shows the inspected controller's channel count, its modes with the channel descriptions that
// fit the fixture (mode rows, then their descriptions, indented) and the universe layouts, with
// add and remove buttons under both tables. A selected description row shows in "DMX Channel
// Description". Edits go through the model's setters, so their bounds apply. Main thread.

#include "app/devices/DMXFixturesController.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "platform/ui/TableView.h"

namespace ui {
class Button;
class PopUpButton;
class TextField;
}  // namespace ui

class DMXFixturesControllerInspector : public SingleObjectInspector<DMXFixturesController>,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXFixturesControllerInspector> shared();
    bool refresh() override;
    void setTablesNeedRefresh(bool flag);

    // The field's integer becomes N (refused outside 1-512: the field shows N again).
    void channelCountTextFieldUsed();
    // A new mode "Mode" of N channels, or a new disabled layout on output 0 from channel 0.
    void addMode();
    void addLayout();
    // The selected mode (never the last one) or layout.
    void removeSelectedMode();
    void removeSelectedLayout();

    // A row of the modes table: a mode, or one of its descriptions.
    struct ModeRow {
        Ref<DMXFixtureMode> mode;
        Ref<DMXChannelDescription> description;  // nil on a mode row
    };
    std::vector<ModeRow> modeRows() const;

    const Ref<ui::TextField>& channelCountTextField() const { return channelCount_; }
    const Ref<ui::TableView>& modesTable() const { return modesTable_; }
    const Ref<ui::TableView>& universesTable() const { return universesTable_; }
    const Ref<ui::Button>& modesPlus() const { return modesPlus_; }
    const Ref<ui::Button>& universesPlus() const { return universesPlus_; }
    const Ref<ui::Button>& modesMinus() const { return modesMinus_; }
    const Ref<ui::Button>& universesMinus() const { return universesMinus_; }

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;

protected:
    DMXFixturesControllerInspector() = default;

private:
    void buildViews();
    void reloadTables();
    Ref<ui::TextField> channelCount_;
    Ref<ui::TableView> modesTable_, universesTable_;
    Ref<ui::Button> modesPlus_, modesMinus_, universesPlus_, universesMinus_;
    bool tablesNeedRefresh_ = false;
};

class DMXChannelDescriptionInspector : public SingleObjectInspector<DMXChannelDescription> {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXChannelDescriptionInspector> shared();
    bool refresh() override;
    std::string titleText() const { return title_; }
    void setUIItemDescription(const std::string& description) override;

protected:
    DMXChannelDescriptionInspector() = default;

private:
    void buildViews();
    Ref<ui::PopUpButton> interpolate_, format_;
    std::string title_;
};
