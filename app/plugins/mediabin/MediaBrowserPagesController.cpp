/*
 * Lists the pages, or a search's results while one is set, as table rows, and turns the row
 * selection into what the clip grid shows. Rows are indexes into listed(), which is built anew on
 * each call, so a row becomes a file only after a bounds check against the current list. Renaming,
 * adding and deleting pages are refused during a search, while drags, drops and the collection
 * file work on either list. Changes reported by the page controller or the search are merged into
 * one reload on the main queue.
 */
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "app/plugins/mediabin/MBConfirmRemoval.h"

#include "app/foundation/controls/RowDropTableView.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/mediabin/MBDropPaths.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSprite.h"

Ref<MediaBrowserPagesController> MediaBrowserPagesController::make(const Ref<ui::TableView>& table,
                                                                   const Ref<MediaBrowserTriggerView>& grid) {
    Ref<MediaBrowserPagesController> c = makeObject<MediaBrowserPagesController>();
    c->table_ = table;
    c->grid_ = grid;
    if (grid) grid->setPagesController(c);
    // Without a default page controller the list still works: pages() is empty and the table shows
    // its placeholder text.
    if (Ref<KXPageController> pages = KXPageController::defaultController()) {
        c->controller_ = pages;
        pages->addDelegate(c, false);
    }
    if (table) {
        table->setDataSource(WeakRef<ui::TableViewDataSource>(c));
        table->setDelegate(WeakRef<ui::TableViewDelegate>(c));
        table->setAllowsMultipleSelection(true);
        c->menu_ = ui::Menu::initWithTitle("Pages");
        // The controller keeps menu_ and the menu keeps this action, so a strong capture here
        // would make a cycle that holds both alive.
        WeakRef<MediaBrowserPagesController> weak = c;
        c->menu_->addItemWithTitle("Write Selection as Collection...", ui::Action([weak](Object*) {
                                       if (Ref<MediaBrowserPagesController> self = weak.lock())
                                           self->writeSelectedFilesToDisk();
                                   }));
        table->setMenu(c->menu_);
        if (auto drops = std::dynamic_pointer_cast<RowDropTableView>(table)) {
            WeakRef<RowDropTableView> weakTable = drops;
            std::vector<std::string> types = mbdrop::acceptedTypes();
            // Drops take two routes into acceptDrop. The handler given here serves drops between
            // rows (onRow false), where the row is an insertion index; the pair given to
            // setRowDrops serves drops on a row (onRow true), where that row's file is the target.
            drops->setRowDrags({types,
                                [weak](const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
                                    Ref<MediaBrowserPagesController> self = weak.lock();
                                    return self && self->writeRowsToPasteboard(rows, pasteboard);
                                },
                                [weak, weakTable](const ui::Pasteboard& pasteboard, long row) {
                                    Ref<MediaBrowserPagesController> self = weak.lock();
                                    Ref<RowDropTableView> t = weakTable.lock();
                                    return self && t &&
                                           self->acceptDrop(pasteboard, row, false, t->dropSourceOperationMask(),
                                                            t->dropIsLocal());
                                }});
            drops->setRowDrops(
                [weak](long row) {
                    Ref<MediaBrowserPagesController> self = weak.lock();
                    return self && self->validateDrop(row, true);
                },
                [weak, weakTable](const ui::Pasteboard& pasteboard, long row, unsigned mask) {
                    Ref<MediaBrowserPagesController> self = weak.lock();
                    Ref<RowDropTableView> t = weakTable.lock();
                    return self && t && self->acceptDrop(pasteboard, row, true, mask, t->dropIsLocal());
                });
        }
        // The rows are loaded before one is selected. If the grid's current directory is not among
        // the pages, no row matches it.
        table->reloadData();
        if (grid)
            if (Ref<KXFile> current = grid->currentDirectoryFile()) c->selectPages({current});
    }
    return c;
}

void MediaBrowserPagesController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    if (Ref<KXPageController> pages = controller_.lock()) pages->removeDelegate(selfRef<Object>(), false);
    // A search still listed has this controller as its delegate since setSearch; earlier ones were
    // let go when they were replaced.
    if (Ref<KXFile> s = search()) s->removeDelegate(selfRef<Object>());
    if (Ref<ui::TableView> table = tableView()) {
        table->setDataSource({});
        table->setDelegate({});
        table->setMenu(nullptr);
        if (auto drops = std::dynamic_pointer_cast<RowDropTableView>(table)) {
            drops->setRowDrags({});
            drops->setRowDrops({}, {});
        }
    }
}

Ref<KXPageController> MediaBrowserPagesController::pageController() const { return controller_.lock(); }

// Entries that are not pages are left out, so row k is the k-th page and not the k-th entry: for
// page, other, page the rows are 0 and 1, and row 1 is the third entry.
std::vector<Ref<KXFile>> MediaBrowserPagesController::pages() const {
    std::vector<Ref<KXFile>> out;
    if (Ref<KXPageController> c = pageController(); c && !deleted())
        for (const Ref<KXFile>& f : c->contents())
            if (f && f->type() == kxfiletype::Page) out.push_back(f);
    return out;
}

Ref<KXFile> MediaBrowserPagesController::search() const {
    // The lock covers only the copying of the reference; the caller then works on its own Ref,
    // even if setSearch swaps the member meanwhile.
    std::lock_guard guard(searchLock_);
    return search_;
}

std::vector<Ref<KXFile>> MediaBrowserPagesController::listed() const {
    // A search with no results gives an empty list; it does not fall back to the pages.
    if (Ref<KXFile> s = search()) return deleted() ? std::vector<Ref<KXFile>>() : s->contents();
    return pages();
}

void MediaBrowserPagesController::setSearch(const Ref<KXFile>& next) {
    if (deleted()) return;
    Ref<KXFile> previous;
    {
        // Only the swap happens under the lock. The reload below asks listed(), which calls
        // search() and takes searchLock_ again, so the lock must be released before it.
        std::lock_guard guard(searchLock_);
        if (next == search_) return;
        previous = std::exchange(search_, next);
    }
    if (previous) previous->removeDelegate(selfRef<Object>());
    if (next) next->addDelegate(selfRef<Object>());
    // Selected row numbers belong to the old list; kept over the reload, row 3 would stand for
    // another file. The empty selection itself leaves the grid as it is, see
    // tableViewSelectionDidChange.
    if (Ref<ui::TableView> table = tableView()) table->deselectAll();
    reloadData();
    // Back on the pages, the row of the directory the grid is showing is selected again.
    if (!next)
        if (Ref<MediaBrowserTriggerView> grid = grid_.lock()) selectPages({grid->currentDirectoryFile()});
}

std::vector<Ref<KXFile>> MediaBrowserPagesController::selectedPages() const {
    std::vector<Ref<KXFile>> out;
    Ref<ui::TableView> table = tableView();
    if (!table) return out;
    const std::vector<Ref<KXFile>> all = listed();
    // The bounds check also drops the placeholder row: with an empty list row 0 can be selected,
    // but stands for no file.
    for (long row : table->selectedRowIndexes())
        if (row >= 0 && size_t(row) < all.size()) out.push_back(all[size_t(row)]);
    return out;
}

void MediaBrowserPagesController::reloadData() {
    if (deleted()) return;
    if (Ref<ui::TableView> table = tableView()) table->reloadData();
}

// ---- table

long MediaBrowserPagesController::numberOfRowsInTableView(ui::TableView*) {
    if (deleted()) return 0;
    // At least one row, so that an empty list has a place for the text objectValueForTableColumn
    // returns: no pages give 1 row, three pages give 3.
    return std::max<long>(1, long(listed().size()));
}

Value MediaBrowserPagesController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    if (deleted() || !column || column->identifier() != kNameColumn) return {};
    const std::vector<Ref<KXFile>> all = listed();
    if (all.empty()) {
        // An empty list explains itself: a search still loading says so, a finished search or an
        // empty page controller gives "No results.", and the last text appears only when there is
        // neither.
        Ref<KXFile> s = search();
        if (s && s->status() == kxfilestatus::Loading) return Value("Loading...");
        return Value(s || pageController() ? "No results." : "Not viewing a directory");
    }
    return row >= 0 && size_t(row) < all.size() ? Value(all[size_t(row)]->fileName()) : Value();
}

std::string MediaBrowserPagesController::toolTipForCell(ui::TableView*, ui::TableColumn*, long row) {
    if (deleted()) return {};
    const std::vector<Ref<KXFile>> all = listed();
    return row >= 0 && size_t(row) < all.size() ? all[size_t(row)]->filePath() : std::string();
}

void MediaBrowserPagesController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                 const Value& value) {
    // Only pages are renamed here, not search results, which is why pages() can stand in for
    // listed() below.
    if (deleted() || !column || column->identifier() != kNameColumn || MediaBrowser::lockScreenActive() || search())
        return;
    const std::vector<Ref<KXFile>> all = pages();
    Ref<KXPageController> c = pageController();
    if (!c || row < 0 || size_t(row) >= all.size() || all[size_t(row)]->isReadOnly()) return;
    const std::string name = value.toString();
    // An edit ended without a change, or with an empty cell, stops here and logs nothing.
    if (name.empty() || name == all[size_t(row)]->fileName()) return;
    if (!c->isThisNameUnique(name)) {
        KXLog("\t\terr: a page named '%s' exists already", name.c_str());
        return;
    }
    all[size_t(row)]->setFileName(name);
    // The grid shows page names in its own items and menu, so both are refreshed with the new
    // name.
    if (Ref<MediaBrowserTriggerView> grid = grid_.lock()) {
        grid->updatePageItems();
        grid->updatePageMenu();
    }
    reloadData();
}

void MediaBrowserPagesController::tableViewSelectionDidChange(ui::TableView*) {
    Ref<MediaBrowserTriggerView> grid = grid_.lock();
    if (deleted() || !grid) return;
    const std::vector<Ref<KXFile>> chosen = selectedPages();
    // An empty selection keeps what the grid shows. Clearing the selection in setSearch and
    // clicking the placeholder row both end here.
    if (chosen.empty()) return;
    if (search()) {
        // A result that is no folder shows its folder.
        Ref<KXFile> first = chosen.front();
        if (chosen.size() == 1) {
            grid->setCurrentDirectoryFile(first->isDirectory() ? first : first->parent());
        } else {
            grid->loadFiles(chosen);
        }
        return;
    }
    // The pages pop-up follows the table: one page shows its title, while several fit no single
    // entry, hence index -1. During a search the pop-up is not touched.
    if (chosen.size() == 1) {
        grid->setCurrentDirectoryFile(chosen.front());
        grid->pagesPopUpButton()->chooseTitle(chosen.front()->fileName(), false);
    } else {
        grid->loadFiles(chosen);
        grid->pagesPopUpButton()->chooseIndex(-1, false);
    }
}

void MediaBrowserPagesController::selectPages(const std::vector<Ref<KXFile>>& wanted) {
    Ref<ui::TableView> table = tableView();
    if (deleted() || !table) return;
    // Files are matched by identity against the pages; a null or a file that is no page adds no
    // row.
    const std::vector<Ref<KXFile>> all = pages();
    std::set<long> rows;
    for (size_t k = 0; k < all.size(); ++k)
        if (std::find(wanted.begin(), wanted.end(), all[k]) != wanted.end()) rows.insert(long(k));
    table->selectRowIndexes(rows, false);
}

// ---- plus and minus

// On the press only (the bar reports every mouse action).
void MediaBrowserPagesController::barPlusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    // A null sprite counts as a press, so a call without one still adds a page.
    if (!sprite || sprite->lastActionType() == kKXSpriteMouseDown) addPage();
}
void MediaBrowserPagesController::barMinusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    if (!sprite || sprite->lastActionType() == kKXSpriteMouseDown) deleteSelectedPages();
}

void MediaBrowserPagesController::addPage() {
    Ref<KXPageController> c = pageController();
    if (deleted() || !c || MediaBrowser::lockScreenActive() || search()) return;
    Ref<KXMediaPage> page = c->addNewEmptyPage();
    if (!page) return;
    // The table has to know the new row before selectPages can select it.
    reloadData();
    selectPages({page});
}

// The selection wins over the clicked row: with rows 1 and 2 selected and row 5 clicked the result
// is 1 and 2; with none selected it is 5. A negative clickedRow means no row was clicked.
std::vector<long> MediaBrowserPagesController::rowsToActOn() const {
    Ref<ui::TableView> table = tableView();
    if (!table) return {};
    std::vector<long> rows(table->selectedRowIndexes().begin(), table->selectedRowIndexes().end());
    if (rows.empty() && table->clickedRow() >= 0) rows.push_back(table->clickedRow());
    return rows;
}

void MediaBrowserPagesController::deleteSelectedPages() {
    Ref<KXPageController> c = pageController();
    if (deleted() || !c || search()) return;
    if (MediaBrowser::lockScreenActive()) {
        KXLog("\t\terr: pages are not removed while the lock screen is up");
        return;
    }
    // Rows are turned into files before the question is asked, so the deletion acts on the files
    // that were confirmed, whatever the row numbers are by then.
    const std::vector<Ref<KXFile>> all = pages();
    std::vector<Ref<KXFile>> doomed;
    for (long row : rowsToActOn())
        if (row >= 0 && size_t(row) < all.size()) doomed.push_back(all[size_t(row)]);
    if (doomed.empty()) return;
    if (!confirmRemoval(doomed, "pages")) return;
    c->deletePages(doomed, false);
    const std::vector<Ref<KXFile>> left = pages();
    // Deleting the last page asks for a new empty one in its place; addPage does its own reload
    // and selection. Otherwise the first remaining page is selected.
    if (left.empty()) {
        addPage();
        return;
    }
    reloadData();
    selectPages({left.front()});
}

// ---- the page list

// A search runs while its results are listed; the pages need nothing loaded.
int64_t MediaBrowserPagesController::statusForFile(const Ref<KXFile>& file) {
    // The null test matters: with no search running search() is null too, and a null file would
    // otherwise compare equal and count as loaded.
    return file && file == search() ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

void MediaBrowserPagesController::fileDidChange(const Ref<KXFile>& file) {
    if (deleted() || !file || (file != pageController() && file != search())) return;
    // Only the first change queues a reload; later ones return here until the queued block has
    // run, so ten changes in a row cost one reload.
    if (reloadPending_.exchange(true)) return;
    WeakRef<MediaBrowserPagesController> weak = weakSelf<MediaBrowserPagesController>();
    dispatch::async(dispatch::main(), [weak] {
        Ref<MediaBrowserPagesController> self = weak.lock();
        if (!self) return;
        // Cleared before the reload, so a change that arrives while the table is reading queues
        // another pass instead of being lost.
        self->reloadPending_ = false;
        std::vector<Ref<KXFile>> keep = self->selectedPages();
        self->reloadData();
        self->selectPages(keep);
    });
}

// ---- drags, drops and the collection file

Ref<KXFile> MediaBrowserPagesController::listedDirectory() const {
    if (Ref<KXFile> s = search()) return s;
    return pageController();
}

// Unlike deleteSelectedPages this resolves rows against listed(), so search results can be written
// to a collection too.
std::vector<Ref<KXFile>> MediaBrowserPagesController::itemsToActOn() const {
    const std::vector<Ref<KXFile>> all = listed();
    std::vector<Ref<KXFile>> out;
    for (long row : rowsToActOn())
        if (row >= 0 && size_t(row) < all.size()) out.push_back(all[size_t(row)]);
    return out;
}

bool MediaBrowserPagesController::writeRowsToPasteboard(const std::vector<long>& rows,
                                                        ui::Pasteboard& pasteboard) const {
    if (deleted() || MediaBrowser::lockScreenActive()) return false;
    const std::vector<Ref<KXFile>> all = listed();
    Value::Array paths;
    for (long row : rows)
        if (row >= 0 && size_t(row) < all.size())
            if (const std::string p = all[size_t(row)]->filePath(); !p.empty()) paths.push_back(Value(p));
    // With no usable path the pasteboard is left untouched, since its types are declared only
    // after this test.
    if (paths.empty()) return false;
    pasteboard.declareTypes({kFileDragType});
    return pasteboard.setPropertyList(Value(std::move(paths)), kFileDragType);
}

// A drop between rows aims at the listed directory, a drop on a row at that row's file, and either
// must be a writable directory. With an empty list a drop on the placeholder row finds no file and
// is refused, while one between rows can still go into the directory.
Ref<KXFile> MediaBrowserPagesController::dropTarget(long row, bool onRow) const {
    if (deleted() || MediaBrowser::lockScreenActive()) return nullptr;
    Ref<KXFile> target = listedDirectory();
    if (target && onRow) {
        const std::vector<Ref<KXFile>> all = listed();
        target = row >= 0 && size_t(row) < all.size() ? all[size_t(row)] : nullptr;
    }
    return target && target->isDirectory() && !target->isReadOnly() ? target : nullptr;
}

bool MediaBrowserPagesController::validateDrop(long row, bool onRow) const { return dropTarget(row, onRow) != nullptr; }

bool MediaBrowserPagesController::acceptDrop(const ui::Pasteboard& pasteboard, long row, bool onRow, unsigned mask,
                                             bool local) {
    // The target is worked out again instead of being taken over from validateDrop, as the list or
    // the lock screen may have changed during the drag.
    const Ref<KXFile> target = dropTarget(row, onRow);
    if (!target) return false;
    const std::optional<std::vector<std::string>> paths = mbdrop::pathsOf(pasteboard);
    if (!paths || paths->empty()) {
        KXLog("\t\terr: the pages list refused a drop that names no paths");
        return false;
    }
    // On a row only a mask of exactly copy copies, and any other moves. Between rows a drag that
    // is not local copies whatever its mask.
    const bool copy = onRow ? mask == ui::kDragOperationCopy
                            : !local || mask == ui::kDragOperationMove || mask == ui::kDragOperationCopy;
    // -1 names no position, as a drop on a row only says which folder; a drop between rows passes
    // its row on, so row 2 becomes index 2.
    const long index = onRow ? -1 : row;
    // Pages and the page controller each have their own copy and move calls; for a target of
    // another kind nothing is copied or moved and the drop returns false.
    if (auto page = std::dynamic_pointer_cast<KXMediaPage>(target)) {
        copy ? page->copyFilesAtPathsToIndex(*paths, index) : page->moveFilesAtPathsToIndex(*paths, index);
        return true;
    }
    if (auto list = std::dynamic_pointer_cast<KXPageController>(target)) {
        copy ? list->copyFilesAtPathsToIndex(*paths, index) : list->moveFilesAtPathsToIndex(*paths, index);
        return true;
    }
    return false;
}

void MediaBrowserPagesController::writeSelectedFilesToDisk() {
    // Tested before the panel opens, so it is not shown when there is nothing to write.
    if (deleted() || !listedDirectory() || itemsToActOn().empty()) return;
    WeakRef<MediaBrowserPagesController> weak = weakSelf<MediaBrowserPagesController>();
    // The items are gathered when the callback runs, not now, so they reflect the selection at
    // that moment; if the controller is gone by then the list is empty.
    MediaBrowserTriggerView::saveCollectionFromPanel([weak] {
        Ref<MediaBrowserPagesController> self = weak.lock();
        return self && !self->deleted() ? self->itemsToActOn() : std::vector<Ref<KXFile>>();
    });
}
