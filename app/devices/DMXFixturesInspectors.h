#pragma once
// The fixtures inspectors (workspace inspectors, one each per process). "DMX Fixtures Inspector"
// shows the inspected controller's channel count, its modes with the channel descriptions that
// fit the fixture (mode rows, then their descriptions, indented; a description's Type cell shows
// the data type's name and takes a name or a number) and the universe layouts, with
// add and remove buttons under both tables. A selected description row shows in "DMX Channel
// Description". Edits go through the model's setters, so their bounds apply. Main thread.

#include "app/devices/DMXFixturesController.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "platform/ui/TableView.h"

class PopUpButtonUIObject;
class PopUpButtonUIObjectControl;
namespace ui {
class Button;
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

// Its "Interpolate" and "Format" item pop-ups offer what the send passes do with a value: write
// it as it is ("None"), as 8-bit channels ("8-bit"). Nothing reads them. Its pane stays under
// the fixtures inspector's while that one shows a controller, also with no description chosen:
// choosing a row then changes no height, and the panes never move between two clicks.
class DMXChannelDescriptionInspector : public SingleObjectInspector<DMXChannelDescription> {
    friend struct ::ObjectFactory;

public:
    static Ref<DMXChannelDescriptionInspector> shared();
    bool refresh() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    std::string titleText() const { return title_; }
    void setUIItemDescription(const std::string& description) override;

    const Ref<PopUpButtonUIObjectControl>& interpolatePopUp() const { return interpolateView_; }
    const Ref<PopUpButtonUIObjectControl>& formatPopUp() const { return formatView_; }

protected:
    DMXChannelDescriptionInspector() = default;

private:
    void buildViews();
    Ref<PopUpButtonUIObject> interpolate_, format_;
    Ref<PopUpButtonUIObjectControl> interpolateView_, formatView_;
    std::string title_;
};
