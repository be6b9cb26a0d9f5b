#include "app/assets/AssetManagerView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"

namespace {
constexpr int kVidFXType = 3;
}  // namespace

const std::vector<std::string>& AssetManagerView::typeTitles() {
    static const std::vector<std::string> titles{"Composition Modes", "Number FX + Chains", "Text + Image Styles",
                                                 "Video FX + Chains"};
    return titles;
}

Ref<AssetManagerView> AssetManagerView::initWithFrame(const gfx::Rect& frame) {
    Ref<AssetManagerView> view = makeObject<AssetManagerView>(frame);
    view->build();
    return view;
}

AssetManagerView::AssetManagerView(const gfx::Rect& frame) : ui::View(frame) {}

void AssetManagerView::prepareToBeDeleted() {
    if (listToken_) NotificationCenter::defaultCenter().removeObserver(listToken_);
    listToken_ = nullptr;
    ui::View::prepareToBeDeleted();
}

Ref<AssetMgrVidFX> AssetManagerView::library() const { return AssetMgrVidFX::mainInstance(); }

void AssetManagerView::build() {
    const double w = frame().width(), h = frame().height();
    setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    WeakRef<AssetManagerView> weak = weakSelf<AssetManagerView>();
    auto act = [weak](void (AssetManagerView::*fn)()) {
        return ui::Action([weak, fn](Object*) {
            if (Ref<AssetManagerView> self = weak.lock()) (self.get()->*fn)();
        });
    };

    typeButton_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, h - 26, 180, 22));
    typeButton_->addItemsWithTitles(typeTitles());
    typeButton_->setAutoresizingMask(ui::kViewMinYMargin);
    typeButton_->setAction(act(&AssetManagerView::assetTypeChanged));
    addSubview(typeButton_);

    // The video-effect panel.
    const double ph = h - 30;
    vidFXPanel_ = ui::View::initWithFrame(gfx::Rect(0, 0, w, ph));
    vidFXPanel_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    searchField_ = ui::TextField::initWithFrame(gfx::Rect(4, ph - 26, w - 132, 22));
    searchField_->setPlaceholderString("Search");
    searchField_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    searchField_->setAction(act(&AssetManagerView::searchFieldUsed));
    vidFXPanel_->addSubview(searchField_);
    searchMode_ = ui::PopUpButton::initWithFrame(gfx::Rect(w - 124, ph - 26, 120, 22));
    searchMode_->addItemsWithTitles({"Name or Description", "Name", "Description"});
    searchMode_->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    searchMode_->setAction(act(&AssetManagerView::searchFieldUsed));
    vidFXPanel_->addSubview(searchMode_);

    const double tableTop = ph - 30, tableBottom = 56, catWidth = 114;
    auto table = [&](const gfx::Rect& r, std::vector<Ref<ui::TableColumn>> columns, bool multiple, int resize) {
        Ref<ui::TableView> t = ui::TableView::initWithFrame(gfx::Rect(0, 0, r.width(), r.height()));
        for (const Ref<ui::TableColumn>& c : columns) t->addTableColumn(c);
        t->setHeaderVisible(false);
        t->setAllowsMultipleSelection(multiple);
        t->setDataSource(WeakRef<ui::TableViewDataSource>(weak.lock()));
        t->setDelegate(WeakRef<ui::TableViewDelegate>(weak.lock()));
        auto scroll = ui::ScrollView::initWithFrame(r);
        scroll->setAutoresizingMask(resize);
        scroll->setDocumentView(t);
        vidFXPanel_->addSubview(scroll);
        return t;
    };
    auto column = [](const char* id, double width, bool editable) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(id);
        c->setWidth(width);
        c->setEditable(editable);
        return c;
    };
    catTV_ = table(gfx::Rect(4, tableBottom, catWidth, tableTop - tableBottom), {column("category", catWidth, true)},
                   false, ui::kViewHeightSizable);
    const double assetWidth = w - catWidth - 12;
    assetTV_ = table(gfx::Rect(catWidth + 8, tableBottom, assetWidth, tableTop - tableBottom),
                     {column(kNameColumn, assetWidth - 40, true), column(kEnabledColumn, 36, false)}, true,
                     ui::kViewWidthSizable | ui::kViewHeightSizable);
    assetTV_->setAction(act(&AssetManagerView::assetTableClicked));

    struct Item {
        const char* title;
        void (*run)(AssetManagerView&, AssetMgrVidFX&);
    };
    const Item rows[2][5] = {
        {{"New Favorite",
          [](AssetManagerView&, AssetMgrVidFX& l) {
              l.createNewFavorite();
              NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
          }},
         {"Delete Favorite", [](AssetManagerView&, AssetMgrVidFX& l) { l.deleteSelectedFavorite(); }},
         {"New Chain", [](AssetManagerView&, AssetMgrVidFX& l) { l.createNewChain(nullptr); }},
         {"Duplicate",
          [](AssetManagerView& v, AssetMgrVidFX& l) { l.duplicateAssetsAtRows(v.assetTV_->selectedRowIndexes()); }},
         {"Delete",
          [](AssetManagerView& v, AssetMgrVidFX& l) { l.deleteAssetsAtRows(v.assetTV_->selectedRowIndexes()); }}},
        {{"Remove",
          [](AssetManagerView& v, AssetMgrVidFX& l) {
              l.removeAssetsAtRowsFromSelectedFavorite(v.assetTV_->selectedRowIndexes());
          }},
         {"Clean Missing", [](AssetManagerView&, AssetMgrVidFX& l) { l.cleanMissingAssets(); }},
         {"Enable All", [](AssetManagerView&, AssetMgrVidFX& l) { l.setEnabledOfFilteredAssets(true); }},
         {"Disable All", [](AssetManagerView&, AssetMgrVidFX& l) { l.setEnabledOfFilteredAssets(false); }},
         {nullptr, nullptr}},
    };
    for (int r = 0; r < 2; ++r) {
        double x = 4;
        for (const Item& item : rows[r]) {
            if (!item.title) continue;
            auto run = item.run;
            Ref<ui::Button> b = ui::Button::buttonWithTitle(item.title, ui::Action([weak, run](Object*) {
                                                                Ref<AssetManagerView> self = weak.lock();
                                                                Ref<AssetMgrVidFX> l = self ? self->library() : nullptr;
                                                                if (!l) return;
                                                                run(*self, *l);
                                                                self->reload();
                                                            }));
            const double bw = (w - 8) / 5 - 2;
            b->setFrame(gfx::Rect(x, 28 - 26.0 * r, bw, 22));
            vidFXPanel_->addSubview(b);
            buttons_.push_back(b);
            x += bw + 2;
        }
    }

    // The lists change on other threads too (a rescan): the tables follow on the main thread.
    listToken_ = NotificationCenter::defaultCenter().addObserver(kVidFXListChangedNotification, nullptr,
                                                                 [weak](const Notification&) {
                                                                     dispatch::asyncMainOrNow([weak] {
                                                                         if (Ref<AssetManagerView> self = weak.lock())
                                                                             self->reload();
                                                                     });
                                                                 });
    typeButton_->selectItemAtIndex(kVidFXType);
    assetTypeChanged();
}

Ref<ui::Button> AssetManagerView::button(const std::string& title) const {
    for (const Ref<ui::Button>& b : buttons_)
        if (b->title() == title) return b;
    return nullptr;
}

void AssetManagerView::assetTypeChanged() {
    const long index = typeButton_->indexOfSelectedItem();
    if (index < 0 || index > 3 || index == shownType_) return;
    shownType_ = int(index);
    AssetRefVidFXChain::uninspectAll();
    if (vidFXPanel_->superview()) vidFXPanel_->removeFromSuperview();
    if (index == kVidFXType) {
        addSubview(vidFXPanel_);
        reload();
    }
}

void AssetManagerView::searchFieldUsed() {
    Ref<AssetMgrVidFX> l = library();
    if (!l) return;
    l->setFilterString(searchField_->stringValue());
    l->setFilterMode(int(searchMode_->indexOfSelectedItem()));
    l->populateFilteredAssets();
    assetTV_->deselectAll();
    assetTV_->reloadData();
}

void AssetManagerView::assetTableClicked() {
    // A click in the enabled column toggles the asset.
    const long row = assetTV_->clickedRow(), column = assetTV_->clickedColumn();
    if (row < 0 || column != assetTV_->columnWithIdentifier(kEnabledColumn)) return;
    Ref<AssetMgrVidFX> l = library();
    Ref<AssetRefVidFXChain> asset = l ? l->filteredAssets()->lockObjectAtIndex(row) : nullptr;
    if (!asset) return;
    l->setAssetEnabledAtRow(row, !asset->enabled());
    assetTV_->reloadData();
}

void AssetManagerView::reload() {
    Ref<AssetMgrVidFX> l = library();
    if (!l || syncing_) return;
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
    Ref<AssetMgrVidFX> l = library();
    if (!l) return 0;
    if (table == catTV_.get()) return l->numberOfCategoryRows();
    return long(l->filteredAssets()->lockCount());
}

Value AssetManagerView::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    Ref<AssetMgrVidFX> l = library();
    if (!l) return {};
    if (table == catTV_.get()) return l->categoryRowTitle(int(row));
    Ref<AssetRefVidFXChain> asset = l->filteredAssets()->lockObjectAtIndex(row);
    if (!asset) return {};
    if (column->identifier() == kEnabledColumn) return asset->enabled() ? "On" : "Off";
    return asset->name().value_or("");
}

void AssetManagerView::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) {
    Ref<AssetMgrVidFX> l = library();
    if (!l || !value.isString()) return;
    if (table == catTV_.get())
        l->renameFavoriteAtRow(int(row), value.asString());
    else if (column->identifier() == kNameColumn)
        l->renameAssetAtRow(row, value.asString());
    reload();
}

bool AssetManagerView::shouldSelectRow(ui::TableView* table, long row) {
    Ref<AssetMgrVidFX> l = library();
    return table != catTV_.get() || (l && !l->isDividerRow(int(row)));
}

void AssetManagerView::tableViewSelectionDidChange(ui::TableView* table) {
    Ref<AssetMgrVidFX> l = library();
    if (!l || syncing_ || !window()) return;
    if (table == catTV_.get()) {
        l->selectCategoryRow(int(catTV_->selectedRow()));
        assetTV_->deselectAll();
        assetTV_->reloadData();
        return;
    }
    // One selected row inspects its asset; several or none inspect nothing.
    const std::set<long>& rows = assetTV_->selectedRowIndexes();
    l->selectAssetRow(rows.size() == 1 ? *rows.begin() : kNotFound);
}

void AssetManagerView::willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row,
                                       ui::CellAppearance& cell) {
    if (table != assetTV_.get() || column->identifier() != kNameColumn) return;
    Ref<AssetMgrVidFX> l = library();
    Ref<AssetRefVidFXChain> asset = l ? l->filteredAssets()->lockObjectAtIndex(row) : nullptr;
    if (asset && asset->missing()) cell.textColor = ui::Color::deviceRGB(1, 0, 0);
}
