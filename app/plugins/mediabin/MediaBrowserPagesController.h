#pragma once
// The media bin's list of the project's media pages, beside its clip grid: a table of "/Pages"
// whose selection the grid shows (one page, or several merged), with a plus and a minus
// button, renames in place and the delete key. Removing pages asks first and is refused while
// the lock screen is up. The bin's pages pop-up follows the selection. Rows are dragged out as
// library paths; files and library items dropped between rows go into the list there (a page
// dragged there moves), dropped onto a row into that row's item. Its menu writes the chosen
// rows' items as a collection file.
//
// Main thread; the page list tells of its changes on any thread and the table reloads on main.

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"

class KXFile;
class KXPageController;
class MediaBrowserTriggerView;
namespace ui {
class Pasteboard;
}  // namespace ui

class MediaBrowserPagesController : public Object,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public BottomBarDelegateProtocol,
                                    public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "fileName";
    static constexpr const char* kFileDragType = "com.tallok.KXFileDragType";
    static Ref<MediaBrowserPagesController> make(const Ref<ui::TableView>& table,
                                                 const Ref<MediaBrowserTriggerView>& grid);
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    const Ref<ui::TableView> tableView() const { return table_.lock(); }
    std::vector<Ref<KXFile>> pages() const;
    std::vector<Ref<KXFile>> selectedPages() const;
    void addPage();
    // The selected rows, else the clicked one: "Warning!" first; nothing under the lock screen.
    void deleteSelectedPages();
    // Selects the rows of these pages (which the grid then shows).
    void selectPages(const std::vector<Ref<KXFile>>& pages);
    void reloadData();
    // While a search is set the list shows its results (a result's folder goes to the grid);
    // nullptr shows the pages again.
    void setSearch(const Ref<KXFile>& search);
    Ref<KXFile> search() const;
    // The items listed: the search's results, else the pages.
    std::vector<Ref<KXFile>> listed() const;

    // Drags out: the rows' library paths as a property list of kFileDragType; refused while the
    // lock screen is up or nothing is listed.
    bool writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pasteboard) const;
    // Drops between rows (onRow false) go into the listed directory at that row, onto a row to the
    // end of that row's item; the target must be a directory that is not read-only. Between rows
    // a drag from elsewhere, or one offering only Move or only Copy, copies; onto a row only Copy
    // copies. Others move.
    bool validateDrop(long row, bool onRow) const;
    bool acceptDrop(const ui::Pasteboard& pasteboard, long row, bool onRow, unsigned sourceOperationMask, bool local);
    // A save panel, then a collection file of the selected (else the clicked) rows' items.
    void writeSelectedFilesToDisk();
    // The table's menu.
    const Ref<ui::Menu>& contextMenu() const { return menu_; }

    // Table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteSelectedPages(); }
    // The library path of the item listed at the row ("" when nothing is listed).
    std::string toolTipForCell(ui::TableView* table, ui::TableColumn* column, long row) override;
    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;

    // The page list.
    void fileDidLoad(const Ref<KXFile>& file) override { fileDidChange(file); }
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>&) override;
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    MediaBrowserPagesController() = default;

private:
    Ref<KXPageController> pageController() const;
    std::vector<long> rowsToActOn() const;
    // The directory listed: the search while one is set, else the page list.
    Ref<KXFile> listedDirectory() const;
    // Where a drop at the row goes (see validateDrop), from one listing; nullptr when refused.
    Ref<KXFile> dropTarget(long row, bool onRow) const;
    std::vector<Ref<KXFile>> itemsToActOn() const;

    WeakRef<ui::TableView> table_;
    WeakRef<MediaBrowserTriggerView> grid_;
    WeakRef<KXPageController> controller_;
    mutable std::mutex searchLock_;
    Ref<KXFile> search_;
    std::atomic<bool> reloadPending_{false};
    Ref<ui::Menu> menu_;
};
