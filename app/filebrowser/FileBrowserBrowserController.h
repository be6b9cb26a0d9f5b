#pragma once
// The file browser's columns: a base directory fills the first column, and every directory
// chosen in a column opens the next one. The chain of chosen items (the base first) is the
// display hierarchy; its deepest directory is the current one. Items drawn without a cached
// thumbnail are kept loaded while listed (the visible list), emptied at every selection
// change. Rows are drag sources and the columns' directories drop targets for library paths.
// Main thread, except the library's callbacks, which only compare and hop to main.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"

class KXFile;
namespace ui {
class Image;
class Pasteboard;
class ScrollView;
}  // namespace ui

namespace fbcell {
// An image of size `image` fitted into `box`, keeping its aspect; zero for an empty side.
gfx::Size fittedSize(gfx::Size image, gfx::Size box);
// A copy of the image at its fitted size; nullptr without image or for an empty side.
Ref<ui::Image> fittedImage(const Ref<ui::Image>& image, gfx::Size box);
}  // namespace fbcell

class FileBrowserBrowserController : public Object,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::MenuDelegate,
                                     public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kColumnWidth = 190;

    // The columns in a horizontally scrolling view added to parent.
    static Ref<FileBrowserBrowserController> make(const Ref<ui::View>& parent, const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    // Makes F the base (F's parent when F is not a directory); nullptr empties the columns.
    void loadFile(const Ref<KXFile>& file);
    // Shows F inside its parent (the parent the base, F chosen in the first column); F itself
    // becomes the base when its parent does not hold it.
    void goToFile(const Ref<KXFile>& file);
    // Follows a selection: the first path walks from the base (one row index per column); the
    // others only count for the preview.
    void updateToIndexPaths(const std::vector<std::vector<long>>& paths);
    void updateToIndexPath(const std::vector<long>& path) { updateToIndexPaths({path}); }

    Ref<KXFile> baseFile() const;
    Ref<KXFile> currentFile() const;
    std::string basePath() const;
    std::string currentPath() const;
    std::vector<Ref<KXFile>> displayHierarchy() const;
    std::vector<Ref<KXFile>> visibleFiles() const;
    // The items the last selection chose (several with several paths).
    std::vector<Ref<KXFile>> selectedFiles() const;

    // Columns: one per directory of the hierarchy.
    long numberOfColumns() const;
    long numberOfRowsInColumn(long column) const;
    Ref<KXFile> itemAt(long column, long row) const;
    Ref<ui::TableView> columnTable(long column) const;
    const Ref<ui::ScrollView>& view() const { return scroll_; }
    // Row and icon side from the zoom value (17, 25, 33; 12 for any other value).
    void setZoom(int zoom);
    double iconSide() const { return iconSide_; }

    // After every selection change: the current directory and the chosen items.
    using SelectionHandler =
        std::function<void(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& selected)>;
    void setSelectionHandler(SelectionHandler handler) { handler_ = std::move(handler); }

    // Drags: the library paths of the column's rows; false when refused.
    bool writeRowsToPasteboard(long column, const std::vector<long>& rows, ui::Pasteboard& pasteboard);
    // Drops between rows (onRow false) go to the column's directory, on a row to that item.
    int validateDrop(long column, long row, bool onRow) const;
    bool acceptDrop(const ui::Pasteboard& pasteboard, long column, long row, bool onRow, int sourceOperationMask);

    // The context menu of each column: its actions work on the column's selected rows and the
    // row clicked.
    static constexpr const char* kRevealTitle = "Reveal in File Manager";
    static constexpr const char* kAddToFavoritesTitle = "Add To Favorites";
    static constexpr const char* kNewPageTitle = "New Page From Selection";
    static constexpr const char* kAddToPageTitle = "Add To Page";
    static constexpr const char* kDeleteTitle = "Delete";
    std::vector<Ref<KXFile>> filesToActOn(long column) const;
    // The items on disk (a clip's media file) shown in the file manager; false when none is.
    bool revealInFileManager(long column);
    void addToFavorites(long column);
    // Asks first ("Warning!"); disabled in the menu for a read-only column.
    void deleteSelectedFiles(long column);
    // A new page at the end of "/Pages" holding the items; nullptr without items.
    Ref<KXFile> createNewPage(long column);
    void addFilesToPage(long column, const std::string& pagePath);
    Ref<ui::Menu> menuOfColumn(long column) const;
    void menuNeedsUpdate(ui::Menu* menu) override;

    // Tables.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    bool drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& cellRect,
                  gfx::Context& ctx) override;

    // Library items.
    void fileDidLoad(const Ref<KXFile>& file) override { fileDidChange(file); }
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    FileBrowserBrowserController() = default;

private:
    Ref<KXFile> directoryOfColumn(long column) const;
    long columnOfTable(const ui::TableView* table) const;
    // Makes one table per column, reloads them and shows the chosen rows (main thread).
    void rebuildColumns();
    void rebuildOnMain();
    // Lists the item as visible (the caller registers with it); false when it already was.
    bool addVisible(const Ref<KXFile>& file);
    void clearVisible();

    mutable std::mutex lock_;
    Ref<KXFile> base_, current_;
    std::string basePath_, currentPath_;
    std::vector<Ref<KXFile>> hierarchy_, visible_, selected_;
    std::vector<long> selectionPath_;
    Ref<ui::ScrollView> scroll_;
    Ref<ui::View> strip_;
    std::vector<Ref<ui::TableView>> tables_;
    std::vector<Ref<ui::Menu>> menus_;  // one per table
    Ref<ui::Menu> makeMenu(long column);
    double iconSide_ = 17;
    bool rebuilding_ = false;
    SelectionHandler handler_;
};
