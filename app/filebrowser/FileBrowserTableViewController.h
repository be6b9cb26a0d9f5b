#pragma once
// A table of one library directory (a media page, a collection, a folder, a search, any
// built-in directory), or of a list of items through a read-only collection. Selecting rows
// hands the item to the delegate or inspects it; a double click navigates into directories or
// hands the item to the target. It is a drag source and drop target for library paths, has a
// context menu over its rows and deletes after asking ("Warning!").
//
// The rows an action works on are the selected rows, or the clicked row when none is
// selected. Library callbacks arrive on loader threads; the table is only touched on the main
// thread, through tasks that hold this controller weakly.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"

class KXFile;
namespace ui {
class Pasteboard;
class TextField;
}  // namespace ui

class FileBrowserTableViewController : public Object,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::MenuDelegate,
                                       public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kFileDragType = "com.tallok.KXFileDragType";
    static constexpr const char* kNameColumn = "fileName";
    static constexpr const char* kIconColumn = "copyLockRetainedIcon";
    static constexpr int kDragOperationCopy = 1;
    static constexpr int kDragOperationLink = 2;
    static constexpr int kDragOperationGeneric = 4;

    // Whether the lock screen is up (drags and drops are refused then).
    static Hook<bool()> lockScreenActive;

    // A table with a header (for more than one column) in a scroll view added to parent; the
    // first column is firstWidth wide, the others share the rest. With rowDrags it is a
    // KXNSTableView whose controller drags rows out and takes drops between rows, and onto the
    // middle half of a row whose item is a directory (to that directory's end).
    static Ref<ui::TableView> makeTableIn(const Ref<ui::View>& parent, const gfx::Rect& frame,
                                          const std::vector<std::pair<std::string, std::string>>& columns,
                                          double firstWidth, bool rowDrags = false);
    // A controller of the table (its data source, delegate and context menu).
    static Ref<FileBrowserTableViewController> make(const Ref<ui::TableView>& table);
    void prepareToBeDeleted() override;

    const Ref<ui::TableView> tableView() const { return table_.lock(); }

    // Shows the directory F, or F's parent when F is not a directory; nullptr shows nothing.
    virtual void loadFile(const Ref<KXFile>& file);
    // Shows the items through the collection at tableViewPath (nothing without one).
    void loadFiles(const std::vector<Ref<KXFile>>& files);
    Ref<KXFile> currentFile() const;
    std::string currentPath() const;
    std::string tableViewPath() const;
    void setTableViewPath(const std::string& path);
    void refresh();
    void selectFiles(const std::vector<Ref<KXFile>>& files);
    void selectFirstRow();
    bool selfNavigation() const { return selfNavigation_.load(); }
    void setSelfNavigation(bool on);
    bool showItemCount() const { return showItemCount_; }

    // Selection goes to the delegate when set; a double click to the target when set.
    using ItemHandler = std::function<void(const Ref<KXFile>& file)>;
    void setDelegate(ItemHandler handler) { delegate_ = std::move(handler); }
    void setTarget(ItemHandler handler) { target_ = std::move(handler); }

    // The items of the rows an action works on.
    std::vector<Ref<KXFile>> filesToActOn() const;
    Ref<KXFile> fileAtRow(long row) const;

    // Actions.
    void tableViewDoubleClicked();
    // Asks, then removes; "err: attempted file delete when Canvas willFullscreenHideAModal" while a
    // full-screen output would hide the question.
    virtual void deleteSelectedFiles();
    void addToFavorites();
    void trimAllEmptyFiles();
    void trimEmptyFilesAtClickedIndex();
    // Inserts the library path at the clicked row (0 without one).
    void addFilesAtPathToDirectory(const std::string& path);
    // The rows' items at the end of the page at that library path.
    void addFilesToPage(const std::string& pagePath);
    // A save panel (again after a "No" to overwriting), then a collection file of the rows' items.
    void writeSelectedFilesToDisk();

    // Drags out: the rows' library paths as a property list of kFileDragType, and the files on
    // disk (a clip's media file) as file URLs for other programs; false when refused.
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    static bool writeFilesToPasteboard(const std::vector<Ref<KXFile>>& files, ui::Pasteboard& pasteboard);
    // Drops: the operation a drop between rows (onRow false) or on a row would get.
    int validateDrop(long row, bool onRow) const;
    // Copies when the source's mask is exactly Copy, else moves.
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row, bool onRow, int sourceOperationMask);
    // Our own drags' library paths first; else files, then a file URL, each kept only when it
    // is absolute, free of control characters and exists (a refusal is logged).
    static std::vector<std::string> pathsFromPasteboard(const ui::Pasteboard& pasteboard);
    static bool acceptableDroppedPath(const std::string& path);
    static std::string percentDecoded(const std::string& text);
    // "Reveal in File Manager": the acted-on items on disk (a clip's media file) shown in the
    // desktop's file manager; false when none could be.
    bool revealInFileManager();
    static bool revealFiles(const std::vector<Ref<KXFile>>& files);

    // The context menu (the table's menu): item states follow the rows when it opens.
    const Ref<ui::Menu>& contextMenu() const { return menu_; }
    void menuNeedsUpdate(ui::Menu* menu) override;
    // Rebuilds the library submenus (favourites, sources, recent files and places, pages) from
    // what the library holds now (main thread).
    void prepareLibraryMenus();

    // Table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewDeleteKeyPressed(ui::TableView*) override { deleteSelectedFiles(); }
    // A row's tip: its item's library path ("" without one).
    std::string toolTipForRow(long row) const;
    std::string toolTipForCell(ui::TableView*, ui::TableColumn*, long row) override { return toolTipForRow(row); }

    // Library items.
    void fileDidLoad(const Ref<KXFile>& file) override { fileDidChange(file); }
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>&) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    FileBrowserTableViewController() = default;
    virtual void generalInit() {}
    virtual void didShowDirectory() {}
    void setShowItemCount(bool on) { showItemCount_ = on; }
    // Reloads the table on the main thread (coalesced).
    void reloadOnMain();
    void attach(const Ref<ui::TableView>& table);

private:
    void buildMenu();
    std::vector<long> rowsToActOn() const;
    // The library item at path, fetched once and kept loaded while this controller lives.
    Ref<KXFile> libraryItem(Ref<KXFile>& slot, const char* path);
    void attachLibraryMenu(const Ref<ui::MenuItem>& item, const std::vector<Ref<KXFile>>& files, unsigned depth,
                           bool toPage);

    WeakRef<ui::TableView> table_;
    mutable std::mutex lock_;
    Ref<KXFile> currentFile_;
    std::vector<Ref<KXFile>> rows_;  // the directory's items at the table's last reload
    std::string currentPath_, tableViewPath_;
    std::atomic<bool> selfNavigation_{true};
    bool showItemCount_ = false;
    ItemHandler delegate_, target_;
    Ref<ui::Menu> menu_;
    Ref<ui::MenuItem> selectAllItem_, selectNoneItem_, inspectItem_, revealItem_, addToFavoritesItem_, deleteItem_,
        closeGapItem_, closeAllGapsItem_, writeItem_, favoritesItem_, sourcesItem_, recentFilesItem_, recentPlacesItem_,
        addToPageItem_, openFileBrowserItem_;
    // Library items of the submenus (under lock_).
    Ref<KXFile> favorites_, recentFiles_, recentPlaces_, pages_;
    std::vector<Ref<KXFile>> builtInSources_;
    std::atomic<bool> reloadPending_{false};
};

// The same table, with item counts in the names of loaded directories and a count of the
// directory's items ("1 item", "%d items") in a label below it.
class FileBrowserDirectoryController : public FileBrowserTableViewController {
    friend struct ::ObjectFactory;

public:
    static Ref<FileBrowserDirectoryController> make(const Ref<ui::TableView>& table,
                                                    const Ref<ui::TextField>& bottomLabel);
    void loadFile(const Ref<KXFile>& file) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    // The label's text for the shown directory.
    std::string bottomText() const;
    void updateBottomTextLabel();

protected:
    FileBrowserDirectoryController() = default;
    void generalInit() override { setShowItemCount(true); }

private:
    WeakRef<ui::TextField> label_;
};
