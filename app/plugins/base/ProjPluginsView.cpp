/*
 * Shows a plug-in list as a table with a menu above and a button bar below, and passes what the
 * user does on to the list object. The bar's buttons and the delete key change list_ and then call
 * reload(), which copies rows, selection and menu back from it. While reload() runs, syncing_ is
 * true and selection callbacks from the table are ignored. The closures hold the view weakly,
 * since the view owns the controls that keep them.
 */
#include "app/plugins/base/ProjPluginsView.h"

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ScrollView.h"

// build() hands out weak references to the view, so it runs after makeObject has returned an
// owning Ref and not in the constructor.
Ref<ProjPluginsView> ProjPluginsView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeObject<ProjPluginsView>(frame);
    view->build();
    return view;
}

ProjPluginsView::ProjPluginsView(const gfx::Rect& frame) : ui::View(frame), list_(ProjPlugins::make()) {}

void ProjPluginsView::build() {
    // All frames come from the size at creation; the resizing masks handle later changes. At a
    // height of 400 the bar fills y 2 to 24, the scroll view 28 to 370 and the menu 374 to 398.
    const double w = frame().width(), h = frame().height();
    setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    WeakRef<ProjPluginsView> weak = weakSelf<ProjPluginsView>();

    newMenu_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, h - 26, 160, 22));
    newMenu_->setAutoresizingMask(ui::kViewMinYMargin);
    addSubview(newMenu_);

    table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, w - 8, h - 58));
    auto name = ui::TableColumn::initWithIdentifier(ProjPlugins::kNameColumn);
    name->setTitle("Name");
    name->setWidth((w - 8) * 0.6);
    name->setEditable(true);
    auto type = ui::TableColumn::initWithIdentifier(ProjPlugins::kTypeColumn);
    type->setTitle("Type");
    type->setWidth((w - 8) * 0.4);
    table_->addTableColumn(name);
    table_->addTableColumn(type);
    table_->setHeaderVisible(true);
    table_->setAllowsMultipleSelection(true);
    table_->setDataSource(WeakRef<ui::TableViewDataSource>(weak.lock()));
    table_->setDelegate(WeakRef<ui::TableViewDelegate>(weak.lock()));
    // A click on the selected row shows its plug-in again when something else has taken the
    // inspector since, though the selection stays as it was.
    table_->setAction(ui::Action([weak](Object*) {
        Ref<ProjPluginsView> self = weak.lock();
        // The size check comes first because begin() below is read without an end() test and needs
        // a row to point at.
        if (!self || self->syncing_ || self->list_->selectedRows().size() != 1) return;
        Ref<KXPlugin> plugin = self->list_->selectedPlugin();
        if (plugin && !plugin->inspected() && self->table_->clickedRow() == *self->list_->selectedRows().begin())
            self->list_->tableViewSelectionDidChange();
    }));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(4, 28, w - 8, h - 58));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setDocumentView(table_);
    addSubview(scroll);

    enum class Flash { None, Copy, Paste };
    struct BarItem {
        const char* title;
        double width;
        void (ProjPlugins::*action)();
        Flash flash;
    };
    const BarItem bar[] = {{"-", 24, &ProjPlugins::deleteSelectedPlugins, Flash::None},
                           {"Duplicate", 70, &ProjPlugins::duplicateSelectedPlugin, Flash::None},
                           {"Copy", 50, &ProjPlugins::copyPluginUsed, Flash::Copy},
                           {"Paste", 50, &ProjPlugins::pasteIntoSelectedPlugin, Flash::Paste},
                           {"Paste New", 80, &ProjPlugins::pasteIntoNewPlugin, Flash::Paste}};
    // x runs 4, 32, 106, 160, 214 with a gap of 4 between buttons, so the last one ends at 294
    // whatever the width of the view.
    double x = 4;
    for (const BarItem& item : bar) {
        // Copied out of item because the closure outlives the local bar array.
        auto action = item.action;
        const Flash flash = item.flash;
        auto button = ui::Button::buttonWithTitle(item.title, ui::Action([weak, action, flash](Object*) {
                                                      Ref<ProjPluginsView> self = weak.lock();
                                                      if (!self) return;
                                                      (self->list_.get()->*action)();
                                                      self->reload();
                                                      // The workspace inspector's pane confirms.
                                                      if (flash == Flash::None) return;
                                                      // Looked up at click time, as the view has no
                                                      // superview yet while build() runs; outside such a
                                                      // pane the action still works, without a flash.
                                                      if (auto pane = self->enclosingInspectorPane())
                                                          flash == Flash::Copy ? pane->setNeedsCopyFlashRedraw()
                                                                               : pane->setNeedsPasteFlashRedraw();
                                                  }));
        button->setFrame(gfx::Rect(x, 2, item.width, 22));
        addSubview(button);
        barButtons_.push_back(button);
        x += item.width + 4;
    }

    list_->setTableReloader([weak] {
        if (Ref<ProjPluginsView> self = weak.lock()) self->reload();
    });
    list_->scanPluginFolders();
    list_->watchPluginFolders();
    reload();
}

Ref<InspectorObjectView> ProjPluginsView::enclosingInspectorPane() const {
    for (ui::View* view = superview(); view; view = view->superview())
        if (auto pane = dynamic_cast<InspectorObjectView*>(view)) return pane->selfRef<InspectorObjectView>();
    return nullptr;
}

Ref<ui::Button> ProjPluginsView::barButton(const std::string& title) const {
    for (const auto& button : barButtons_)
        if (button->title() == title) return button;
    return nullptr;
}

void ProjPluginsView::fillNewPluginMenu() {
    WeakRef<ProjPluginsView> weak = weakSelf<ProjPluginsView>();
    newMenu_->removeAllItems();
    newMenu_->addItemWithTitle(kNewPluginTitle);
    // Returns the new item so that the caller can add to it, as the compositions do with their
    // path as tooltip. The closure keeps its own copy of the title, which newPluginChosen() passes
    // to the list.
    auto add = [&](const std::string& title, int indent) {
        newMenu_->addItemWithTitle(title);
        Ref<ui::MenuItem> item = newMenu_->lastItem();
        item->setIndentationLevel(indent);
        item->setAction(ui::Action([weak, title](Object*) {
            if (Ref<ProjPluginsView> self = weak.lock()) self->newPluginChosen(title);
        }));
        return item;
    };
    for (const std::string& type : ProjPlugins::pluginTypeNames())
        if (ClassRegistry::shared().canCreate(ProjPlugins::classNameForTypeName(type))) add(type, 0);
    for (const auto& composition : list_->compositions()) add(composition.title, 1)->setToolTip(composition.path);
    newMenu_->selectItemAtIndex(0);
}

// Choosing an item makes it the selected one, so the menu is set back to the placeholder at index
// 0 to read as a label again.
void ProjPluginsView::newPluginChosen(const std::string& title) {
    list_->createPluginWithName(title);
    newMenu_->selectItemAtIndex(0);
}

// Rows are reloaded before the selection is set, so the indexes apply to the new rows. Either step
// may make the table report a selection change; syncing_ keeps tableViewSelectionDidChange() from
// writing such an interim state back into the list. A nested call returns at once.
void ProjPluginsView::reload() {
    if (syncing_) return;
    syncing_ = true;
    table_->reloadData();
    table_->selectRowIndexes(list_->selectedRows(), false);
    fillNewPluginMenu();
    syncing_ = false;
}

long ProjPluginsView::numberOfRowsInTableView(ui::TableView*) { return list_->numberOfRows(); }

Value ProjPluginsView::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    return column ? Value(list_->objectValue(column->identifier(), row)) : Value();
}

void ProjPluginsView::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (column) list_->setObjectValue(value.toString(), column->identifier(), row);
}

// The rows go into the list before its own handler is called, so the handler works from the new
// selection.
void ProjPluginsView::tableViewSelectionDidChange(ui::TableView* table) {
    if (syncing_ || !table) return;
    list_->selectRowIndexes(table->selectedRowIndexes());
    list_->tableViewSelectionDidChange();
}

void ProjPluginsView::tableViewDeleteKeyPressed(ui::TableView*) {
    list_->deleteSelectedPlugins();
    reload();
}
