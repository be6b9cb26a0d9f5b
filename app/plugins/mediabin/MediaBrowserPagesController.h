#pragma once
// The media bin's list of the project's media pages, beside its clip grid: a table of "/Pages"
// whose selection the grid shows (one page, or several merged), with a plus and a minus
// button, renames in place and the delete key. Removing pages asks first and is refused while
// the lock screen is up. The bin's pages pop-up follows the selection.
//
// Main thread; the page list tells of its changes on any thread and the table reloads on main.

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/ui/TableView.h"

class KXFile;
class KXPageController;
class MediaBrowserTriggerView;

class MediaBrowserPagesController : public Object,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public BottomBarDelegateProtocol,
                                    public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "fileName";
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

    // Table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteSelectedPages(); }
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

    WeakRef<ui::TableView> table_;
    WeakRef<MediaBrowserTriggerView> grid_;
    WeakRef<KXPageController> controller_;
    mutable std::mutex searchLock_;
    Ref<KXFile> search_;
    std::atomic<bool> reloadPending_{false};
};
