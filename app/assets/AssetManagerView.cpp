/*
 * Builds and runs the asset manager's view: a pop-up that picks one of four asset kinds, over a
 * panel with a search row, a category table, an asset table and action buttons. One set of
 * controls serves the four kinds; assetTypeChanged refits it to the AssetTypePanel of the kind
 * chosen. User actions go to that panel object, and reload then copies its rows and selection back
 * into the tables. syncing_ keeps that copying from being taken for a user's choice. List changes
 * posted on other threads are passed to the main thread before they touch a control.
 */
#include "app/assets/AssetManagerView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"

namespace {
// These are also the pop-up's item indexes, so they must keep the order of typeTitles.
constexpr int kCompModesType = 0, kNumFXType = 1, kTXTIMGType = 2, kVidFXType = 3;
}  // namespace

const std::vector<std::string>& AssetManagerView::typeTitles() {
    static const std::vector<std::string> titles{"Composition Modes", "Number FX + Chains", "Text + Image Styles",
                                                 "Video FX + Chains"};
    return titles;
}

Ref<AssetManagerView> AssetManagerView::initWithFrame(const gfx::Rect& frame) {
    Ref<AssetManagerView> view = makeObject<AssetManagerView>(frame);
    // build runs after construction because it takes a weak reference to the view, which needs an
    // object already owned by a Ref.
    view->build();
    return view;
}

AssetManagerView::AssetManagerView(const gfx::Rect& frame) : ui::View(frame) {}

void AssetManagerView::prepareToBeDeleted() {
    // The observers go before the base class tears the view down; clearing the list keeps a second
    // call from removing a token twice.
    for (const NotificationToken& token : listTokens_) NotificationCenter::defaultCenter().removeObserver(token);
    listTokens_.clear();
    ui::View::prepareToBeDeleted();
}

std::shared_ptr<AssetTypePanel> AssetManagerView::shownLibrary() const {
    switch (shownType_) {
        case kCompModesType: return AssetMgrCompModes::mainInstance();
        case kNumFXType: return AssetMgrNumFX::mainInstance();
        case kTXTIMGType: return AssetMgrTXTIMG::mainInstance();
        case kVidFXType: return AssetMgrVidFX::mainInstance();
        default: return nullptr;
    }
}

void AssetManagerView::build() {
    const double w = frame().width(), h = frame().height();
    setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    WeakRef<AssetManagerView> weak = weakSelf<AssetManagerView>();
    // The view owns the controls and they own their actions, so a strong reference in an action
    // would form a cycle that keeps the view alive. An action that fires after the view is gone
    // does nothing.
    auto act = [weak](void (AssetManagerView::*fn)()) {
        return ui::Action([weak, fn](Object*) {
            if (Ref<AssetManagerView> self = weak.lock()) (self.get()->*fn)();
        });
    };

    // The asset-type pop-up is an item control that a click does not inspect; a receiver's choice
    // shows its kind on the main thread.
    typeButton_ = KXPopUpButton::initWithFrame(gfx::Rect(4, h - 26, 180, 22));
    typeButton_->addItemsWithTitles(typeTitles());
    typeButton_->setAutoresizingMask(ui::kViewMinYMargin);
    typeButton_->setPreventClickInspect(true);
    typeButton_->popUpButtonUIObject()->setUIItemDescription("Assets -> Asset Type");
    typeButton_->setAction(ui::Action([weak](Object*) {
        dispatch::asyncMainOrNow([weak] {
            if (Ref<AssetManagerView> self = weak.lock()) self->assetTypeChanged();
        });
    }));
    addSubview(typeButton_);

    // The panel of the kind shown.
    const double ph = h - 30;
    // The panel is filled here but joins the view in assetTypeChanged, once there is a library to
    // show in it.
    panel_ = ui::View::initWithFrame(gfx::Rect(0, 0, w, ph));
    panel_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    searchField_ = ui::TextField::initWithFrame(gfx::Rect(4, ph - 26, w - 172, 22));
    searchField_->setPlaceholderString("Search");
    searchField_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    searchField_->setAction(act(&AssetManagerView::searchFieldUsed));
    panel_->addSubview(searchField_);
    searchMode_ = ui::PopUpButton::initWithFrame(gfx::Rect(w - 164, ph - 26, 160, 22));
    // The item indexes 0 to 2 are the filter modes given to the library, so this order must match
    // them.
    searchMode_->addItemsWithTitles({"Name or Description", "Name", "Description"});
    searchMode_->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    searchMode_->setAction(act(&AssetManagerView::searchFieldUsed));
    panel_->addSubview(searchMode_);

    // The action buttons along the bottom and the tables over them (laid out by layOutPanel).
    using Action = AssetTypePanel::Action;
    const std::pair<const char*, Action> actions[] = {
        {"New Favorite", Action::NewFavorite},
        {"Delete Favorite", Action::DeleteFavorite},
        {"New Chain", Action::NewChain},
        {"Duplicate", Action::Duplicate},
        {"Delete", Action::Delete},
        {"Remove", Action::Remove},
        {"Clean Missing", Action::CleanMissing},
        {"Enable All", Action::EnableAll},
        {"Disable All", Action::DisableAll},
        {"All FX On", Action::AllEffectsOn},
        {"All FX Off", Action::AllEffectsOff},
    };
    for (const auto& [title, action] : actions) {
        // action = action copies the value: a structured binding cannot be captured by name in
        // C++17, and the copy outlives the local array. The selected rows are read at the click,
        // and the reload afterwards shows what the action added, removed or changed.
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, ui::Action([weak, action = action](Object*) {
                                                            Ref<AssetManagerView> self = weak.lock();
                                                            std::shared_ptr<AssetTypePanel> l =
                                                                self ? self->library() : nullptr;
                                                            if (!l) return;
                                                            l->perform(action, self->assetTV_->selectedRowIndexes());
                                                            self->reload();
                                                        }));
        b->setFont(ui::Font::systemFont(ui::Font::smallSystemFontSize()));
        panel_->addSubview(b);
        // Kept with its action so that a change of kind can hide the buttons the new library does
        // not offer.
        buttons_.emplace_back(b, action);
    }

    const double catWidth = kCategoryWidth;
    auto table = [&](std::vector<Ref<ui::TableColumn>> columns, bool multiple, Ref<ui::ScrollView>& scroll) {
        Ref<ui::TableView> t = KXNSTableView::initWithFrame(gfx::Rect(0, 0, 100, 100));
        for (const Ref<ui::TableColumn>& c : columns) t->addTableColumn(c);
        t->setHeaderVisible(false);
        t->setAllowsMultipleSelection(multiple);
        t->setDataSource(WeakRef<ui::TableViewDataSource>(weak.lock()));
        t->setDelegate(WeakRef<ui::TableViewDelegate>(weak.lock()));
        // The 100 x 100 frames are placeholders; layOutPanel sets the scroll view's real one.
        scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 100, 100));
        scroll->setDocumentView(t);
        panel_->addSubview(scroll);
        return t;
    };
    auto column = [](const char* id, double width, bool editable) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(id);
        c->setWidth(width);
        c->setEditable(editable);
        return c;
    };
    catTV_ = table({column("category", catWidth, true)}, false, catScroll_);
    const double assetWidth = w - catWidth - 12;
    // The name column leaves 40 for the 36 wide enabled column and a gap of 4, the same split
    // layOutPanel keeps.
    assetTV_ =
        table({column(kNameColumn, assetWidth - 40, true), column(kEnabledColumn, 36, false)}, true, assetScroll_);
    // Needs the buttons, both scroll views and the asset table made above.
    layOutPanel();
    assetTV_->setAction(act(&AssetManagerView::assetTableClicked));
    // Asset rows are dragged out as assets; a favourite row takes one dropped onto it.
    std::static_pointer_cast<KXNSTableView>(assetTV_)->setRowDrags(
        {{kAssetRefDragType},
         [weak](const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
             Ref<AssetManagerView> self = weak.lock();
             const auto l = self ? self->library() : nullptr;
             // No library, or no data for the rows, leaves the pasteboard untouched.
             const std::optional<Value::Data> data = l ? l->dragDataForAssetRows(rows) : std::nullopt;
             if (!data) return false;
             pasteboard.declareTypes({kAssetRefDragType});
             return pasteboard.setData(*data, kAssetRefDragType);
         },
         nullptr});
    std::static_pointer_cast<KXNSTableView>(catTV_)->setRowDrags(
        {{kAssetRefDragType}, nullptr, [weak](const ui::Pasteboard& pasteboard, long row) {
             Ref<AssetManagerView> self = weak.lock();
             const auto l = self ? self->library() : nullptr;
             const std::optional<Value::Data> data = pasteboard.dataForType(kAssetRefDragType);
             // The tables are read again just after a drop the library took; a refused one changes
             // nothing.
             if (!l || !data || !l->dropAssetDataOnCategoryRow(*data, int(row))) return false;
             self->reload();
             return true;
         }});

    // The lists change on other threads too (a rescan): the tables follow on the main thread.
    for (const char* name : {kVidFXListChangedNotification, kCompModeListChangedNotification,
                             kNumFXListChangedNotification, kTXTIMGListChangedNotification})
        listTokens_.push_back(
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const Notification&) {
                // The weak reference is locked on the main thread, not on the posting one, so a
                // view that goes away while the block waits is skipped and its last reference is
                // not dropped on a foreign thread.
                dispatch::asyncMainOrNow([weak] {
                    if (Ref<AssetManagerView> self = weak.lock()) self->reload();
                });
            }));
    // The view opens on the video effects; the call below then sets up the panel for them.
    typeButton_->selectItemAtIndex(kVidFXType, false);
    assetTypeChanged();
}

// Places the shown buttons, then gives the tables the height that is left. It reads the panel's
// frame and the buttons' hidden state, so both must be set before the call.
void AssetManagerView::layOutPanel() {
    const double w = panel_->frame().width(), ph = panel_->frame().height();
    // The shown buttons, each as wide as its title, flow in rows along the bottom.
    std::vector<std::vector<Ref<ui::Button>>> rows(1);
    double x = 4;
    for (const auto& [b, action] : buttons_) {
        if (b->isHidden()) continue;
        // The title's width plus 16, or the fitting width if larger, rounded up and kept between 1
        // and the panel's width less 8.
        const double bw = std::max(
            1.0,
            std::min(w - 8, std::ceil(std::max(b->fittingSize().width, b->font().widthOfString(b->title()) + 16))));
        // With a panel 300 wide and buttons of 100, the first two start at 4 and 106; the third
        // would end at 308, past 296, and opens a new row at 4. The test for an empty row keeps a
        // panel too narrow for even one button from gaining a blank row.
        if (x + bw > w - 4 && !rows.back().empty()) {
            rows.emplace_back();
            x = 4;
        }
        b->setFrame(gfx::Rect(x, 0, bw, 22));
        rows.back().push_back(b);
        x += bw + 2;
    }
    // With no button shown the one empty row is dropped, so the tables reach down to 4.
    if (rows.back().empty()) rows.pop_back();
    for (size_t r = 0; r < rows.size(); ++r)
        for (const Ref<ui::Button>& b : rows[r]) {
            gfx::Rect f = b->frame();
            // y grows upward, so the first row is the highest: of two rows, the first lies at 2 +
            // 26 = 28 and the second at 2.
            f.origin.y = 2 + 26.0 * double(rows.size() - 1 - r);
            b->setFrame(f);
        }
    // The tables take the rest, the asset table the width past the categories.
    const double tableTop = ph - 30, tableBottom = 4 + 26.0 * double(rows.size());
    // In a panel 400 high with two button rows the tables run from 4 + 52 = 56 to 370, a height of
    // 314. A panel too low for them gives 0, never a negative height.
    const double tableHeight = std::max(0.0, tableTop - tableBottom);
    catScroll_->setFrame(gfx::Rect(4, tableBottom, kCategoryWidth, tableHeight));
    // The 12 is three gaps of 4: left of the categories, between the tables and at the right edge.
    const double assetWidth = std::max(0.0, w - kCategoryWidth - 12);
    assetScroll_->setFrame(gfx::Rect(kCategoryWidth + 8, tableBottom, assetWidth, tableHeight));
    // The name column takes the width the enabled column leaves.
    if (Ref<ui::TableColumn> name = assetTV_ ? assetTV_->tableColumnWithIdentifier(kNameColumn) : nullptr;
        name && std::abs(name->width() - std::max(40.0, assetWidth - 40)) > 0.5) {
        // Reached just when the width differs by more than half a point, so that repeated layouts
        // do not reload the table each time.
        name->setWidth(std::max(40.0, assetWidth - 40));
        assetTV_->reloadData();
    }
}

void AssetManagerView::resizeSubviewsWithOldSize(gfx::Size oldSize) {
    ui::View::resizeSubviewsWithOldSize(oldSize);
    // A resize can arrive before build has made the panel.
    if (!panel_) return;
    // The panel follows even while another kind's (none) is shown.
    panel_->setFrame(gfx::Rect(0, 0, frame().width(), std::max(0.0, frame().height() - 30)));
    layOutPanel();
}

// Finds hidden buttons too; nullptr when no button has the title.
Ref<ui::Button> AssetManagerView::button(const std::string& title) const {
    for (const auto& [b, action] : buttons_)
        if (b->title() == title) return b;
    return nullptr;
}

void AssetManagerView::assetTypeChanged() {
    const long index = typeButton_->indexOfSelectedItem();
    // Nothing selected gives a negative index. Choosing the kind already shown stops here, so its
    // inspected asset and selection stay.
    if (index < 0 || index > 3 || index == shownType_) return;
    shownType_ = int(index);
    AssetRefNumFXChain::uninspectAll();
    AssetRefVidFXChain::uninspectAll();
    AssetRefTXTIMG::uninspectAll();
    AssetRefCompMode::uninspectAll();
    // Taken out before the library is looked up, so a kind without one shows no panel instead of
    // the former kind's rows.
    if (panel_->superview()) panel_->removeFromSuperview();
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l) return;
    // Its asset was uninspected above: the row the library kept selected is dropped too, so the
    // table shows no choice the inspector does not, and a click on that row inspects it again.
    l->selectAssetRow(kNotFound);
    // Set before layOutPanel, which skips hidden buttons when it fills the rows.
    for (const auto& [b, action] : buttons_) b->setHidden(!l->offers(action));
    panel_->setFrame(gfx::Rect(0, 0, frame().width(), std::max(0.0, frame().height() - 30)));
    layOutPanel();
    assetTV_->setAllowsMultipleSelection(l->allowsMultipleAssetRows());
    // Each library holds its own search text and mode, so the fields take over those of the kind
    // now shown.
    searchField_->setStringValue(l->filterString().value_or(""));
    const int mode = l->filterMode();
    // A mode outside the three items leaves the menu on its former choice.
    if (mode >= 0 && mode < 3) searchMode_->selectItemAtIndex(mode);
    addSubview(panel_);
    reload();
}

void AssetManagerView::searchFieldUsed() {
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l) return;
    l->setFilterString(searchField_->stringValue());
    l->setFilterMode(int(searchMode_->indexOfSelectedItem()));
    // The filter text and mode must be set first, since this rebuilds the rows from them.
    l->populateFilteredAssets();
    // A row number may now stand for another asset, so the old selection is dropped before the new
    // rows are read.
    assetTV_->deselectAll();
    assetTV_->reloadData();
}

void AssetManagerView::assetTableClicked() {
    // A click in the enabled column toggles the asset.
    const long row = assetTV_->clickedRow(), column = assetTV_->clickedColumn();
    // A click outside the rows gives a negative row; one in the name column is left to selection
    // and editing.
    if (row < 0 || column != assetTV_->columnWithIdentifier(kEnabledColumn)) return;
    std::shared_ptr<AssetTypePanel> l = library();
    const auto asset = l ? l->assetRowAt(row) : std::nullopt;
    if (!asset) return;
    // The asset read above supplies the old state, and the library is told its opposite; the
    // reload then draws the new "On" or "Off".
    l->setAssetEnabledAtRow(row, !asset->enabled);
    assetTV_->reloadData();
}

// Makes both tables match the library, rows first and then the selection, since a row can be
// selected only once the table knows it exists.
void AssetManagerView::reload() {
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l || syncing_) return;
    // While this is set, tableViewSelectionDidChange ignores the changes made below; otherwise
    // they would be written back to the library as if the user had made them. It also stops a
    // reload from starting inside another.
    syncing_ = true;
    catTV_->reloadData();
    const int category = l->selectedCategoryRow();
    if (category >= 0)
        catTV_->selectRowIndex(category);
    else
        catTV_->deselectAll();
    assetTV_->reloadData();
    const long asset = l->selectedAssetRow();
    if (asset >= 0)
        assetTV_->selectRowIndex(asset);
    else
        assetTV_->deselectAll();
    syncing_ = false;
}

long AssetManagerView::numberOfRowsInTableView(ui::TableView* table) {
    std::shared_ptr<AssetTypePanel> l = library();
    // Without a library both tables are empty.
    if (!l) return 0;
    if (table == catTV_.get()) return l->numberOfCategoryRows();
    return l->numberOfAssetRows();
}

Value AssetManagerView::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l) return {};
    if (table == catTV_.get()) return l->categoryRowTitle(int(row));
    const auto asset = l->assetRowAt(row);
    // A list changed on another thread may be shorter than the count the table was given, so a row
    // that is gone yields an empty value.
    if (!asset) return {};
    if (column->identifier() == kEnabledColumn) return asset->enabled ? "On" : "Off";
    return asset->name;
}

void AssetManagerView::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) {
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l || !value.isString()) return;
    if (table == catTV_.get())
        l->renameFavoriteAtRow(int(row), value.asString());
    else if (column->identifier() == kNameColumn)
        l->renameAssetAtRow(row, value.asString());
    // Runs whether or not the library took the new name, so the cell ends up showing the name the
    // library holds.
    reload();
}

bool AssetManagerView::shouldSelectRow(ui::TableView* table, long row) {
    std::shared_ptr<AssetTypePanel> l = library();
    // Asset rows can all be selected; a category row needs a library and must not be a divider.
    return table != catTV_.get() || (l && !l->isDividerRow(int(row)));
}

Hook<void()> AssetManagerView::uninspectOtherSections{"AssetManagerView::uninspectOtherSections"};

// Passes a user's selection on to the library. Changes made by reload, or while the view is in no
// window, are ignored.
void AssetManagerView::tableViewSelectionDidChange(ui::TableView* table) {
    std::shared_ptr<AssetTypePanel> l = library();
    if (!l || syncing_ || !window()) return;
    if (table == catTV_.get()) {
        // The library switches category first, so that the asset table reads the rows of the new
        // one.
        l->selectCategoryRow(int(catTV_->selectedRow()));
        assetTV_->deselectAll();
        assetTV_->reloadData();
        return;
    }
    // One selected row inspects its asset; several or none inspect nothing.
    uninspectOtherSections();
    const std::set<long>& rows = assetTV_->selectedRowIndexes();
    // Selecting row 3 alone passes 3; rows 3 and 5 together, or no row, pass kNotFound.
    l->selectAssetRow(rows.size() == 1 ? *rows.begin() : kNotFound);
}

void AssetManagerView::willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row,
                                       ui::CellAppearance& cell) {
    if (table != assetTV_.get() || column->identifier() != kNameColumn) return;
    std::shared_ptr<AssetTypePanel> l = library();
    const auto asset = l ? l->assetRowAt(row) : std::nullopt;
    // The name of a missing asset is drawn in red; other cells keep the appearance they came with.
    if (asset && asset->missing) cell.textColor = ui::Color::deviceRGB(1, 0, 0);
}

std::string AssetManagerView::toolTipForCell(ui::TableView* table, ui::TableColumn*, long row) {
    if (table != assetTV_.get()) return {};
    std::shared_ptr<AssetTypePanel> l = library();
    const auto asset = l ? l->assetRowAt(row) : std::nullopt;
    // The asset's description is the tip in either column; a row without an asset has an empty
    // one.
    return asset ? asset->description : std::string();
}
