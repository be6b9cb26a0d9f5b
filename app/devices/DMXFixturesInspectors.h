#pragma once
// The fixtures inspectors (workspace inspectors, one each per process). "DMX Fixtures Inspector"
// shows the inspected controller on three pages: "Modes", an outline of the modes (each
// expanding to the channel descriptions that fit the fixture; a description's Type cell shows
// the data type's name and takes a name or a number), "Universes", the universe layouts, each
// with add and remove buttons, and "Fixture", the channel count. A selected description row
// shows in "DMX Channel Description"; the other pages end that. Modes open unless the user
// closed them. Edits go through the model's setters, so their bounds apply. Main thread.

#include <vector>

#include "app/devices/DMXFixturesController.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "app/plugins/utility/SingleObjectInspector.h"

class BottomBarPlusMinusSprocket;
class KXNSTabView;
class PopUpButtonUIObject;
class PopUpButtonUIObjectControl;
namespace ui {
class TextField;
}  // namespace ui

class DMXFixturesControllerInspector : public SingleObjectInspector<DMXFixturesController>,
                                       public KXNSOutlineViewDataSource,
                                       public KXNSOutlineViewDelegate,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public BottomBarDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // The pages of the tab view.
    enum Page { kModesPage = 0, kUniversesPage = 1, kFixturePage = 2 };

    static Ref<DMXFixturesControllerInspector> shared();
    void awakeFromNib() override;
    // With tablesNeedRefresh set: the channel count and both views from the model.
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    bool tablesNeedRefresh() const { return tablesNeedRefresh_; }
    void setTablesNeedRefresh(bool flag);

    // Also set tablesNeedRefresh.
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;

    // The field's integer becomes N (refused outside 1-512: the field shows N again).
    void channelCountTextFieldUsed();
    // The Universes and Fixture pages end the inspection of channel descriptions.
    void tabViewElementChanged();
    // A new mode "Mode" of N channels, or a new disabled layout on output 0 from channel 0.
    void addMode();
    void addLayout();
    // The selected mode (or the mode of the selected description; never the last one) or
    // layout.
    void removeSelectedMode();
    void removeSelectedLayout();

    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    const Ref<ui::TextField>& channelCountTextField() const { return channelCount_; }
    const Ref<KXNSOutlineView>& modesOutlineView() const { return modesOutline_; }
    const Ref<KXNSTableView>& universesTable() const { return universesTable_; }
    // The + and - bars under the outline and the table.
    const Ref<BottomBarPlusMinusSprocket>& modesPlusMinusBar() const { return modesBar_; }
    const Ref<BottomBarPlusMinusSprocket>& universesPlusMinusBar() const { return universesBar_; }
    // A press on a bar's + adds a mode or a layout, on its - removes the selected one.
    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;

    // The modes outline: the root's children are the modes, a mode's the descriptions that
    // start below N.
    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    void outlineViewItemDidExpand(KXNSOutlineView* outline, const Ref<Object>& item) override;
    void outlineViewItemDidCollapse(KXNSOutlineView* outline, const Ref<Object>& item) override;

    // The layouts table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    // Both views: a description chosen in the outline is inspected, any other row ends that.
    void tableViewSelectionDidChange(ui::TableView* table) override;

protected:
    DMXFixturesControllerInspector() = default;

private:
    void buildViews();
    // Both views from the model; the modes the user did not close stay open.
    void reloadTables();
    void reloadOutline();
    Ref<KXNSTabView> tabView_;
    Ref<ui::TextField> channelCount_;
    Ref<KXNSOutlineView> modesOutline_;
    Ref<KXNSTableView> universesTable_;
    Ref<BottomBarPlusMinusSprocket> modesBar_, universesBar_;
    std::vector<WeakRef<DMXFixtureMode>> closedModes_;  // by identity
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
