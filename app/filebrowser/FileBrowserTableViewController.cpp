/*
 * Shows one library directory in a table and lets the user rename, inspect, drag, drop, delete and
 * navigate from there. loadFile() makes a directory current and registers as its delegate; the
 * table then asks for the row count, which copies the directory's items into rows_, and later
 * lookups by row go through fileAtRow() to that copy. Changes in the library arrive in
 * fileDidChange() and fileWillBeDeleted() and lead to a table reload on the main thread. The
 * current directory, its path, the row copy and the cached menu items share lock_. A derived
 * controller adds a label with the item count.
 */
#include "app/filebrowser/FileBrowserTableViewController.h"

#include <filesystem>

#include <algorithm>
#include <cstdio>

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/LibraryDirectories.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/RowDropTableView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

// While this answers true, names can't be edited, rows can't be dragged out and drops are refused.
Hook<bool()> FileBrowserTableViewController::lockScreenActive("FileBrowserTableViewController::lockScreenActive",
                                                              false);

namespace {
// A cached item counts as loaded too. A null file is read as status 0.
bool isLoaded(const Ref<KXFile>& f) {
    const int64_t s = f ? f->status() : 0;
    return s == kxfilestatus::Loaded || s == kxfilestatus::LoadedAndCached;
}
}  // namespace

Ref<ui::TableView> FileBrowserTableViewController::makeTableIn(
    const Ref<ui::View>& parent, const gfx::Rect& frame,
    const std::vector<std::pair<std::string, std::string>>& columns, double firstWidth, bool rowDrags) {
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setHasVerticalScroller(true);
    const gfx::Rect bounds({0, 0}, frame.size);
    // attach() recognises the row-drop kind of table by its type and sets up drags and drops for
    // that kind alone, so rowDrags has to be decided here.
    Ref<ui::TableView> table =
        rowDrags ? Ref<ui::TableView>(RowDropTableView::initWithFrame(bounds)) : ui::TableView::initWithFrame(bounds);
    table->setHeaderVisible(columns.size() > 1);
    for (size_t i = 0; i < columns.size(); ++i) {
        Ref<ui::TableColumn> c = ui::TableColumn::initWithIdentifier(columns[i].first);
        c->setTitle(columns[i].second);
        // The columns after the first share the remaining width equally, less 4 each: with a frame
        // 400 wide, a first column of 160 and three columns, the other two get (400 - 160) / 2 - 4
        // = 116. With a single column the division by zero is not reached, because i is 0.
        c->setWidth(i == 0 ? firstWidth : (frame.size.width - firstWidth) / double(columns.size() - 1) - 4);
        table->addTableColumn(c);
    }
    scroll->setDocumentView(table);
    parent->addSubview(scroll);
    return table;
}

// Setup runs here and not in a constructor, because attach() hands out weak references to this
// object, and those exist only once a shared pointer owns it.
Ref<FileBrowserTableViewController> FileBrowserTableViewController::make(const Ref<ui::TableView>& table) {
    auto c = makeObject<FileBrowserTableViewController>();
    c->generalInit();
    c->attach(table);
    return c;
}

void FileBrowserTableViewController::attach(const Ref<ui::TableView>& table) {
    table_ = table;
    // Built before the null check, so a controller without a table still has its menu and the item
    // pointers that menuNeedsUpdate() uses.
    buildMenu();
    if (!table) return;
    table->setDataSource(weakSelf<ui::TableViewDataSource>());
    table->setDelegate(weakSelf<ui::TableViewDelegate>());
    table->setAllowsMultipleSelection(true);
    table->setMenu(menu_);
    // Applies the stored flag again, because the double-click action is kept by the table and a
    // newly attached one has not received it. This needs table_ to be set already.
    setSelfNavigation(selfNavigation());
    if (auto rows = std::dynamic_pointer_cast<RowDropTableView>(table)) {
        // The table keeps the closures below, so both references are weak: a strong one to the
        // table would make it keep itself alive, and a strong one to the controller would tie its
        // life to the table's.
        WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
        WeakRef<RowDropTableView> weakTable = rows;
        rows->setRowDrags({{kFileDragType, ui::kPasteboardTypeFileURL, ui::kPasteboardTypeURL},
                           [weak](const std::vector<long>& list, ui::Pasteboard& pasteboard) {
                               Ref<FileBrowserTableViewController> self = weak.lock();
                               return self && self->writeRowsToPasteboard(list, pasteboard);
                           },
                           [weak, weakTable](const ui::Pasteboard& pasteboard, long row) {
                               Ref<FileBrowserTableViewController> self = weak.lock();
                               Ref<RowDropTableView> t = weakTable.lock();
                               return self && t &&
                                      self->acceptDrop(pasteboard, row, false, int(t->dropSourceOperationMask()));
                           }});
        // Drops onto a row are offered for directories alone. They reach acceptDrop() with onRow
        // true, while the drop handler above passes false and so inserts at a position between
        // rows.
        rows->setRowDrops(
            [weak](long row) {
                Ref<FileBrowserTableViewController> self = weak.lock();
                Ref<KXFile> f = self ? self->fileAtRow(row) : nullptr;
                return f && f->isDirectory();
            },
            [weak](const ui::Pasteboard& pasteboard, long row, unsigned mask) {
                Ref<FileBrowserTableViewController> self = weak.lock();
                return self && self->acceptDrop(pasteboard, row, true, int(mask));
            });
    }
}

// Detaches from the library in two rounds, first the shown directory and then the items cached for
// the menus. Members are emptied under the lock and the delegates are removed after its release,
// because library callbacks such as fileWillBeDeleted() take the same lock.
void FileBrowserTableViewController::prepareToBeDeleted() {
    Ref<KXFile> old;
    {
        std::lock_guard guard(lock_);
        old.swap(currentFile_);
        currentPath_.clear();
    }
    if (old) {
        // From the deleter no reference to this object is left: the item drops it by itself.
        if (Ref<Object> self = weak_from_this().lock()) old->removeDelegate(self);
        KXFileManager::defaultManager()->purgeFile(old);
    }
    std::vector<Ref<KXFile>> held;
    {
        std::lock_guard guard(lock_);
        for (Ref<KXFile>* slot : {&favorites_, &recentFiles_, &recentPlaces_, &pages_})
            if (*slot) held.push_back(std::exchange(*slot, nullptr));
        held.insert(held.end(), builtInSources_.begin(), builtInSources_.end());
        builtInSources_.clear();
    }
    // The false matches the one passed when libraryItem() and prepareLibraryMenus() added this
    // delegate; the shown directory was added without it.
    if (Ref<Object> self = weak_from_this().lock())
        for (const Ref<KXFile>& f : held) f->removeDelegate(self, false);
    Object::prepareToBeDeleted();
}

// Makes a directory current. A file that is not a directory stands for its parent, so loading a
// clip shows the directory that holds it; null, or a file whose parent is no directory, empties
// the table.
void FileBrowserTableViewController::loadFile(const Ref<KXFile>& file) {
    // Once deletion has begun, adding this object as a delegate would register it with a directory
    // after prepareToBeDeleted() has done its detaching.
    if (objectDeleted()) return;
    Ref<KXFile> directory = file && !file->isDirectory() ? file->parent() : file;
    if (directory && !directory->isDirectory()) directory = nullptr;
    if (directory) directory->addDelegate(selfRef<Object>());
    Ref<KXFile> old;
    {
        std::lock_guard guard(lock_);
        // Loading the directory that is already shown leaves old null. Without this test the
        // delegate added just above would be removed again and the directory on screen purged.
        if (currentFile_ != directory) old = currentFile_;
        currentFile_ = directory;
        // The copied rows belong to the previous directory. Until the table asks for its count
        // again, fileAtRow() finds the copy empty and reads from the new directory.
        rows_.clear();
        currentPath_ = directory ? directory->filePath() : std::string();
    }
    if (old) {
        old->removeDelegate(selfRef<Object>());
        KXFileManager::defaultManager()->purgeFile(old);
    }
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<FileBrowserTableViewController> self = weak.lock();
        if (!self) return;
        if (Ref<ui::TableView> table = self->tableView()) {
            // Selection is kept as row numbers, which would point at unrelated items in the new
            // directory, so it is cleared before the reload.
            table->deselectAll();
            table->reloadData();
        }
    });
    didShowDirectory();
}

// Shows a loose list of files by filling the collection at tableViewPath() and loading it like a
// directory. Without a path, or when no collection is found there, the table keeps what it shows.
void FileBrowserTableViewController::loadFiles(const std::vector<Ref<KXFile>>& files) {
    const std::string path = tableViewPath();
    if (path.empty()) return;
    auto collection =
        std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPathOfType(path, kxfiletype::Collection));
    if (!collection) return;
    // Set before the contents change, so that filling this display list is not meant for the disk.
    collection->setShouldWriteToDisk(false);
    collection->setIsReadOnly(false);
    collection->removeFilesFromArray(collection->contents());
    collection->moveFilesToIndex(files, 0);
    // Read-only is lifted just for the refill. With it back on, validateDrop() refuses drops into
    // the list and menuNeedsUpdate() disables Delete.
    collection->setIsReadOnly(true);
    loadFile(collection);
}

// Hands out a counted reference taken under the lock, so the caller's directory stays alive even
// if another thread loads a different one right after. Two calls in a row may therefore give
// different directories, which is why the methods here fetch it once into a local.
Ref<KXFile> FileBrowserTableViewController::currentFile() const {
    std::lock_guard guard(lock_);
    return currentFile_;
}

std::string FileBrowserTableViewController::currentPath() const {
    std::lock_guard guard(lock_);
    return currentPath_;
}

std::string FileBrowserTableViewController::tableViewPath() const {
    std::lock_guard guard(lock_);
    return tableViewPath_;
}

void FileBrowserTableViewController::setTableViewPath(const std::string& path) {
    std::lock_guard guard(lock_);
    tableViewPath_ = path;
}

void FileBrowserTableViewController::reloadOnMain() {
    // Merges bursts of changes: the first call sets the flag and queues a block, and calls made
    // before that block runs return here. Fifty items changing in that time cost one reload.
    if (reloadPending_.exchange(true)) return;
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<FileBrowserTableViewController> self = weak.lock();
        if (!self) return;
        // Cleared before the reload, so a change that comes in while the table is reading queues
        // another reload instead of being lost.
        self->reloadPending_.store(false);
        if (Ref<ui::TableView> table = self->tableView()) table->reloadData();
    });
}

void FileBrowserTableViewController::refresh() { reloadOnMain(); }

// Selects the rows whose items are the very objects given, compared by pointer and not by path.
// Files that are not in the directory are passed over, and with no match at all the selection
// stays as it was.
void FileBrowserTableViewController::selectFiles(const std::vector<Ref<KXFile>>& files) {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    if (!dir || !table) return;
    const std::vector<Ref<KXFile>> items = dir->contents();
    std::set<long> rows;
    for (size_t i = 0; i < items.size(); ++i)
        if (std::find(files.begin(), files.end(), items[i]) != files.end()) rows.insert(long(i));
    if (rows.empty()) return;
    // The row numbers come from the contents just read, so the table has to take in the same
    // contents before they are selected.
    table->reloadData();
    table->selectRowIndexes(rows, false);
}

void FileBrowserTableViewController::selectFirstRow() {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    if (!dir || !table || dir->contentsCount() == 0) return;
    table->reloadData();
    table->selectRowIndex(0);
}

// Can be called before a table is attached: the flag is stored and attach() applies it later.
// Switched off, the table gets an empty action, and its double clicks no longer reach
// tableViewDoubleClicked().
void FileBrowserTableViewController::setSelfNavigation(bool on) {
    selfNavigation_.store(on);
    Ref<ui::TableView> table = tableView();
    if (!table) return;
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    if (on)
        table->setDoubleAction(ui::Action([weak](Object*) {
            if (Ref<FileBrowserTableViewController> self = weak.lock()) self->tableViewDoubleClicked();
        }));
    else
        table->setDoubleAction(ui::Action());
}

// Looks in the copy made at the last row count, so a row means the item the table is showing even
// if the directory has changed since. A row past the copy, such as row 5 with three copied, is
// asked of the directory itself. A negative row, the table's sign for no row, gives null.
Ref<KXFile> FileBrowserTableViewController::fileAtRow(long row) const {
    {
        std::lock_guard guard(lock_);
        if (!currentFile_ || row < 0) return nullptr;
        if (size_t(row) < rows_.size()) return rows_[size_t(row)];
    }
    // Outside the lock's scope, because currentFile() takes the lock itself.
    Ref<KXFile> dir = currentFile();
    return dir ? dir->fileAtIndex(size_t(row)) : nullptr;
}

// The selection wins and the clicked row counts only when nothing is selected: with rows 2 and 4
// selected, a context click on row 7 acts on 2 and 4.
std::vector<long> FileBrowserTableViewController::rowsToActOn() const {
    Ref<ui::TableView> table = tableView();
    if (!table) return {};
    std::vector<long> rows(table->selectedRowIndexes().begin(), table->selectedRowIndexes().end());
    if (rows.empty() && table->clickedRow() >= 0) rows.push_back(table->clickedRow());
    return rows;
}

// Rows without an item are left out, so the result can be shorter than the list of rows. Callers
// test it for empty and not the rows.
std::vector<Ref<KXFile>> FileBrowserTableViewController::filesToActOn() const {
    std::vector<Ref<KXFile>> out;
    for (long row : rowsToActOn())
        if (Ref<KXFile> f = fileAtRow(row)) out.push_back(f);
    return out;
}

// ---- table

// The table asks for the count when it reloads: the rows it then shows are read from one copy
// of the directory's items (a directory's items are copied whole on every read).
long FileBrowserTableViewController::numberOfRowsInTableView(ui::TableView*) {
    Ref<KXFile> dir = currentFile();
    std::vector<Ref<KXFile>> rows = dir ? dir->contents() : std::vector<Ref<KXFile>>();
    // Counted here because the move below empties the local vector.
    const long count = long(rows.size());
    std::lock_guard guard(lock_);
    rows_ = std::move(rows);
    return count;
}

// The column identifier picks the value: icon and name are handled here, and other keys are looked
// up by librarydirs. An empty result leaves the cell blank.
Value FileBrowserTableViewController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    if (!column) return {};
    const std::string& key = column->identifier();
    Ref<KXFile> dir = currentFile();
    if (!dir) return key == kNameColumn ? Value("No File") : Value();
    Ref<KXFile> item = fileAtRow(row);
    if (!item) return {};
    if (key == kIconColumn) return Value(item->iconForDisplay());
    if (key != kNameColumn) return librarydirs::valueForKey(item, key);
    const std::string name = item->fileName();
    // An item without a name acts as a placeholder row. What it says depends on the directory and
    // not on the item: once the directory is loaded there is nothing to find, before that it may
    // still be filling.
    if (name.empty()) return Value(isLoaded(dir) ? "No Results" : "Loading...");
    // The count is added for the plain Loaded status alone, so unlike in isLoaded() a cached
    // directory shows just its name. A directory "Clips" with 12 items reads "Clips (12 items)".
    if (showItemCount_ && item->isDirectory() && item->status() == kxfilestatus::Loaded) {
        // The longest text is 20 characters, an int of up to 11 between 9 fixed ones, so 64 bytes
        // leave ample room.
        char text[64];
        std::snprintf(text, sizeof text, " (%d items)", int(item->contentsCount()));
        return Value(name + text);
    }
    return Value(name);
}

// Takes edits of the name column. An empty text is ignored, so clearing the cell keeps the old
// name.
void FileBrowserTableViewController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row,
                                                    const Value& value) {
    Ref<KXFile> item = fileAtRow(row);
    if (!item || !column || item->isReadOnly() || lockScreenActive()) return;
    if (column->identifier() == kNameColumn && !value.toString().empty()) item->setFileName(value.toString());
}

std::string FileBrowserTableViewController::toolTipForRow(long row) const {
    Ref<KXFile> item = fileAtRow(row);
    return item ? item->filePath() : std::string();
}

void FileBrowserTableViewController::tableViewSelectionDidChange(ui::TableView* table) {
    // A table outside a window changes its selection without the user, so nothing is inspected or
    // reported then.
    if (!table || !currentFile() || !table->window()) return;
    // With a target and self navigation both on, choosing is left to the double click, and a
    // single click merely moves the selection.
    if (target_ && selfNavigation()) return;
    std::vector<long> rows(table->selectedRowIndexes().begin(), table->selectedRowIndexes().end());
    Ref<KXFile> item = table->selectedRow() >= 0 ? fileAtRow(table->selectedRow()) : nullptr;
    // A delegate replaces inspection completely. It gets the one item at selectedRow(), even when
    // several rows are selected, and hears nothing when the selection is cleared.
    if (delegate_) {
        if (item) delegate_(item);
        return;
    }
    if (appservices::uninspectLowLevelUIItems.installed()) appservices::uninspectLowLevelUIItems();
    if (!item) {
        KXFile::uninspectAll();
        return;
    }
    // The item at selectedRow() starts the inspection and the others are added to it: with rows 1,
    // 3 and 5 selected and 5 as the selected row, the order is 5, 1, 3.
    KXFile::inspectThisObject(item);
    for (long row : rows)
        if (Ref<KXFile> other = fileAtRow(row); other && other != item) KXFile::inspectThisObjectToo(other);
}

// A target takes the item and stops navigation. Without one the item goes to loadFile(), which
// opens a directory and, for any other file, shows its parent.
void FileBrowserTableViewController::tableViewDoubleClicked() {
    Ref<ui::TableView> table = tableView();
    if (!table || !currentFile() || table->selectedRow() < 0) return;
    Ref<KXFile> item = fileAtRow(table->selectedRow());
    if (!item) return;
    if (target_)
        target_(item);
    else if (selfNavigation())
        loadFile(item);
}

// ---- actions

void FileBrowserTableViewController::deleteSelectedFiles() {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    if (!dir || !table) return;
    std::set<long> rows(table->selectedRowIndexes().begin(), table->selectedRowIndexes().end());
    if (table->clickedRow() >= 0) rows.insert(table->clickedRow());
    // Rows are turned into files before anything is removed, since each removal could shift the
    // numbers of the rows below it.
    std::vector<Ref<KXFile>> doomed;
    for (long row : rows)
        if (Ref<KXFile> f = fileAtRow(row)) doomed.push_back(f);
    if (!librarydirs::confirmAndRemoveFiles(dir, doomed)) return;
    reloadOnMain();
}

void FileBrowserTableViewController::addToFavorites() {
    const std::vector<Ref<KXFile>> files = filesToActOn();
    if (files.empty()) return;
    librarydirs::appendFiles(KXFileManager::fileAtPath("/Favorites"), files);
}

void FileBrowserTableViewController::trimAllEmptyFiles() {
    if (Ref<KXFile> dir = currentFile()) dir->trimAllEmptyFiles();
    reloadOnMain();
}

// Works on the clicked row and ignores the selection. The row number is passed on as the index in
// the directory, so a click outside the rows, which gives a negative number, has to end before the
// cast to size_t.
void FileBrowserTableViewController::trimEmptyFilesAtClickedIndex() {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    if (!dir || !table || table->clickedRow() < 0) return;
    dir->trimExcessEmptyFilesAtIndex(size_t(table->clickedRow()));
    reloadOnMain();
}

// Inserts a path chosen in one of the library submenus at the clicked row, or at the top when no
// row was clicked.
void FileBrowserTableViewController::addFilesAtPathToDirectory(const std::string& path) {
    Ref<KXFile> dir = currentFile();
    Ref<ui::TableView> table = tableView();
    if (!dir || path.empty()) return;
    const long at = table && table->clickedRow() >= 0 ? table->clickedRow() : 0;
    librarydirs::insertPaths(dir, {path}, at, false);
}

// Sends the files acted on to a page chosen in the Add to Page submenu. An empty path, or a path
// to something that is not a page, leaves page null and ends at the check below, before anything
// is moved.
void FileBrowserTableViewController::addFilesToPage(const std::string& pagePath) {
    const std::vector<Ref<KXFile>> files = filesToActOn();
    auto page =
        std::dynamic_pointer_cast<KXMediaPage>(pagePath.empty() ? nullptr : KXFileManager::fileAtPath(pagePath));
    if (!currentFile() || files.empty() || !page || page->isReadOnly()) return;
    std::vector<std::string> paths;
    for (const Ref<KXFile>& f : files) paths.push_back(f->filePath());
    page->moveFilesAtPathsToIndex(paths, -1);
}

void FileBrowserTableViewController::writeSelectedFilesToDisk() {
    if (!currentFile() || filesToActOn().empty()) return;
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    // The files are gathered when the panel asks for them and not now, so the list follows the
    // selection at that time. If the controller or its directory is gone by then, the list is
    // empty.
    MediaBrowserTriggerView::saveCollectionFromPanel(
        [weak] {
            Ref<FileBrowserTableViewController> self = weak.lock();
            return self && self->currentFile() ? self->filesToActOn() : std::vector<Ref<KXFile>>();
        },
        ProjectFileManager::lastBrowsedProjectFolder(), "pages file");
}

// ---- drags and drops

bool FileBrowserTableViewController::writeFilesToPasteboard(const std::vector<Ref<KXFile>>& files,
                                                            ui::Pasteboard& pasteboard) {
    Value::Array paths;
    std::vector<std::string> onDisk;
    for (const Ref<KXFile>& f : files) {
        if (!f) continue;
        paths.emplace_back(f->filePath());
        // A clip stands for its media file.
        const std::string disk = f->mediaFilePath();
        // A media path that differs from the library path marks a file on disk just as
        // isDiskBased() does, which is how a clip gets into this list. Empty and relative paths
        // are left out, because another program has no folder to resolve them against.
        if ((f->isDiskBased() || disk != f->filePath()) && !disk.empty() && disk[0] == '/') onDisk.push_back(disk);
    }
    if (paths.empty()) return false;
    // Types are declared before data is written, as a pasteboard expects; declaring them later
    // would discard what was already there.
    pasteboard.declareTypes({kFileDragType});
    if (!pasteboard.setPropertyList(Value(std::move(paths)), kFileDragType)) return false;
    // Other programs take the files themselves.
    if (!onDisk.empty()) pasteboard.writeFilePaths(onDisk);
    return true;
}

bool FileBrowserTableViewController::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard) {
    if (!currentFile() || lockScreenActive()) return false;
    std::vector<Ref<KXFile>> files;
    for (long row : rows)
        if (Ref<KXFile> f = fileAtRow(row)) files.push_back(f);
    return writeFilesToPasteboard(files, pasteboard);
}

// Answers the generic operation or 0. A drop onto a row is judged by that row's item and a drop
// between rows by the shown directory; either has to be a directory that can be written to.
int FileBrowserTableViewController::validateDrop(long row, bool onRow) const {
    Ref<KXFile> dir = currentFile();
    if (!dir || lockScreenActive()) return 0;
    Ref<KXFile> target = dir;
    if (onRow) {
        if (dir->contentsCount() == 0) return 0;
        target = fileAtRow(row);
    }
    return target && target->isDirectory() && !target->isReadOnly() ? kDragOperationGeneric : 0;
}

// Accepts an absolute path to something that exists and has no control characters in it. Bytes
// from 0x80 up pass, so names in UTF-8 are fine; read as signed char they would be negative and
// fall below 0x20, hence the unsigned type.
bool FileBrowserTableViewController::acceptableDroppedPath(const std::string& path) {
    const bool control = std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    // With an error code, exists() reports a failed lookup as false instead of throwing out of a
    // drop handler.
    std::error_code ec;
    if (path.empty() || path[0] != '/' || control || !std::filesystem::exists(path, ec)) {
        // Control characters are replaced for the log, because a line break in a name would split
        // the message: "/a", a newline and "b" is logged as "/a?b".
        std::string shown = path;
        for (char& c : shown)
            if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
        KXLog("err: %s, refused a dropped path that is not an existing absolute file: %s", __func__, shown.c_str());
        return false;
    }
    return true;
}

// Tries three sources in turn and stops at the first that yields a path: the own drag type, file
// paths, then a URL. Entries of the own list are not looked up on disk, because a library path
// need not exist there.
std::vector<std::string> FileBrowserTableViewController::pathsFromPasteboard(const ui::Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    // Our own drags carry library paths (a clip stays a clip) besides the files.
    if (std::optional<Value> list = pasteboard.propertyListForType(kFileDragType); list && list->isArray())
        for (const Value& p : list->asArray())
            if (p.isString() && !p.asString().empty() &&
                std::none_of(p.asString().begin(), p.asString().end(),
                             [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
                paths.push_back(p.asString());
    // An own drag usually carries its disk files as well, so reading both lists would insert the
    // same item twice.
    if (paths.empty())
        for (const std::string& p : pasteboard.readFilePaths())
            if (acceptableDroppedPath(p)) paths.push_back(p);
    if (!paths.empty()) {
        // The order of the pasteboard is replaced by name order, and the stable sort keeps names
        // that compare equal in the order they came.
        std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return strings::filePathNameSortMethod(a, b) < 0;
        });
        return paths;
    }
    // A URL: only a local file's.
    if (std::optional<std::string> url = pasteboard.stringForType(ui::kPasteboardTypeURL); url && !url->empty()) {
        std::string path;
        if (url->rfind("file://", 0) == 0) path = percentDecoded(url->substr(7));
        if (acceptableDroppedPath(path)) paths.push_back(path);
    }
    return paths;
}

// Turns each % followed by two hex digits into one byte and copies the rest unchanged, so a lone %
// or a cut-off "%4" at the end stays as it is.
std::string FileBrowserTableViewController::percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure both digits exist: in "a%20b" the sign is at 1, and 1 + 2 is below
        // the length 5. The casts are needed because isxdigit() is undefined for negative values.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(textnumbers::hexByte(text.data() + i + 1));
            // Skips the two digits; the loop's own step then passes the % sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Carries out a drop after asking validateDrop() again, since the directory or the lock screen may
// have changed while the drag was under way. Returns false when the pasteboard gives no usable
// path.
bool FileBrowserTableViewController::acceptDrop(const ui::Pasteboard& pasteboard, long row, bool onRow,
                                                int sourceOperationMask) {
    if (validateDrop(row, onRow) != kDragOperationGeneric) return false;
    Ref<KXFile> target = onRow ? fileAtRow(row) : currentFile();
    const std::vector<std::string> paths = pathsFromPasteboard(pasteboard);
    if (!target || paths.empty()) return false;
    // A drop between rows passes its row as the position, and a drop onto a directory passes -1,
    // since the row number means nothing inside that directory. The last argument is true when
    // copy is the sole operation in the mask; a mask with further bits gives false.
    return librarydirs::insertPaths(target, paths, onRow ? -1 : row, sourceOperationMask == kDragOperationCopy);
}

// ---- context menu

void FileBrowserTableViewController::buildMenu() {
    menu_ = ui::Menu::initWithTitle("");
    // Enabling is done by hand in menuNeedsUpdate(); automatic enabling would override those
    // choices.
    menu_->setAutoenablesItems(false);
    menu_->setDelegate(selfRef<Object>());
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    auto item = [&](const char* title, void (FileBrowserTableViewController::*action)()) {
        return menu_->addItemWithTitle(title, ui::Action([weak, action](Object*) {
                                           if (Ref<FileBrowserTableViewController> self = weak.lock())
                                               ((*self).*action)();
                                       }));
    };
    selectAllItem_ = menu_->addItemWithTitle("Select All", ui::Action([weak](Object*) {
                                                 Ref<FileBrowserTableViewController> self = weak.lock();
                                                 if (Ref<ui::TableView> t = self ? self->tableView() : nullptr)
                                                     t->selectAll();
                                             }));
    selectNoneItem_ = menu_->addItemWithTitle("Select None", ui::Action([weak](Object*) {
                                                  Ref<FileBrowserTableViewController> self = weak.lock();
                                                  if (Ref<ui::TableView> t = self ? self->tableView() : nullptr)
                                                      t->deselectAll();
                                              }));
    inspectItem_ = menu_->addItemWithTitle("Inspect", ui::Action([weak](Object*) {
                                               Ref<FileBrowserTableViewController> self = weak.lock();
                                               if (!self) return;
                                               std::vector<Ref<KXFile>> files = self->filesToActOn();
                                               // The first file replaces what is inspected and the
                                               // later ones are added to it, as in
                                               // tableViewSelectionDidChange().
                                               for (size_t i = 0; i < files.size(); ++i)
                                                   i == 0 ? KXFile::inspectThisObject(files[i])
                                                          : KXFile::inspectThisObjectToo(files[i]);
                                           }));
    menu_->addSeparatorItem();
    revealItem_ = menu_->addItemWithTitle("Reveal in File Manager", ui::Action([weak](Object*) {
                                              if (Ref<FileBrowserTableViewController> self = weak.lock())
                                                  self->revealInFileManager();
                                          }));
    addToFavoritesItem_ = item("Add To Favorites", &FileBrowserTableViewController::addToFavorites);
    writeItem_ = item("Write Selection as Collection...", &FileBrowserTableViewController::writeSelectedFilesToDisk);
    menu_->addSeparatorItem();
    // This entry and the next four get no action: prepareLibraryMenus() gives them submenus each
    // time the menu is about to open.
    favoritesItem_ = menu_->addItemWithTitle("Favorites");
    sourcesItem_ = menu_->addItemWithTitle("Sources");
    recentFilesItem_ = menu_->addItemWithTitle("Recent Files");
    recentPlacesItem_ = menu_->addItemWithTitle("Recent Places");
    addToPageItem_ = menu_->addItemWithTitle("Add to Page");
    openFileBrowserItem_ = menu_->addItemWithTitle(
        "Open File Browser", ui::Action([](Object*) { FileBrowser::shared()->window()->makeKeyAndOrderFront(); }));
    menu_->addSeparatorItem();
    closeGapItem_ = item("Close Gap", &FileBrowserTableViewController::trimEmptyFilesAtClickedIndex);
    closeAllGapsItem_ = item("Close All Gaps", &FileBrowserTableViewController::trimAllEmptyFiles);
    menu_->addSeparatorItem();
    deleteItem_ = item("Delete", &FileBrowserTableViewController::deleteSelectedFiles);
}

// Sets the items for the current rows just before the menu opens. Without a directory, or when
// asked about another menu, the items keep their last state.
void FileBrowserTableViewController::menuNeedsUpdate(ui::Menu* menu) {
    Ref<KXFile> dir = currentFile();
    if (!dir || menu != menu_.get()) return;
    const bool rows = !filesToActOn().empty();
    selectAllItem_->setEnabled(true);
    for (const Ref<ui::MenuItem>& i :
         {selectNoneItem_, inspectItem_, revealItem_, addToFavoritesItem_, writeItem_, addToPageItem_})
        i->setEnabled(rows);
    deleteItem_->setEnabled(!dir->isReadOnly() && rows);
    prepareLibraryMenus();
}

// Fetches a library item once and keeps it in the given member, with this object as its delegate.
// A path that finds nothing is not remembered, so the next opening of the menu tries again.
Ref<KXFile> FileBrowserTableViewController::libraryItem(Ref<KXFile>& slot, const char* path) {
    {
        std::lock_guard guard(lock_);
        if (slot) return slot;
    }
    Ref<KXFile> item = KXFileManager::fileAtPath(path);
    if (!item) return nullptr;
    item->addDelegate(selfRef<Object>(), false);
    std::lock_guard guard(lock_);
    // The lock was released during the lookup, so another thread may have filled the slot
    // meanwhile; its item is then kept and returned.
    if (!slot) slot = item;
    return slot;
}

namespace {
// Every entry that carries a library path acts through `use` with that path.
void wireLibraryEntries(ui::Menu& menu, const std::function<void(const std::string&)>& use) {
    for (const Ref<ui::MenuItem>& entry : menu.items()) {
        if (entry->isSeparatorItem()) continue;
        // The path is copied into the action, which runs long after this loop, so it doesn't
        // depend on the represented object still being there.
        if (auto path = std::dynamic_pointer_cast<KXFilePathObject>(entry->representedObject()))
            entry->setAction(ui::Action([use, chosen = path->path()](Object*) { use(chosen); }));
        // Checked whether or not the entry had a path, since an entry may have both a path and a
        // submenu.
        if (const Ref<ui::Menu>& sub = entry->submenu()) wireLibraryEntries(*sub, use);
    }
}
}  // namespace

// Builds one submenu and decides what choosing an entry does. With toPage false the chosen path
// goes into the shown directory; with true the files acted on go to the chosen page.
void FileBrowserTableViewController::attachLibraryMenu(const Ref<ui::MenuItem>& item,
                                                       const std::vector<Ref<KXFile>>& files, unsigned depth,
                                                       bool toPage) {
    Ref<ui::Menu> menu = KXFileManager::menuForFiles(files, depth, nullptr);
    // An empty menu replaces the old submenu, which would otherwise go on offering entries from
    // the last opening.
    if (!menu) menu = ui::Menu::initWithTitle(item->title());
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    wireLibraryEntries(*menu, [weak, toPage](const std::string& path) {
        Ref<FileBrowserTableViewController> self = weak.lock();
        if (!self) return;
        toPage ? self->addFilesToPage(path) : self->addFilesAtPathToDirectory(path);
    });
    item->setSubmenu(menu);
}

// Rebuilds the five submenus from the library's present contents; the items behind them are
// cached, their contents are not. An item that can't be found gives an empty list and so an empty
// submenu.
void FileBrowserTableViewController::prepareLibraryMenus() {
    auto contents = [](const Ref<KXFile>& f) { return f ? f->contents() : std::vector<Ref<KXFile>>(); };
    attachLibraryMenu(favoritesItem_, contents(libraryItem(favorites_, "/Favorites")), 2, false);
    attachLibraryMenu(recentFilesItem_, contents(libraryItem(recentFiles_, "/Recent Files")), 2, false);
    attachLibraryMenu(recentPlacesItem_, contents(libraryItem(recentPlaces_, "/Recent Places")), 1, false);
    attachLibraryMenu(addToPageItem_, contents(libraryItem(pages_, "/Pages")), 1, true);
    std::vector<Ref<KXFile>> sources;
    {
        std::lock_guard guard(lock_);
        sources = builtInSources_;
    }
    // The sources are asked for once and then reused, and an empty answer is asked for again next
    // time. The lock is not held while the delegates are added.
    if (sources.empty()) {
        sources = KXFileManager::limitedBuiltInSourceFiles();
        for (const Ref<KXFile>& s : sources) s->addDelegate(selfRef<Object>(), false);
        std::lock_guard guard(lock_);
        builtInSources_ = sources;
    }
    attachLibraryMenu(sourcesItem_, sources, 2, false);
}

bool FileBrowserTableViewController::revealInFileManager() {
    if (!currentFile()) return false;
    return revealFiles(filesToActOn());
}

// Picks files by the same disk test as writeFilesToPasteboard(), so items that live in the library
// alone are left out. A clip is revealed as its media file.
bool FileBrowserTableViewController::revealFiles(const std::vector<Ref<KXFile>>& files) {
    std::vector<std::string> paths;
    for (const Ref<KXFile>& f : files)
        if (f && (f->isDiskBased() || f->mediaFilePath() != f->filePath())) paths.push_back(f->mediaFilePath());
    return fileviewer::revealPaths(paths);
}

// ---- library

int64_t FileBrowserTableViewController::statusForFile(const Ref<KXFile>&) { return kxfilestatus::Loaded; }

// Reacts to the shown directory and its direct children, since no deeper item has a row here.
// Reloads are merged by reloadOnMain(), so many calls in a row are cheap.
void FileBrowserTableViewController::fileDidChange(const Ref<KXFile>& file) {
    Ref<KXFile> dir = currentFile();
    if (!dir || !file) return;
    if (file == dir || file->parent() == dir) reloadOnMain();
}

// Lets go of the shown directory before it disappears. The comparison and the clearing happen
// under one lock, so a directory loaded by another thread in between can't be cleared by mistake.
void FileBrowserTableViewController::fileWillBeDeleted(const Ref<KXFile>& file) {
    {
        std::lock_guard guard(lock_);
        if (!file || file != currentFile_) return;
        currentFile_ = nullptr;
        rows_.clear();
        currentPath_.clear();
    }
    WeakRef<FileBrowserTableViewController> weak = weakSelf<FileBrowserTableViewController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<FileBrowserTableViewController> self = weak.lock();
        if (Ref<ui::TableView> table = self ? self->tableView() : nullptr) {
            // The directory is already null when this runs, so the reload counts no rows unless
            // another directory has been loaded since.
            table->deselectAll();
            table->reloadData();
        }
    });
}

// ---- the directory controller

Ref<FileBrowserDirectoryController> FileBrowserDirectoryController::make(const Ref<ui::TableView>& table,
                                                                         const Ref<ui::TextField>& bottomLabel) {
    // Repeats the steps of the base make() because the object has to be of the derived type from
    // the start; the label is set before the first update, which would otherwise find none.
    auto c = makeObject<FileBrowserDirectoryController>();
    c->generalInit();
    c->label_ = bottomLabel;
    c->attach(table);
    c->updateBottomTextLabel();
    return c;
}

void FileBrowserDirectoryController::loadFile(const Ref<KXFile>& file) {
    // The base call comes first, because the label's text is counted from the directory it makes
    // current.
    FileBrowserTableViewController::loadFile(file);
    updateBottomTextLabel();
}

void FileBrowserDirectoryController::fileDidChange(const Ref<KXFile>& file) {
    FileBrowserTableViewController::fileDidChange(file);
    // A changed child reloads the table through the base class but leaves the label alone; the
    // count is refreshed when the directory itself reports a change.
    if (file && file == currentFile()) updateBottomTextLabel();
}

// No directory counts as empty: the text is "0 items" then, "1 item" for one and "2 items" for
// two.
std::string FileBrowserDirectoryController::bottomText() const {
    Ref<KXFile> dir = currentFile();
    const size_t count = dir ? dir->contentsCount() : 0;
    return count == 1 ? "1 item" : std::to_string(count) + " items";
}

// The text is worked out inside the block and not before it, so the label shows the count at the
// time it is set. If the controller or the label is gone by then, nothing happens.
void FileBrowserDirectoryController::updateBottomTextLabel() {
    WeakRef<FileBrowserDirectoryController> weak = weakSelf<FileBrowserDirectoryController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<FileBrowserDirectoryController> self = weak.lock();
        if (Ref<ui::TextField> label = self ? self->label_.lock() : nullptr) label->setStringValue(self->bottomText());
    });
}
