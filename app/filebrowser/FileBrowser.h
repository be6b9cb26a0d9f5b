#pragma once
// The file browser window: a side bar of the library root's items, columns walking the library
// from the directory browsed, the table of the directory browsed with its item count, a
// preview of the selected item (icon, path, description), a path pop-up (the directory and its
// ancestors, then the root's items, with their icons) with back and forward, a field to go to
// a folder by its path, a zoom slider for the rows and icons and a search field. The
// history keeps the last 50 directories visited; searches become search items remembered,
// newest first and at most ten, under "/Recent Searches". Main thread, except the library's
// callbacks.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/foundation/Object.h"

class FileBrowserBrowserController;
class FileBrowserDirectoryController;
class FileBrowserTableViewController;
class KXFile;
namespace ui {
class Button;
class ImageView;
class Menu;
class MenuItem;
class PopUpButton;
class Slider;
class TextField;
class TextView;
class Window;
}  // namespace ui

class FileBrowser : public Object, public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kWindowTitle = "File Browser";
    static constexpr size_t kMaxHistory = 50;
    static constexpr size_t kMaxRecentSearches = 10;
    static constexpr double kPathMenuIconSide = 14;

    // The one browser, made on first use; tearDown drops it (quit, tests).
    static Ref<FileBrowser> shared();
    static void tearDown();
    // The menu command: shows the window, or closes it when it is visible.
    static void toggle();
    void prepareToBeDeleted() override;

    // Makes the favourites' defaults (when they are empty once loaded) and shows "/Root".
    void reloadRootDirectory();
    // Shows a directory (an item that is not one shows its parent) and records it.
    void browseTo(const Ref<KXFile>& directory);
    // A library path or a folder's path; false (the field restored, a log line) for a path
    // naming no directory.
    bool goToPath(const std::string& path);
    void goBack();
    void goForward();
    bool canBrowseBack() const;
    bool canBrowseForward() const;
    std::vector<std::string> historyPaths() const;
    // The search field's text: a search item shown as the directory; empty goes back.
    void searchFieldUsed(const std::string& text);
    // The search-kind menu (the button beside the field): its titles, the checked kind's
    // index, and a kind chosen (checked alone; a new kind searches the field's text again).
    static const std::vector<std::string>& searchKindTitles();
    const Ref<ui::Menu>& searchFieldMenu() const { return searchFieldMenu_; }
    const Ref<ui::Button>& searchKindButton() const { return searchKindButton_; }
    int searchKind() const;
    void searchKindChanged(const ui::MenuItem& chosen);
    // Row and icon size from the zoom value (0, 1, 2): 17, 25, 33; 12 for any other.
    static double rowHeightForZoom(int zoom);
    void setZoom(int zoom);
    // The favourites' defaults, in order.
    static std::vector<std::string> defaultFavoriteFolders();

    Ref<KXFile> currentFile() const;
    std::string currentPath() const;
    const Ref<ui::Window>& window() const { return window_; }
    const Ref<FileBrowserDirectoryController>& table() const { return table_; }
    const Ref<FileBrowserTableViewController>& sideBar() const { return sideBar_; }
    const Ref<FileBrowserBrowserController>& columns() const { return columns_; }
    const Ref<ui::TextField>& pathField() const { return pathField_; }
    const Ref<ui::PopUpButton>& pathPopUp() const { return pathPopUp_; }
    const Ref<ui::TextField>& searchField() const { return searchField_; }
    const Ref<ui::TextField>& countLabel() const { return countLabel_; }
    const Ref<ui::TextField>& previewPath() const { return previewPath_; }
    const Ref<ui::TextView>& previewDescription() const { return previewDescription_; }
    void preview(const Ref<KXFile>& file);
    // Several items show as "Multiple Paths", none as "No File Selected".
    void previewFiles(const std::vector<Ref<KXFile>>& files);

    void fileDidLoad(const Ref<KXFile>& file) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    FileBrowser() = default;

private:
    void makeWindow();
    // Shows the directory in the table; the columns follow unless they chose it.
    void show(const Ref<KXFile>& directory, bool fromColumns = false);
    void columnsChose(const Ref<KXFile>& directory, const std::vector<Ref<KXFile>>& selected);
    void record(const Ref<KXFile>& directory);
    void goToHistoryIndex(size_t index);
    void updatePathMenu();
    void addFavoriteDefaultsIfEmpty();
    void updateFilter(const std::string& text);

    Ref<ui::Window> window_;
    Ref<FileBrowserDirectoryController> table_;
    Ref<FileBrowserTableViewController> sideBar_;
    Ref<FileBrowserBrowserController> columns_;
    Ref<ui::TextField> pathField_, searchField_, countLabel_, previewPath_;
    Ref<ui::PopUpButton> pathPopUp_;
    Ref<ui::ImageView> previewImage_;
    Ref<ui::TextView> previewDescription_;
    Ref<ui::Slider> zoom_;
    Ref<ui::Button> back_, forward_, searchKindButton_;
    Ref<ui::Menu> searchFieldMenu_;
    int searchKind_ = 0;

    mutable std::mutex lock_;
    std::vector<Ref<KXFile>> history_;
    size_t historyIndex_ = 0;
    std::string currentPath_, lastSearchString_, lastSearchPath_;
    Ref<KXFile> favorites_;
    std::atomic<bool> favoritesChecked_{false};
};
