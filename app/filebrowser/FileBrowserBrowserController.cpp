/*
 * Presents a chain of library directories as side-by-side tables and keeps the two in step.
 * loadFile and updateToIndexPaths replace the chain under lock_, register this object with the
 * items they keep, drop it from those they leave, and then have rebuildOnMain bring the tables in
 * line. A click runs the same loop: tableViewSelectionDidChange turns table rows into index paths
 * and passes them to updateToIndexPaths. The tables store no items; they ask by column and row,
 * and the answer is looked up in hierarchy_ at that moment. Library callbacks read the same lists,
 * so a list has to be updated before the matching addDelegate or removeDelegate call.
 */
#include "app/filebrowser/FileBrowserBrowserController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileLoadingWindow.h"
#include "app/filebrowser/LibraryDirectories.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/gfx/Context.h"

namespace fbcell {
// Compares how far each side would have to shrink and lets the tighter one fill the box. An image
// of 400 x 200 in a 17 x 17 box has ratios of about 23.5 and 11.8, so the width becomes 17 and the
// height 17 / 400 * 200 = 8.5. Images smaller than the box are enlarged by the same rule.
gfx::Size fittedSize(gfx::Size image, gfx::Size box) {
    if (image.width <= 0 || image.height <= 0 || box.width <= 0 || box.height <= 0) return {0, 0};
    if (image.width / box.width > image.height / box.height) return {box.width, box.width / image.width * image.height};
    return {box.height / image.height * image.width, box.height};
}

Ref<ui::Image> fittedImage(const Ref<ui::Image>& image, gfx::Size box) {
    if (!image) return nullptr;
    const gfx::Size s = fittedSize(image->size(), box);
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // Rounding could take a very flat image to zero pixels: 1000 x 10 in a box of 17 gives a
    // height of 0.17. Raising each side to at least 1 keeps the result drawable.
    return image->scaledTo(std::max(1, int(std::lround(s.width))), std::max(1, int(std::lround(s.height))));
}
}  // namespace fbcell

namespace {
// Each table has just this one column, which is why the data source and drawCell leave their
// column argument unnamed.
constexpr const char* kColumnIdentifier = "fileName";
}  // namespace

// Builds only the outer scroll view and the empty strip inside it; the tables come later from
// rebuildColumns, once loadFile has set a base. Without a parent the view is still created and can
// be reached through view().
Ref<FileBrowserBrowserController> FileBrowserBrowserController::make(const Ref<ui::View>& parent,
                                                                     const gfx::Rect& frame) {
    auto c = makeObject<FileBrowserBrowserController>();
    c->scroll_ = ui::ScrollView::initWithFrame(frame);
    c->scroll_->setHasHorizontalScroller(true);
    c->strip_ = ui::View::initWithFrame(gfx::Rect({0, 0}, frame.size));
    c->scroll_->setDocumentView(c->strip_);
    if (parent) parent->addSubview(c->scroll_);
    return c;
}

// Empties the model under lock_ but makes the calls into library items after releasing it.
// statusForFile takes the same non-recursive mutex, so an item asking for its status from inside
// such a call would otherwise deadlock.
void FileBrowserBrowserController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::vector<Ref<KXFile>> watched;
    Ref<KXFile> base;
    {
        std::lock_guard guard(lock_);
        watched = hierarchy_;
        watched.insert(watched.end(), visible_.begin(), visible_.end());
        base.swap(base_);
        hierarchy_.clear();
        visible_.clear();
        selected_.clear();
        current_ = nullptr;
    }
    // The removals need a strong reference to hand over. If no owner is left, lock() gives null
    // and they are skipped.
    if (Ref<Object> self = weak_from_this().lock()) {
        for (const Ref<KXFile>& f : watched) f->removeDelegate(self);
        if (base) base->removeDelegate(self);
    }
    // Purged only after this object has stopped being a delegate of the base, the same order
    // loadFile follows for a base it replaces.
    if (base) KXFileManager::defaultManager()->purgeFile(base);
    // The tables are not taken out of their parent view here, so they are cut off from this object
    // instead and stop asking it for rows or drawing.
    for (const Ref<ui::TableView>& t : tables_) {
        t->setDataSource({});
        t->setDelegate({});
    }
    Object::prepareToBeDeleted();
}

// ---- model

void FileBrowserBrowserController::loadFile(const Ref<KXFile>& file) {
    if (objectDeleted()) return;
    // A null file passes through unchanged and later empties the columns. A file without a usable
    // parent directory ends the same way, because the next check turns anything that is not a
    // directory into null.
    Ref<KXFile> directory = file && !file->isDirectory() ? file->parent() : file;
    if (directory && !directory->isDirectory()) directory = nullptr;
    Ref<Object> self = selfRef<Object>();
    clearVisible();
    Ref<KXFile> old;
    std::vector<Ref<KXFile>> left;
    {
        std::lock_guard guard(lock_);
        // Loading the current base again leaves old null, so the base is neither unregistered nor
        // purged while it is still shown.
        if (base_ && base_ != directory) old = base_;
        left = hierarchy_;
        base_ = current_ = directory;
        basePath_ = currentPath_ = directory ? directory->filePath() : std::string();
        hierarchy_.clear();
        if (directory) hierarchy_.push_back(directory);
        selected_.clear();
        selectionPath_.clear();
    }
    // Registered once listed: the item asks at once what it should load.
    if (directory) directory->addDelegate(self);
    // Runs after hierarchy_ has been replaced, so an item that asks for its status meanwhile is
    // already told NotLoaded. The new base may have been somewhere in the old chain and must keep
    // the registration it was just given.
    for (const Ref<KXFile>& f : left)
        if (f != directory) f->removeDelegate(self);
    if (old) {
        old->removeDelegate(self);
        KXFileManager::defaultManager()->purgeFile(old);
    }
    rebuildOnMain();
    // Called directly on the caller's thread and outside lock_, so the handler may use the
    // getters. The directory is null when the columns were emptied.
    if (handler_) handler_(directory, {});
}

// Takes the position of the file among its siblings as a one-step path: the third item of the
// parent gives {2}. On this route the selection handler runs twice, first from loadFile with
// nothing selected and then with the file chosen.
void FileBrowserBrowserController::goToFile(const Ref<KXFile>& file) {
    if (!file) return;
    Ref<KXFile> parent = file->parent();
    // Held as a local vector so that the iterator found in it stays valid across loadFile, which
    // may purge the previous base.
    const std::vector<Ref<KXFile>> siblings = parent ? parent->contents() : std::vector<Ref<KXFile>>{};
    auto at = std::find(siblings.begin(), siblings.end(), file);
    if (at == siblings.end()) {
        // loadFile applies its own rule here too, so a file that is not a directory still ends up
        // with its parent as base.
        loadFile(file);
        return;
    }
    loadFile(parent);
    updateToIndexPath({long(at - siblings.begin())});
}

// Rebuilds the whole chain from the base. With the path {2, 0}, where item 2 is a directory and
// its item 0 a plain file, the chain becomes base, directory, file; the directory is the current
// one and the file the only selected item. Without a base it returns after emptying the visible
// list, and the handler is not called.
void FileBrowserBrowserController::updateToIndexPaths(const std::vector<std::vector<long>>& paths) {
    clearVisible();
    Ref<KXFile> base = baseFile();
    if (!base) return;
    std::vector<Ref<KXFile>> hierarchy{base};
    Ref<KXFile> item = base, deepest = base, chosen;
    const std::vector<long> first = paths.empty() ? std::vector<long>{} : paths.front();
    std::vector<long> walked;
    // Only steps that lead to an item are recorded in walked. An index with no item ends the walk,
    // as does a plain file, so {2, 9} over a directory of four items is kept as {2} and
    // selectionPath_ matches the chain.
    for (long index : first) {
        Ref<KXFile> next = index >= 0 ? item->fileAtIndex(size_t(index)) : nullptr;
        if (!next) break;
        walked.push_back(index);
        hierarchy.push_back(next);
        item = chosen = next;
        if (next->isDirectory())
            deepest = next;
        else
            break;
    }
    std::vector<Ref<KXFile>> selected;
    if (paths.size() > 1) {
        // The lead path is resolved again along with the others, so selected holds them all in the
        // order given. A path that breaks off, or an empty one that stays at the base, adds
        // nothing.
        for (const std::vector<long>& p : paths) {
            Ref<KXFile> at = base;
            for (long index : p) {
                at = at && index >= 0 ? at->fileAtIndex(size_t(index)) : nullptr;
                if (!at) break;
            }
            if (at && at != base) selected.push_back(at);
        }
    }
    // A multiple selection needs at least two items that were really found; with fewer, the result
    // is the end of the lead path, or nothing if the walk never left the base.
    if (selected.size() < 2) {
        selected.clear();
        if (chosen) selected.push_back(chosen);
    }
    std::vector<Ref<KXFile>> left;
    {
        std::lock_guard guard(lock_);
        // Collects the items that drop out of the chain before it is overwritten. Their delegates
        // are removed further down, once the lock is released.
        for (const Ref<KXFile>& f : hierarchy_)
            if (std::find(hierarchy.begin(), hierarchy.end(), f) == hierarchy.end()) left.push_back(f);
        hierarchy_ = hierarchy;
        selectionPath_ = walked;
        selected_ = selected;
        if (deepest != current_) {
            current_ = deepest;
            currentPath_ = deepest->filePath();
        }
    }
    Ref<Object> self = selfRef<Object>();
    // The whole chain is registered, including items that were in it before: a chosen file can
    // also have been in the visible list, in which case clearVisible has just removed this object
    // from it.
    for (const Ref<KXFile>& f : hierarchy) f->addDelegate(self);
    for (const Ref<KXFile>& f : left) f->removeDelegate(self);
    rebuildOnMain();
    if (handler_) handler_(deepest, selected);
}

// This getter and those after it return copies made under lock_, so a caller can loop over a list
// or call into the items without holding the mutex.
Ref<KXFile> FileBrowserBrowserController::baseFile() const {
    std::lock_guard guard(lock_);
    return base_;
}
Ref<KXFile> FileBrowserBrowserController::currentFile() const {
    std::lock_guard guard(lock_);
    return current_;
}
std::string FileBrowserBrowserController::basePath() const {
    std::lock_guard guard(lock_);
    return basePath_;
}
std::string FileBrowserBrowserController::currentPath() const {
    std::lock_guard guard(lock_);
    return currentPath_;
}
std::vector<Ref<KXFile>> FileBrowserBrowserController::displayHierarchy() const {
    std::lock_guard guard(lock_);
    return hierarchy_;
}
std::vector<Ref<KXFile>> FileBrowserBrowserController::visibleFiles() const {
    std::lock_guard guard(lock_);
    return visible_;
}
std::vector<Ref<KXFile>> FileBrowserBrowserController::selectedFiles() const {
    std::lock_guard guard(lock_);
    return selected_;
}

// Column k shows the contents of hierarchy_[k]. The last entry can be a plain file, which opens no
// column, so it gives null just like an index out of range.
Ref<KXFile> FileBrowserBrowserController::directoryOfColumn(long column) const {
    std::lock_guard guard(lock_);
    if (column < 0 || size_t(column) >= hierarchy_.size()) return nullptr;
    const Ref<KXFile>& f = hierarchy_[size_t(column)];
    return f->isDirectory() ? f : nullptr;
}

// A plain file can only stand at the end of the chain, because the walk stops there. The count
// therefore also bounds the valid column indexes: base, directory, file gives 2, for columns 0 and
// 1.
long FileBrowserBrowserController::numberOfColumns() const {
    std::lock_guard guard(lock_);
    return long(
        std::count_if(hierarchy_.begin(), hierarchy_.end(), [](const Ref<KXFile>& f) { return f->isDirectory(); }));
}

// A table no longer in tables_ arrives here as column -1 and gets zero rows.
long FileBrowserBrowserController::numberOfRowsInColumn(long column) const {
    Ref<KXFile> dir = directoryOfColumn(column);
    return dir ? long(dir->contentsCount()) : 0;
}

Ref<KXFile> FileBrowserBrowserController::itemAt(long column, long row) const {
    Ref<KXFile> dir = directoryOfColumn(column);
    return dir && row >= 0 ? dir->fileAtIndex(size_t(row)) : nullptr;
}

// Cells are drawn again and again; the false for an item already listed lets drawCell register
// with it once per listing.
bool FileBrowserBrowserController::addVisible(const Ref<KXFile>& file) {
    {
        std::lock_guard guard(lock_);
        if (std::find(visible_.begin(), visible_.end(), file) != visible_.end()) return false;
        visible_.push_back(file);
    }
    return true;
}

// The list is swapped out before the delegates are removed, so statusForFile no longer counts
// these items as visible. One that is also in the hierarchy still reports Loaded.
void FileBrowserBrowserController::clearVisible() {
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard guard(lock_);
        old.swap(visible_);
    }
    Ref<Object> self = selfRef<Object>();
    for (const Ref<KXFile>& f : old) f->removeDelegate(self);
}

// ---- view

Ref<ui::TableView> FileBrowserBrowserController::columnTable(long column) const {
    return column >= 0 && size_t(column) < tables_.size() ? tables_[size_t(column)] : nullptr;
}

// Gives -1 for an unknown table, a value that directoryOfColumn and itemAt accept and answer with
// null.
long FileBrowserBrowserController::columnOfTable(const ui::TableView* table) const {
    for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i].get() == table) return long(i);
    return -1;
}

void FileBrowserBrowserController::setZoom(int zoom) {
    // Stored as well as applied to the present tables, because rebuildColumns reads it for tables
    // it makes later and drawCell for the icon size.
    iconSide_ = FileBrowser::rowHeightForZoom(zoom);
    for (const Ref<ui::TableView>& t : tables_) {
        t->setRowHeight(iconSide_);
        t->setNeedsDisplay();
    }
}

// The block holds only a weak reference, so a pending rebuild does not keep the controller alive
// and does nothing if the controller is gone or marked deleted by then.
void FileBrowserBrowserController::rebuildOnMain() {
    WeakRef<FileBrowserBrowserController> weak = weakSelf<FileBrowserBrowserController>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<FileBrowserBrowserController> self = weak.lock(); self && !self->objectDeleted())
            self->rebuildColumns();
    });
}

// Adds or removes tables at the right end only and reuses the rest, so a table keeps its column
// index for life. What a reused table shows changes through reloadData, since its rows are looked
// up in the new chain.
void FileBrowserBrowserController::rebuildColumns() {
    if (!strip_) return;
    const long columns = numberOfColumns();
    const double height = scroll_->frame().size.height - 16;
    while (long(tables_.size()) > columns) {
        // The local reference keeps the table alive after pop_back until its holder has left the
        // strip. menus_ shrinks in the same step because both vectors share their indexes.
        Ref<ui::TableView> t = tables_.back();
        tables_.pop_back();
        if (ui::View* holder = t->superview()) holder->removeFromSuperview();
        menus_.pop_back();
    }
    while (long(tables_.size()) < columns) {
        const double x = double(tables_.size()) * kColumnWidth;
        Ref<ui::ScrollView> holder = ui::ScrollView::initWithFrame(gfx::Rect(x, 0, kColumnWidth - 2, height));
        holder->setHasVerticalScroller(true);
        Ref<ui::TableView> t = ui::TableView::initWithFrame(gfx::Rect(0, 0, kColumnWidth - 18, height));
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(kColumnIdentifier);
        c->setWidth(kColumnWidth - 20);
        t->addTableColumn(c);
        t->setRowHeight(iconSide_);
        t->setAllowsMultipleSelection(true);
        t->setDataSource(weakSelf<ui::TableViewDataSource>());
        t->setDelegate(weakSelf<ui::TableViewDelegate>());
        // The table is not in tables_ yet, so the size is exactly the index it is about to get,
        // and the menu actions are bound to that column.
        menus_.push_back(makeMenu(long(tables_.size())));
        t->setMenu(menus_.back());
        holder->setDocumentView(t);
        strip_->addSubview(holder);
        tables_.push_back(t);
    }
    // At least as wide as the visible area, and wider when the columns need it: five columns take
    // 5 * 190 = 950, which a view 600 wide has to scroll.
    strip_->setFrameSize({std::max(scroll_->frame().size.width, double(columns) * kColumnWidth), height});
    std::vector<long> path;
    {
        std::lock_guard guard(lock_);
        path = selectionPath_;
    }
    // Marks the selection calls below as the controller's own. Without the flag, a change notice
    // they raise would be taken for a click and start updateToIndexPaths again in the middle of
    // the rebuild.
    rebuilding_ = true;
    for (size_t i = 0; i < tables_.size(); ++i) {
        tables_[i]->reloadData();
        // The path can be one shorter than the number of tables. After choosing directory 2 in the
        // base the path is {2} with two tables: the first shows row 2 selected, and the newly
        // opened one has no selection.
        if (i < path.size()) {
            // A column whose chosen row is one of several selected keeps the others.
            if (!tables_[i]->isRowSelected(path[i])) tables_[i]->selectRowIndex(path[i]);
        } else {
            tables_[i]->deselectAll();
        }
    }
    rebuilding_ = false;
    strip_->setNeedsDisplay();
}

long FileBrowserBrowserController::numberOfRowsInTableView(ui::TableView* table) {
    return numberOfRowsInColumn(columnOfTable(table));
}

Value FileBrowserBrowserController::objectValueForTableColumn(ui::TableView* table, ui::TableColumn*, long row) {
    Ref<KXFile> item = itemAt(columnOfTable(table), row);
    return item ? Value(item->fileName()) : Value();
}

void FileBrowserBrowserController::tableViewSelectionDidChange(ui::TableView* table) {
    if (rebuilding_) return;
    const long column = columnOfTable(table);
    if (column < 0) return;
    std::vector<long> prefix;
    {
        std::lock_guard guard(lock_);
        // Keeps the choices made to the left of the clicked column and drops the rest. With the
        // path {2, 0, 4}, a click on row 3 of column 1 keeps {2} and leads to {2, 3}, which closes
        // the columns further right.
        prefix.assign(selectionPath_.begin(),
                      selectionPath_.begin() + std::min<long>(column, long(selectionPath_.size())));
    }
    // The stored path does not reach this column, so there is no known way from the base to the
    // clicked row.
    if (long(prefix.size()) < column) return;
    std::vector<std::vector<long>> paths;
    // The row clicked last leads the walk; the others only count for the preview.
    const long lead = table->selectedRow();
    if (lead >= 0) {
        paths.push_back(prefix);
        paths.back().push_back(lead);
    }
    for (long row : table->selectedRowIndexes())
        if (row != lead) {
            paths.push_back(prefix);
            paths.back().push_back(row);
        }
    // With no row left selected, the path ends at the column's own directory, which becomes the
    // current one; in column 0 that is an empty path, meaning the base alone.
    if (paths.empty()) paths.push_back(prefix);
    updateToIndexPaths(paths);
}

// Each item is drawn with its icon fitted into a square of the icon side, then its name. An
// item with no cached thumbnail that is not a directory is kept loaded while it is listed,
// which makes its thumbnail.
bool FileBrowserBrowserController::drawCell(ui::TableView* table, ui::TableColumn*, long row, const gfx::Rect& cellRect,
                                            gfx::Context& ctx) {
    Ref<KXFile> item = itemAt(columnOfTable(table), row);
    if (!item) return false;
    // addVisible comes last because it changes the list: an item is added only when it is no
    // directory and has no cached thumbnail.
    if (!item->isDirectory() && !item->loadCachedThumbnailIfAvailable() && addVisible(item)) {
        // The browser's own loads open no loading window.
        FileLoadingWindow::shared()->skipNextLoadingWindow();
        // Done after the item is listed and the loading window is skipped, because registering
        // makes the item ask for its status at once, and being listed is what gets the answer
        // Loaded.
        item->addDelegate(selfRef<Object>());
    }
    const double side = std::min(iconSide_, cellRect.size.height);
    const Value::Data icon = item->iconForDisplay();
    // Missing icon data ends as a null image and only the name is drawn. The name still starts
    // after the full icon side, so names line up with or without an icon.
    if (Ref<ui::Image> fitted =
            fbcell::fittedImage(icon.empty() ? nullptr : ui::Image::imageWithData(icon), {side, side})) {
        const gfx::Size s = fitted->size();
        // Centres the icon in its square across and in the cell downwards: a 17 x 9 icon in a cell
        // 17 high starts 4 below the cell's top edge value.
        ctx.drawImage(*fitted, gfx::Rect(cellRect.origin.x + (side - s.width) / 2,
                                         cellRect.origin.y + (cellRect.size.height - s.height) / 2, s.width, s.height));
    }
    ctx.setFillColor(table->isRowSelected(row) ? ui::Color::whiteColor() : ui::Color::system("controlTextColor"));
    ctx.drawTextInRect(item->fileName(),
                       gfx::Rect(cellRect.origin.x + side + 4, cellRect.origin.y,
                                 std::max(0.0, cellRect.size.width - side - 4), cellRect.size.height));
    return true;
}

// ---- context menu

Ref<ui::Menu> FileBrowserBrowserController::makeMenu(long column) {
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("");
    // menuNeedsUpdate sets the enabled states itself, and automatic enabling could override them.
    menu->setAutoenablesItems(false);
    menu->setDelegate(selfRef<Object>());
    // The controller owns its menus and they own their actions, so a strong reference in an action
    // would form a cycle and keep the controller alive.
    WeakRef<FileBrowserBrowserController> weak = weakSelf<FileBrowserBrowserController>();
    auto item = [&](const char* title, auto action) {
        menu->addItemWithTitle(title, ui::Action([weak, action, column](Object*) {
                                   if (Ref<FileBrowserBrowserController> self = weak.lock()) action(*self, column);
                               }));
    };
    item(kRevealTitle, [](FileBrowserBrowserController& c, long k) { c.revealInFileManager(k); });
    item(kAddToFavoritesTitle, [](FileBrowserBrowserController& c, long k) { c.addToFavorites(k); });
    item(kNewPageTitle, [](FileBrowserBrowserController& c, long k) { c.createNewPage(k); });
    // Left empty here; menuNeedsUpdate fills it with the current pages.
    menu->addItemWithTitle(kAddToPageTitle)->setSubmenu(ui::Menu::initWithTitle(kAddToPageTitle));
    menu->addSeparatorItem();
    item(kDeleteTitle, [](FileBrowserBrowserController& c, long k) { c.deleteSelectedFiles(k); });
    return menu;
}

Ref<ui::Menu> FileBrowserBrowserController::menuOfColumn(long column) const {
    return column >= 0 && size_t(column) < menus_.size() ? menus_[size_t(column)] : nullptr;
}

// The set merges the clicked row into the selection without duplicates and puts the rows in
// ascending order: rows 1 and 3 selected with a click on 5 give 1, 3, 5, and a click on 3 gives 1,
// 3. Rows that no longer lead to an item are left out.
std::vector<Ref<KXFile>> FileBrowserBrowserController::filesToActOn(long column) const {
    Ref<ui::TableView> table = columnTable(column);
    if (!table || !baseFile()) return {};
    std::set<long> rows = table->selectedRowIndexes();
    if (table->clickedRow() >= 0) rows.insert(table->clickedRow());
    std::vector<Ref<KXFile>> out;
    for (long row : rows)
        if (Ref<KXFile> f = itemAt(column, row)) out.push_back(f);
    return out;
}

bool FileBrowserBrowserController::revealInFileManager(long column) {
    return FileBrowserTableViewController::revealFiles(filesToActOn(column));
}

void FileBrowserBrowserController::addToFavorites(long column) {
    const std::vector<Ref<KXFile>> files = filesToActOn(column);
    if (!files.empty()) librarydirs::appendFiles(KXFileManager::fileAtPath("/Favorites"), files);
}

void FileBrowserBrowserController::deleteSelectedFiles(long column) {
    Ref<KXFile> dir = directoryOfColumn(column);
    // Columns are rebuilt only when the call reports success; a column without a directory does
    // not get as far as the confirmation.
    if (dir && librarydirs::confirmAndRemoveFiles(dir, filesToActOn(column))) rebuildOnMain();
}

namespace {
std::vector<std::string> pathsOf(const std::vector<Ref<KXFile>>& files) {
    std::vector<std::string> out;
    for (const Ref<KXFile>& f : files) out.push_back(f->filePath());
    return out;
}
// True means the caller has to give up. It is tested last by its callers, so the log line appears
// only when there was otherwise something to do.
bool modalHidden() {
    if (!RenderContext::willFullscreenHideAModal()) return false;
    KXLog("err: attempted file delete when Canvas willFullscreenHideAModal");
    return true;
}
}  // namespace

Ref<KXFile> FileBrowserBrowserController::createNewPage(long column) {
    const std::vector<Ref<KXFile>> files = filesToActOn(column);
    Ref<KXPageController> pages = KXPageController::defaultController();
    // All the checks come before addNewEmptyPage, so a refused call leaves no empty page behind.
    if (files.empty() || !pages || modalHidden()) return nullptr;
    Ref<KXMediaPage> page = pages->addNewEmptyPage();
    if (page) librarydirs::insertPaths(page, pathsOf(files), -1, false);
    return page;
}

void FileBrowserBrowserController::addFilesToPage(long column, const std::string& pagePath) {
    const std::vector<Ref<KXFile>> files = filesToActOn(column);
    // The page is looked up when the action runs, since the menu item carries only its path; a
    // path that finds no page makes the call do nothing.
    Ref<KXFile> page = pagePath.empty() ? nullptr : KXFileManager::fileAtPath(pagePath);
    if (files.empty() || !page || modalHidden()) return;
    librarydirs::insertPaths(page, pathsOf(files), -1, false);
}

void FileBrowserBrowserController::menuNeedsUpdate(ui::Menu* menu) {
    long column = -1;
    for (size_t i = 0; i < menus_.size(); ++i)
        if (menus_[i].get() == menu) column = long(i);
    if (column < 0) return;
    const bool any = !filesToActOn(column).empty();
    Ref<KXFile> dir = directoryOfColumn(column);
    // The general state is set first and then narrowed for Delete, which also needs a directory
    // that is not read-only. In the reverse order this loop would enable Delete again.
    for (const Ref<ui::MenuItem>& item : menu->items()) item->setEnabled(any);
    if (Ref<ui::MenuItem> del = menu->itemWithTitle(kDeleteTitle)) del->setEnabled(any && dir && !dir->isReadOnly());
    Ref<ui::MenuItem> add = menu->itemWithTitle(kAddToPageTitle);
    if (!add || !add->submenu()) return;
    // Emptied before each refill so that pages do not pile up and the entries match the pages
    // there are now.
    add->submenu()->removeAllItems();
    WeakRef<FileBrowserBrowserController> weak = weakSelf<FileBrowserBrowserController>();
    if (Ref<KXPageController> pages = KXPageController::defaultController())
        for (const Ref<KXFile>& page : pages->contents()) {
            // The action captures the path instead of the page, so an old menu entry does not keep
            // a page object alive.
            const std::string path = page->filePath();
            add->submenu()->addItemWithTitle(page->fileName(), ui::Action([weak, column, path](Object*) {
                                                 if (Ref<FileBrowserBrowserController> self = weak.lock())
                                                     self->addFilesToPage(column, path);
                                             }));
        }
}

// ---- drags and drops

bool FileBrowserBrowserController::writeRowsToPasteboard(long column, const std::vector<long>& rows,
                                                         ui::Pasteboard& pasteboard) {
    if (!baseFile() || FileBrowserTableViewController::lockScreenActive()) return false;
    std::vector<Ref<KXFile>> files;
    for (long row : rows)
        if (Ref<KXFile> f = itemAt(column, row)) files.push_back(f);
    return FileBrowserTableViewController::writeFilesToPasteboard(files, pasteboard);
}

int FileBrowserBrowserController::validateDrop(long column, long row, bool onRow) const {
    if (!currentFile() || FileBrowserTableViewController::lockScreenActive() || column < 0) return 0;
    // A drop on an item is judged by that item alone: on a plain file it is refused, even if the
    // column's directory would take it.
    Ref<KXFile> target = onRow && row >= 0 ? itemAt(column, row) : directoryOfColumn(column);
    return target && target->isDirectory() && !target->isReadOnly()
               ? FileBrowserTableViewController::kDragOperationGeneric
               : 0;
}

bool FileBrowserBrowserController::acceptDrop(const ui::Pasteboard& pasteboard, long column, long row, bool onRow,
                                              int sourceOperationMask) {
    // Applies the rules of validateDrop again, so a drop is held to the state at the moment it
    // lands and not to that of an earlier hover.
    if (validateDrop(column, row, onRow) != FileBrowserTableViewController::kDragOperationGeneric) return false;
    Ref<KXFile> target = onRow && row >= 0 ? itemAt(column, row) : directoryOfColumn(column);
    const std::vector<std::string> paths = FileBrowserTableViewController::pathsFromPasteboard(pasteboard);
    if (!target || paths.empty()) return false;
    // A drop between rows passes its row as the position; a drop on an item passes -1, as a row of
    // this column means nothing inside that item. The copy flag is set only when the mask equals
    // the copy operation exactly, not when copy is one of several bits.
    return librarydirs::insertPaths(target, paths, onRow ? -1 : row,
                                    sourceOperationMask == FileBrowserTableViewController::kDragOperationCopy);
}

// ---- library items

int64_t FileBrowserBrowserController::statusForFile(const Ref<KXFile>& file) {
    // The answer comes from the lists alone, so changing hierarchy_ or visible_ is what decides
    // whether an item should stay loaded. No call leaves this object except the comparisons, which
    // keeps the time under the lock short.
    std::lock_guard guard(lock_);
    if (!base_ || !file) return kxfilestatus::NotLoaded;
    const bool kept = file == base_ || std::find(hierarchy_.begin(), hierarchy_.end(), file) != hierarchy_.end() ||
                      std::find(visible_.begin(), visible_.end(), file) != visible_.end();
    return kept ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

void FileBrowserBrowserController::fileDidChange(const Ref<KXFile>& file) {
    bool watched;
    {
        std::lock_guard guard(lock_);
        // A notice can arrive for an item that has just left both lists; it is dropped here before
        // any work is sent to the main thread.
        watched = base_ && file &&
                  (std::find(hierarchy_.begin(), hierarchy_.end(), file) != hierarchy_.end() ||
                   std::find(visible_.begin(), visible_.end(), file) != visible_.end());
    }
    if (!watched) return;
    WeakRef<FileBrowserBrowserController> weak = weakSelf<FileBrowserBrowserController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<FileBrowserBrowserController> self = weak.lock();
        if (!self || self->objectDeleted()) return;
        // The redraw shows thumbnails that have become available, and the rebuild after it reloads
        // the rows in case a directory's contents changed. Both touch tables_, which has no lock
        // and is therefore used on the main thread only.
        for (const Ref<ui::TableView>& t : self->tables_) t->setNeedsDisplay();
        self->rebuildColumns();
    });
}
