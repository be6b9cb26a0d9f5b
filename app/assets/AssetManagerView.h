#pragma once
// The "Assets" section of the workspace inspector: the asset-type pop-up ("Composition Modes",
// "Number FX + Chains", "Text + Image Styles", "Video FX + Chains", the last chosen at first)
// over the shown kind's panel: the search field with its mode pop-up, the category table (fixed
// rows, favourites, the kind's own rows; dividers unselectable, favourites renamed in place)
// beside the asset table (an editable name, "On"/"Off" toggled by a click in the enabled
// column), and the buttons for favourites and assets that the kind offers. Selecting one asset
// row inspects that asset. Main thread; the type pop-up is an item control ("Assets -> Asset
// Type") whose receivers may choose on any thread.

#include <string>
#include <vector>

#include "app/assets/AssetTypeController.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class AssetManagerView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kEnabledColumn = "enabled";
    static const std::vector<std::string>& typeTitles();

    static Ref<AssetManagerView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    const Ref<KXPopUpButton>& typeButton() const { return typeButton_; }
    const Ref<ui::TableView>& categoryTable() const { return catTV_; }
    const Ref<ui::TableView>& assetTable() const { return assetTV_; }
    const Ref<ui::TextField>& searchField() const { return searchField_; }
    const Ref<ui::PopUpButton>& searchModeButton() const { return searchMode_; }
    // The buttons by title: "New Favorite", "Delete Favorite", "New Chain", "Duplicate", "Delete",
    // "Remove", "Clean Missing", "Enable All", "Disable All".
    Ref<ui::Button> button(const std::string& title) const;
    // The index of the kind shown (the type pop-up's choice).
    int shownType() const { return shownType_; }
    // The library the panel shows; nullptr for a kind without a panel.
    std::shared_ptr<AssetTypePanel> shownLibrary() const;

    // Shows the library again (both tables).
    void reload();

    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    bool shouldSelectRow(ui::TableView* table, long row) override;
    // A change of the asset table's selection first empties the other sections' inspectors
    // (uninspectOtherSections).
    void tableViewSelectionDidChange(ui::TableView* table) override;
    // Empties the inspectors of the workspace's other sections: low-level items, number-effect
    // chains, layers, video inputs, plug-ins and presets (installed by the shell).
    static Hook<void()> uninspectOtherSections;
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;
    // An asset row's tip is the asset's description; the category rows have none.
    std::string toolTipForCell(ui::TableView* table, ui::TableColumn* column, long row) override;

    // The panel's buttons flow again at the new width, the tables taking what they leave.
    void resizeSubviewsWithOldSize(gfx::Size oldSize) override;

protected:
    explicit AssetManagerView(const gfx::Rect& frame);

private:
    static constexpr double kCategoryWidth = 114;
    void build();
    // The shown buttons in rows as wide as the panel, along its bottom; the tables over them.
    void layOutPanel();
    void assetTypeChanged();
    void searchFieldUsed();
    void assetTableClicked();
    std::shared_ptr<AssetTypePanel> library() const { return shownLibrary(); }

    Ref<KXPopUpButton> typeButton_;
    Ref<ui::PopUpButton> searchMode_;
    Ref<ui::TextField> searchField_;
    Ref<ui::TableView> catTV_, assetTV_;
    Ref<ui::View> panel_;
    Ref<ui::ScrollView> catScroll_, assetScroll_;
    std::vector<std::pair<Ref<ui::Button>, AssetTypePanel::Action>> buttons_;
    std::vector<NotificationToken> listTokens_;
    int shownType_ = -1;
    bool syncing_ = false;
};
