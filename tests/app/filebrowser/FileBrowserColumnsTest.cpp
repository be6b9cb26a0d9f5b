/*
 * Tests the file browser's columns, first alone and then inside the browser window. Most tests
 * build a small temporary folder, load it or an in-memory collection as the base, and choose rows
 * by index path, one row for each column from the left. Folders load asynchronously, so the tests
 * wait for a folder to be loaded with its expected count before reading the next column. Checks
 * then go through the selection handler, the current file, the pasteboard, the menus and the
 * window's preview. Hooks for the lock screen, reveal and alerts are installed for a few lines and
 * reset again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserBrowserController.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXPageController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
// Creates the missing parent folders and returns the path for use in checks. The content is a
// single "x" whatever the extension, so these files serve for listing and paths, not for playing.
std::string file(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(path) << "x";
    return path;
}
// Null counts as not loaded, so a wait can poll an item without checking it first.
bool loaded(const Ref<KXFile>& f) { return f && f->status() == kxfilestatus::Loaded; }
// A writable list of items that stays in memory.
Ref<KXFileCollection> writableList(const std::string& name, const std::vector<std::string>& paths) {
    // The cast gives null if the path yields another kind of file, and the callers assert on that
    // before going on.
    auto list = std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/" + name, kxfiletype::Collection));
    if (!list) return nullptr;
    list->setShouldWriteToDisk(false);
    list->setIsReadOnly(false);
    // Items keep the order given: with {"/in", loose} the folder is row 0 and the movie row 1,
    // which the menu test relies on.
    list->moveFilesAtPathsToIndex(paths, 0);
    return list;
}
// Finds a row by name so that tests need not assume how a folder is sorted. A name that is not
// there gives -1.
long indexIn(const Ref<KXFile>& dir, const std::string& name) {
    std::vector<Ref<KXFile>> items = dir->contents();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->fileName() == name) return long(i);
    return -1;
}
}  // namespace

TEST(FileBrowserColumnsTest, AnImageIsFittedIntoItsBoxKeepingItsAspect) {
    // The smaller of the two scales wins. For 3000 x 1000 in 25 x 25 the scales are 1/120 and
    // 1/40, so 1/120 gives 25 x 8.33; for 64 x 48 in 33 x 33, 33/64 gives 33 x 24.75. A zero side
    // in the image or the box gives 0 x 0.
    struct Case {
        gfx::Size image, box, fitted;
    } cases[] = {
        {{3000, 1000}, {25, 25}, {25, 25.0 / 3}},
        {{1000, 3000}, {25, 25}, {25.0 / 3, 25}},
        {{64, 48}, {33, 33}, {33, 24.75}},
        {{0, 48}, {33, 33}, {0, 0}},
        {{64, 48}, {0, 17}, {0, 0}},
    };
    for (const Case& c : cases) {
        const gfx::Size s = fbcell::fittedSize(c.image, c.box);
        EXPECT_NEAR(s.width, c.fitted.width, 1e-9) << c.image.width << "x" << c.image.height;
        EXPECT_NEAR(s.height, c.fitted.height, 1e-9) << c.image.width << "x" << c.image.height;
    }
    EXPECT_FALSE(fbcell::fittedImage(nullptr, {17, 17}));
}

// A folder chosen in the first column opens the second; a file chosen there keeps the folder as
// the current directory, and the items stay loaded only while they are in the chain.
TEST(FileBrowserColumnsTest, TheChosenChainOpensColumnsAndKeepsTheDeepestFolderCurrent) {
    const std::string root = testenv::makeTempFolder("columns");
    file(root + "/a/one.mov");
    file(root + "/a/two.mov");
    file(root + "/b.mov");
    auto columns = FileBrowserBrowserController::make(nullptr, gfx::Rect(0, 0, 600, 200));
    std::vector<Ref<KXFile>> told;
    // Each call replaces the list, so told holds the latest selection and not a history of them.
    columns->setSelectionHandler([&](const Ref<KXFile>&, const std::vector<Ref<KXFile>>& s) { told = s; });
    Ref<KXFile> base = KXFileManager::fileAtPath(root);
    columns->loadFile(base);
    // The status and the count are both awaited, since the rows looked up below exist only once
    // the folder's two items, "a" and "b.mov", are in.
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(base) && base->contentsCount() == 2; }));
    EXPECT_EQ(columns->basePath(), root);
    EXPECT_EQ(columns->numberOfColumns(), 1);

    const long a = indexIn(base, "a");
    // One row in the path means a choice in column 0 only; the folder found there becomes the
    // current one and fills column 1.
    columns->updateToIndexPath({a});
    Ref<KXFile> folder = columns->itemAt(0, a);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(folder) && folder->contentsCount() == 2; }));
    EXPECT_EQ(columns->currentPath(), root + "/a");
    EXPECT_EQ(columns->numberOfColumns(), 2);
    EXPECT_EQ(columns->numberOfRowsInColumn(1), 2);
    EXPECT_EQ(columns->statusForFile(folder), kxfilestatus::Loaded);

    const long two = indexIn(folder, "two.mov");
    columns->updateToIndexPath({a, two});
    // A movie is not a directory, so choosing it changes the selection but leaves its folder
    // current.
    EXPECT_EQ(columns->currentFile(), folder);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]->fileName(), "two.mov");
    // The base, the folder "a" and the movie: two chosen rows below the base make three levels.
    EXPECT_EQ(columns->displayHierarchy().size(), 3u);

    // Two paths choose two items; only the first walks the chain.
    columns->updateToIndexPaths({{a, 0}, {a, 1}});
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(columns->currentFile(), folder);
    // Back in the first column, the folder leaves the chain and is no longer kept loaded.
    auto keep = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    // Another delegate is attached before the folder leaves the chain, as the folder's contents
    // are still used by goToFile below. The NotLoaded that follows is the columns' own answer for
    // the folder.
    folder->addDelegate(keep);
    columns->updateToIndexPath({indexIn(base, "b.mov")});
    EXPECT_EQ(columns->currentFile(), base);
    EXPECT_EQ(columns->numberOfColumns(), 1);
    EXPECT_EQ(columns->statusForFile(folder), kxfilestatus::NotLoaded);
    EXPECT_EQ(columns->statusForFile(base), kxfilestatus::Loaded);
    // Rows past the end choose nothing.
    columns->updateToIndexPath({99});
    // The handler is told of the empty selection too; otherwise "b.mov" would still be in the
    // list.
    EXPECT_TRUE(told.empty());

    // Going to a file makes its parent the base with the file chosen in the first column.
    columns->goToFile(folder->fileAtIndex(size_t(two)));
    EXPECT_EQ(columns->basePath(), root + "/a");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]->fileName(), "two.mov");

    folder->removeDelegate(keep);
    // Loading null empties the columns, and the old base is then no longer wanted loaded either.
    columns->loadFile(nullptr);
    EXPECT_EQ(columns->numberOfColumns(), 0);
    EXPECT_EQ(columns->statusForFile(base), kxfilestatus::NotLoaded);
    columns->prepareToBeDeleted();
}

// Disk folders are read-only in the library; a collection takes drops.
TEST(FileBrowserColumnsTest, DragsGiveLibraryPathsAndDropsGoOnlyIntoWritableDirectories) {
    const std::string root = testenv::makeTempFolder("columnsdrop");
    const std::string moved = file(root + "/in/m.mov");
    const std::string loose = file(root + "/loose.mov");
    // The root is part of the name, so the list belongs to this test's temporary folder.
    // "loose.mov" is left out of it, to be dropped in later.
    Ref<KXFileCollection> list = writableList("columns test " + root, {root + "/in"});
    ASSERT_TRUE(list);
    auto columns = FileBrowserBrowserController::make(nullptr, gfx::Rect(0, 0, 600, 200));
    columns->loadFile(list);
    columns->updateToIndexPath({0});
    Ref<KXFile> in = columns->itemAt(0, 0);
    ASSERT_TRUE(in);
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(in) && in->contentsCount() == 1; }));

    Ref<ui::Pasteboard> board = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(columns->writeRowsToPasteboard(1, {0}, *board));
    EXPECT_EQ(FileBrowserTableViewController::pathsFromPasteboard(*board), (std::vector<std::string>{moved}));
    // Row 5 is past the single movie in the column, so nothing can be dragged and the call returns
    // false.
    EXPECT_FALSE(columns->writeRowsToPasteboard(1, {5}, *board));

    constexpr int kGeneric = FileBrowserTableViewController::kDragOperationGeneric;
    // With onRow the drop aims at the item in that row, otherwise at the directory the column
    // lists. The same column 0, row 0 is therefore accepted between rows, by the collection, and
    // refused on the row, by the disk folder. An operation of 0 means refused.
    struct Case {
        long column, row;
        bool onRow;
        int operation;
    } cases[] = {
        {0, 0, false, kGeneric},  // between rows of the collection
        {0, 0, true, 0},          // on the disk folder: read-only
        {1, 0, true, 0},          // on a movie
        {1, 0, false, 0},         // between rows of the disk folder
        {-1, 0, false, 0},        // no column
        {5, 0, false, 0},         // past the columns
    };
    for (const Case& c : cases)
        EXPECT_EQ(columns->validateDrop(c.column, c.row, c.onRow), c.operation) << c.column << "," << c.row;
    // The same drop and drag succeeded above, so the refusals here come from the lock screen
    // alone. The hook is reset at once because the drops below must go through.
    FileBrowserTableViewController::lockScreenActive.install([] { return true; });
    EXPECT_EQ(columns->validateDrop(0, 0, false), 0);
    EXPECT_FALSE(columns->writeRowsToPasteboard(1, {0}, *board));
    FileBrowserTableViewController::lockScreenActive.reset();

    // Filled with plain file paths and not by the columns' own writer, as a drag from outside the
    // library would be.
    Ref<ui::Pasteboard> finder = ui::Pasteboard::pasteboardWithUniqueName();
    finder->writeFilePaths({loose});
    EXPECT_FALSE(columns->acceptDrop(*finder, 1, 0, false, FileBrowserTableViewController::kDragOperationLink));
    // Between rows at row 1 is just after the only item, so the file lands at index 1. The refused
    // drop before it aimed at the disk folder in column 1.
    ASSERT_TRUE(columns->acceptDrop(*finder, 0, 1, false, FileBrowserTableViewController::kDragOperationLink));
    ASSERT_EQ(list->contentsCount(), 2u);
    EXPECT_EQ(list->fileAtIndex(1)->filePath(), loose);
    columns->prepareToBeDeleted();
}

// The window's columns drive its table and its preview.
TEST(FileBrowserColumnsTest, TheWindowsColumnsShowInTheTableAndThePreview) {
    const std::string root = testenv::makeTempFolder("columnswindow");
    file(root + "/a/one.mov");
    file(root + "/a/two.mov");
    // The browser is a shared instance, so the test ends with tearDown() to leave none behind for
    // the next one.
    Ref<FileBrowser> browser = FileBrowser::shared();
    ASSERT_TRUE(browser->goToPath(root));
    Ref<FileBrowserBrowserController> columns = browser->columns();
    EXPECT_EQ(columns->basePath(), root);
    Ref<KXFile> base = columns->baseFile();
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(base) && base->contentsCount() == 1; }));
    columns->updateToIndexPath({0});
    Ref<KXFile> folder = columns->itemAt(0, 0);
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(folder) && folder->contentsCount() == 2; }));
    // The queue is drained before the window's current file and history are read, so that updates
    // still waiting there have run.
    dispatch::drainMainQueue();
    EXPECT_EQ(browser->currentFile(), folder);
    EXPECT_EQ(browser->historyPaths().back(), root + "/a");
    // Two chosen movies give a summary in place of a path; choosing one of them again brings its
    // path back.
    columns->updateToIndexPaths({{0, 0}, {0, 1}});
    EXPECT_EQ(browser->previewPath()->stringValue(), "Multiple Paths");
    EXPECT_EQ(browser->previewDescription()->string(), "Selected: 2 Items");
    columns->updateToIndexPath({0, 1});
    EXPECT_EQ(browser->previewPath()->stringValue(), root + "/a/two.mov");
    // The zoom sizes the columns' rows and icons.
    browser->setZoom(1);
    // A higher zoom number means smaller icons: 25 at zoom 1, 12 at zoom 3.
    EXPECT_EQ(columns->iconSide(), 25);
    browser->setZoom(3);
    EXPECT_EQ(columns->iconSide(), 12);
    FileBrowser::tearDown();
}

// The columns' menu acts on the column's chosen rows: reveal, favourites, pages and a confirmed delete,
// which a read-only column does not offer.
TEST(FileBrowserColumnsTest, TheColumnMenuActsOnTheChosenRows) {
    const std::string root = testenv::makeTempFolder("columnsmenu");
    file(root + "/in/m.mov");
    const std::string loose = file(root + "/loose.mov");
    Ref<KXFileCollection> list = writableList("columns menu " + root, {root + "/in", loose});
    ASSERT_TRUE(list);
    auto columns = FileBrowserBrowserController::make(nullptr, gfx::Rect(0, 0, 600, 200));
    columns->loadFile(list);
    columns->updateToIndexPath({0});
    Ref<KXFile> in = columns->itemAt(0, 0);
    ASSERT_TRUE(libtest::waitFor([&] { return loaded(in) && in->contentsCount() == 1; }));
    dispatch::drainMainQueue();
    ASSERT_EQ(columns->numberOfColumns(), 2);
    // Updates the menu before reading it, since an item's enabled state depends on the rows chosen
    // at that moment. The title has to exist in the menu, as the item found is used without a
    // check.
    auto enabled = [&](long column, const char* title) {
        Ref<ui::Menu> menu = columns->menuOfColumn(column);
        columns->menuNeedsUpdate(menu.get());
        return menu->itemWithTitle(title)->isEnabled();
    };
    // A movie chosen in the read-only folder: no delete.
    columns->columnTable(1)->selectRowIndex(0);
    EXPECT_TRUE(enabled(1, FileBrowserBrowserController::kAddToFavoritesTitle));
    EXPECT_FALSE(enabled(1, FileBrowserBrowserController::kDeleteTitle));
    // Reveal shows the chosen movie in the file manager.
    std::vector<std::string> revealed;
    // Records the paths instead of opening the system's file viewer.
    fileviewer::revealing.install([&](const std::vector<std::string>& paths) { revealed = paths; });
    Ref<ui::MenuItem> reveal = columns->menuOfColumn(1)->itemWithTitle(FileBrowserBrowserController::kRevealTitle);
    // The call to enabled() also updates the menu for the current choice before the action is
    // performed.
    ASSERT_TRUE(reveal && enabled(1, FileBrowserBrowserController::kRevealTitle));
    reveal->performAction();
    fileviewer::revealing.reset();
    EXPECT_EQ(revealed, std::vector<std::string>{root + "/in/m.mov"});

    // Row 1 of the collection is "loose.mov", and the collection is writable, so here delete is
    // offered.
    columns->columnTable(0)->selectRowIndex(1);
    ASSERT_EQ(columns->filesToActOn(0).size(), 1u);
    EXPECT_TRUE(enabled(0, FileBrowserBrowserController::kDeleteTitle));
    Ref<KXFile> page = columns->createNewPage(0);
    ASSERT_TRUE(page);
    // The page gets its content through the main queue, so the count is waited for and not read
    // right after creation.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return page->contentsCount() == 1; }, 10)) << page->contentsCount();
    // The page is offered in the Add To Page submenu.
    enabled(0, FileBrowserBrowserController::kDeleteTitle);
    Ref<ui::Menu> pages =
        columns->menuOfColumn(0)->itemWithTitle(FileBrowserBrowserController::kAddToPageTitle)->submenu();
    ASSERT_TRUE(pages && pages->itemWithTitle(page->fileName()));
    pages->itemWithTitle(page->fileName())->performAction();
    // The same movie is still chosen, so the page goes from 1 to 2 items: adding does not drop a
    // duplicate.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return page->contentsCount() == 2; }, 10)) << page->contentsCount();

    int answer = kAlertAlternateReturn;
    std::vector<std::string> asked;
    // The answer is captured by reference, so one presenter can refuse the first delete and
    // confirm the second. Each request is noted, which shows that both attempts asked.
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        asked.push_back(r.title + ": " + r.message);
        return KXAlertAnswer{answer};
    });
    columns->deleteSelectedFiles(0);
    // The alternate answer leaves both items in the list; the default answer below removes the
    // chosen one, from 2 to 1.
    EXPECT_EQ(list->contentsCount(), 2u);
    answer = kAlertDefaultReturn;
    columns->deleteSelectedFiles(0);
    alertpanel::presenter.reset();
    EXPECT_EQ(list->contentsCount(), 1u);
    ASSERT_EQ(asked.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the list's name after it unchecked.
    EXPECT_EQ(asked[0].rfind("Warning!: Are you sure you want to remove 'loose.mov' from '", 0), 0u) << asked[0];
    // Pages belong to the shared default controller, so the one made here is removed again.
    KXPageController::defaultController()->deletePages({page}, false);
    columns->prepareToBeDeleted();
}
