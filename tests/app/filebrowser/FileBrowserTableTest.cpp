/*
 * Drives the file browser's table controllers against real files in a temporary folder and
 * in-memory collections, checking rows, tooltips, drops, drags, deletion and the context menu. A
 * test loads a collection into a controller, acts through the controller or its menu, then reads
 * the collection back to see the result. Loading and row updates pass through the main queue, so
 * the tests drain it before reading rows or labels. Alerts, save panels, revealing and the lock
 * screen are replaced by installed handlers, which are taken out again because they outlive a
 * single call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/project/ProjectFileManager.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileViewer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
// GoogleTest builds a new fixture object for each test, so the folder, table and label are not
// carried from one test to the next.
class FileBrowserTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testenv::makeTempFolder("table");
        table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 300, 200));
        // The name column must be added first, because name() and the counting check read
        // tableColumns()[0].
        for (const char* id : {FileBrowserTableViewController::kNameColumn, "filePath"})
            table_->addTableColumn(ui::TableColumn::initWithIdentifier(id));
        label_ = ui::TextField::labelWithString("");
    }
    // Creates missing parent folders and writes one byte, so the returned path names an existing
    // file; "Clips/c0.mov" also creates Clips. The drop checks depend on this, since missing paths
    // are discarded.
    std::string file(const std::string& relative) {
        const std::string path = folder_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    // A writable list of items that stays in memory.
    Ref<KXFileCollection> collection(const std::vector<std::string>& paths) {
        // The temporary folder is part of the library path, which ties the collection to this
        // test's folder. A second call in the same test would ask for the same path again, so a
        // second list needs another prefix, as the "table inner" one has.
        auto c = std::dynamic_pointer_cast<KXFileCollection>(
            KXFileManager::fileAtPathOfType("jexo:/table test " + folder_, kxfiletype::Collection));
        // Both flags are set before the paths are moved in, so filling happens on a list that is
        // writable and not saved to disk.
        c->setShouldWriteToDisk(false);
        c->setIsReadOnly(false);
        c->moveFilesAtPathsToIndex(paths, 0);
        return c;
    }
    // Asks the controller directly instead of going through drawing, so it also works for a row
    // that does not exist: with nothing loaded, row 0 gives "No File".
    std::string name(const Ref<FileBrowserTableViewController>& c, long row) {
        return c->objectValueForTableColumn(table_.get(), table_->tableColumns()[0].get(), row).toString();
    }
    // Keeps only the last path component, in list order, so expectations about order do not depend
    // on the temporary folder.
    std::vector<std::string> listed(const Ref<KXFile>& dir) {
        std::vector<std::string> out;
        for (const Ref<KXFile>& f : dir->contents()) out.push_back(fs::path(f->filePath()).filename().string());
        return out;
    }

    std::string folder_;
    Ref<ui::TableView> table_;
    Ref<ui::TextField> label_;
};
}  // namespace

TEST_F(FileBrowserTableTest, RowsNamesAndCountsFollowTheDirectory) {
    auto base = FileBrowserTableViewController::make(table_);
    EXPECT_EQ(base->numberOfRowsInTableView(table_.get()), 0);
    EXPECT_EQ(name(base, 0), "No File");
    // The counting controller gets its own table view, leaving table_ to the base controller whose
    // rows and tooltips are checked below.
    auto counted = FileBrowserDirectoryController::make(ui::TableView::initWithFrame(gfx::Rect(0, 0, 10, 10)), label_);
    dispatch::drainMainQueue();
    EXPECT_EQ(label_->stringValue(), "0 items");

    for (int i = 0; i < 12; ++i) file("Clips/c" + std::to_string(i) + ".mov");
    Ref<KXFile> clips = KXFileManager::fileAtPath(folder_ + "/Clips");
    // The folder loads asynchronously. Waiting for Loaded before it goes into the list makes its
    // 12 files countable, otherwise the row text could be read too early.
    auto keep = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    clips->addDelegate(keep);
    ASSERT_TRUE(libtest::waitFor([&] { return clips->status() == kxfilestatus::Loaded; }));
    Ref<KXFileCollection> list = collection({clips->filePath()});
    base->loadFile(list);
    counted->loadFile(list);
    dispatch::drainMainQueue();
    ASSERT_EQ(base->numberOfRowsInTableView(table_.get()), 1);
    EXPECT_EQ(name(base, 0), "Clips");
    // Two counts are at work: the row text counts what is inside Clips (12 items), while the label
    // counts the rows of the loaded list (1 item, in the singular).
    EXPECT_EQ(counted->objectValueForTableColumn(table_.get(), table_->tableColumns()[0].get(), 0).toString(),
              "Clips (12 items)");
    EXPECT_EQ(label_->stringValue(), "1 item");
    EXPECT_EQ(base->toolTipForRow(0), clips->filePath());
    // The table shows it over the row, and none past the rows.
    ASSERT_EQ(table_->numberOfRows(), 1);
    // One row exists, so its middle must give the tooltip, and a point one unit below its bottom
    // edge must give an empty string.
    const gfx::Rect row = table_->rectOfRow(0);
    EXPECT_EQ(table_->toolTipAt({row.midX(), row.midY()}), clips->filePath());
    EXPECT_EQ(table_->toolTipAt({row.midX(), row.maxY() + 1}), "");
    // An item that is not a directory shows its parent.
    base->loadFile(clips->fileAtIndex(0));
    EXPECT_EQ(base->currentFile(), clips);
    // A list needs the path of its collection.
    base->loadFiles({clips});
    EXPECT_EQ(base->currentFile(), clips);
    clips->removeDelegate(keep);
}

TEST_F(FileBrowserTableTest, DroppedPathsAreKeptOnlyWhenAbsoluteExistingAndFreeOfControlCharacters) {
    const std::string a = file("a.mov");
    // One pasteboard content and the paths expected from it. An empty files or url member means
    // that form is not written at all.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string url;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"existing file", {a}, "", {a}},
        {"relative", {"a.mov"}, "", {}},
        {"missing", {folder_ + "/none.mov"}, "", {}},
        {"control character", {a + "\n" + a}, "", {}},
        {"one good of two", {folder_ + "/none.mov", a}, "", {a}},
        {"file URL", {}, "file://" + fileviewer::fileURLForPath(a).substr(7), {a}},
        {"web URL", {}, "http://127.0.0.1/a.mov", {}},
        {"URL of a missing file", {}, "file:///nowhere/a.mov", {}},
    };
    for (const Case& c : cases) {
        // A new pasteboard for each case keeps one case's content from being read by the next.
        Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
        if (!c.files.empty()) pb->writeFilePaths(c.files);
        if (!c.url.empty()) {
            pb->declareTypes({ui::kPasteboardTypeURL});
            pb->setString(c.url, ui::kPasteboardTypeURL);
        }
        EXPECT_EQ(FileBrowserTableViewController::pathsFromPasteboard(*pb), c.kept) << c.what;
    }
    // Our own drags are read by library path, so a clip stays a clip.
    Ref<ui::Pasteboard> own = ui::Pasteboard::pasteboardWithUniqueName();
    // Both forms are on this pasteboard, and the result holds only the library path: the private
    // type wins over the file paths, and its entries are kept although "KXFileClip:/7" is not an
    // existing absolute file path.
    own->declareTypes({FileBrowserTableViewController::kFileDragType});
    own->setPropertyList(Value(Value::Array{Value("KXFileClip:/7")}), FileBrowserTableViewController::kFileDragType);
    own->writeFilePaths({a});
    EXPECT_EQ(FileBrowserTableViewController::pathsFromPasteboard(*own), std::vector<std::string>{"KXFileClip:/7"});
    // The slashes stay as separators while space, percent and comma are escaped to %20, %25 and
    // %2C.
    EXPECT_EQ(fileviewer::fileURLForPath("/a b/c%,d"), "file:///a%20b/c%25%2Cd");
}

TEST_F(FileBrowserTableTest, DeletingAsksAndDropsComeInSortedByName) {
    // The capital in B.mov matters: comparing bytes would put "B.mov" before "a.mov", so the order
    // a, B expected below shows that case is ignored.
    const std::string a = file("a.mov"), b = file("B.mov"), c = file("c.mov"), d = file("d.mov");
    Ref<KXFileCollection> list = collection({c, d});
    auto table = FileBrowserTableViewController::make(table_);
    table->loadFile(list);
    dispatch::drainMainQueue();

    // Finder files dropped between rows 1 and 2 go in at row 1, sorted by file name.
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->writeFilePaths({b, a});
    // The second argument tells a drop onto the row (true) from one between rows (false); 0 means
    // the drop is refused.
    EXPECT_EQ(table->validateDrop(1, false), FileBrowserTableViewController::kDragOperationGeneric);
    EXPECT_EQ(table->validateDrop(0, true), 0);  // a movie is no directory
    ASSERT_TRUE(table->acceptDrop(*pb, 1, false, FileBrowserTableViewController::kDragOperationLink));
    // The list was c, d and the pasteboard held B, a. Sorted to a, B and inserted at index 1, that
    // gives c, a, B, d.
    EXPECT_EQ(listed(list), (std::vector<std::string>{"c.mov", "a.mov", "B.mov", "d.mov"}));
    dispatch::drainMainQueue();

    // Dragging out carries the library paths and the files, and nothing while the lock screen
    // is up.
    Ref<ui::Pasteboard> out = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(table->writeRowsToPasteboard({1, 2}, *out));
    EXPECT_EQ(out->propertyListForType(FileBrowserTableViewController::kFileDragType),
              Value(Value::Array{Value(a), Value(b)}));
    EXPECT_EQ(out->readFilePaths(), (std::vector<std::string>{a, b}));
    // Reveal in File Manager shows the acted-on files.
    std::vector<std::string> revealed;
    // The handler captures a local by reference, so it has to be reset before the test returns.
    fileviewer::revealing.install([&](const std::vector<std::string>& paths) { revealed = paths; });
    table_->selectRowIndexes({1}, false);
    EXPECT_TRUE(table->revealInFileManager());
    EXPECT_EQ(revealed, std::vector<std::string>{a});
    fileviewer::revealing.reset();
    // The lock screen blocks both directions: dragging rows out fails, and a drop accepted earlier
    // at the same position is now refused.
    FileBrowserTableViewController::lockScreenActive.install([] { return true; });
    EXPECT_FALSE(table->writeRowsToPasteboard({1}, *out));
    EXPECT_EQ(table->validateDrop(1, false), 0);
    FileBrowserTableViewController::lockScreenActive.reset();

    std::vector<std::string> asked;
    int answer = kAlertAlternateReturn;
    // answer is captured by reference, so changing it below changes the reply to the next alert
    // without installing the presenter again.
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        asked.push_back(r.title + ": " + r.message + " [" + r.defaultButton + "/" + r.alternateButton + "]");
        return KXAlertAnswer{answer};
    });
    // Rows 0 and 3 are c and d. Cancel leaves all four; the second attempt leaves a, B, and
    // deleting row 0 then removes a.
    table_->selectRowIndexes({0, 3}, false);
    table->deleteSelectedFiles();  // Cancel: nothing goes
    EXPECT_EQ(list->contentsCount(), 4u);
    answer = kAlertDefaultReturn;
    table->deleteSelectedFiles();
    // Row 0 is selected only after the queue is drained, so that the table has caught up with the
    // removal.
    dispatch::drainMainQueue();
    table_->selectRowIndexes({0}, false);
    table->deleteSelectedFiles();
    // Reset ahead of the ASSERT, which returns from the test on failure and would leave the
    // presenter holding references to dead locals.
    alertpanel::presenter.reset();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Warning!: Are you sure you want to remove 2 files? [Yes/Cancel]");
    // Only the start is compared, because the rest of the message names the list. One file is
    // named in the question, several are given as a number.
    EXPECT_EQ(asked[2].rfind("Warning!: Are you sure you want to remove 'a.mov' from '", 0), 0u) << asked[2];
    EXPECT_EQ(listed(list), (std::vector<std::string>{"B.mov"}));
}

// A drop onto a row goes to the end of that row's directory, only while it is writable; the
// shown directory keeps its rows.
TEST_F(FileBrowserTableTest, ADropOntoARowGoesToTheEndOfThatRowsDirectory) {
    const std::string a = file("a.mov"), b = file("B.mov"), c = file("c.mov");
    auto inner = std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/table inner " + folder_, kxfiletype::Collection));
    ASSERT_TRUE(inner);
    inner->setShouldWriteToDisk(false);
    inner->setIsReadOnly(false);
    inner->moveFilesAtPathsToIndex({c}, 0);
    Ref<KXFileCollection> list = collection({a});
    // inner goes in ahead of a.mov, so row 0 is the directory and row 1 the movie; the row numbers
    // below rely on this.
    list->moveFilesToIndex({inner}, 0);
    auto table = FileBrowserTableViewController::make(table_);
    table->loadFile(list);
    dispatch::drainMainQueue();
    ASSERT_EQ(table->fileAtRow(0), inner);

    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->writeFilePaths({b, a});
    EXPECT_EQ(table->validateDrop(0, true), FileBrowserTableViewController::kDragOperationGeneric);
    ASSERT_TRUE(table->acceptDrop(*pb, 0, true, FileBrowserTableViewController::kDragOperationLink));
    // inner held c.mov, and the dropped pair is sorted and appended after it. The outer list keeps
    // its two items, although a.mov is also one of its rows.
    EXPECT_EQ(listed(inner), (std::vector<std::string>{"c.mov", "a.mov", "B.mov"}));
    EXPECT_EQ(list->contentsCount(), 2u);

    // acceptDrop is called even though validateDrop refused, which shows that it checks for itself
    // and adds nothing to a read-only directory.
    inner->setIsReadOnly(true);
    EXPECT_EQ(table->validateDrop(0, true), 0);
    EXPECT_FALSE(table->acceptDrop(*pb, 0, true, FileBrowserTableViewController::kDragOperationLink));
    EXPECT_EQ(inner->contentsCount(), 3u);
    EXPECT_FALSE(table->acceptDrop(*pb, 1, true, FileBrowserTableViewController::kDragOperationLink))
        << "a movie is no directory";
    EXPECT_EQ(list->contentsCount(), 2u);
    dispatch::drainMainQueue();
}

TEST_F(FileBrowserTableTest, DroppedNamesSortIgnoringCaseBeyondASCII) {
    // By bytes, or with only ASCII case folded, "Ä2" sorts before "ä1". With the letters treated
    // as equal the digits decide, so ä1 comes first. The paths are also written in the wrong
    // order, so merely keeping the pasteboard's order would fail.
    const std::string second = file("Ä2.mov"), first = file("ä1.mov");
    Ref<KXFileCollection> list = collection({});
    auto table = FileBrowserTableViewController::make(table_);
    table->loadFile(list);
    dispatch::drainMainQueue();
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->writeFilePaths({second, first});
    ASSERT_TRUE(table->acceptDrop(*pb, 0, false, FileBrowserTableViewController::kDragOperationLink));
    EXPECT_EQ(listed(list), (std::vector<std::string>{"ä1.mov", "Ä2.mov"}));
}

// The context menu's library submenus: a page chosen under "Add to Page" receives the rows'
// items, a favourite chosen goes in at the clicked row, and the rows are written as a collection
// (asking before a file is replaced).
TEST_F(FileBrowserTableTest, TheContextMenuAddsLibraryItemsAndWritesTheRowsAsACollection) {
    const std::string a = file("a.mov"), b = file("b.mov");
    file("Fav/f.mov");
    Ref<KXFileCollection> list = collection({a, b});
    auto table = FileBrowserTableViewController::make(table_);
    table->loadFile(list);
    dispatch::drainMainQueue();
    auto favourites = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath("/Favorites"));
    ASSERT_TRUE(favourites);
    // The favourites are cleared only once loaded, because a collection that is still loading
    // reads as empty and there would be nothing to remove.
    auto keep = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    favourites->addDelegate(keep);
    ASSERT_TRUE(libtest::waitFor([&] { return favourites->status() == kxfilestatus::Loaded; }));
    favourites->removeFilesFromArray(favourites->contents());
    favourites->moveFilesAtPathsToIndex({folder_ + "/Fav"}, 0);
    Ref<KXPageController> pages = KXPageController::defaultController();
    pages->removeAllPages();
    Ref<KXMediaPage> page = pages->firstPage();
    dispatch::drainMainQueue();

    Ref<ui::Menu> menu = table->contextMenu();
    // The row is selected before the menu update, so the items are prepared for b.mov, the file
    // later looked for on the page.
    table_->selectRowIndexes({1}, false);
    table->menuNeedsUpdate(menu.get());
    for (const char* title : {"Favorites", "Sources", "Recent Files", "Recent Places", "Add to Page",
                              "Open File Browser", "Write Selection as Collection..."}) {
        Ref<ui::MenuItem> item = menu->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        EXPECT_TRUE(item->isEnabled()) << title;
    }
    ASSERT_TRUE(menu->itemWithTitle("Sources")->submenu());
    EXPECT_GT(menu->itemWithTitle("Sources")->submenu()->numberOfItems(), 0);

    Ref<ui::Menu> toPage = menu->itemWithTitle("Add to Page")->submenu();
    ASSERT_TRUE(toPage);
    Ref<ui::MenuItem> pageEntry = toPage->itemWithTitle(page->fileName());
    ASSERT_TRUE(pageEntry);
    EXPECT_TRUE(pageEntry->performAction());
    // Compares the media path of each item on the page with b, and is polled because the item may
    // arrive after the action returns.
    auto onPage = [&] {
        for (const Ref<KXFile>& f : page->contents())
            if (f->mediaFilePath() == b) return true;
        return false;
    };
    EXPECT_TRUE(libtest::waitFor(onPage));

    const std::string dir = testenv::makeTempFolder("table-collections");
    // Replies for successive panels. "rows" has no extension and is written as rows.fcol; the
    // second reply names that existing file, so an alert appears. After "No" the panel opens a
    // third time, finds no reply left and counts as cancelled.
    std::vector<std::string> answers = {dir + "/rows", dir + "/rows.fcol"};
    std::string panelFolder;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& p) -> std::vector<std::string> {
        panelFolder = p.directory();
        if (answers.empty()) return {};
        std::string next = answers.front();
        answers.erase(answers.begin());
        return {next};
    });
    std::vector<std::string> asked;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        asked.push_back(r.title + ": " + r.message);
        return KXAlertAnswer{kAlertAlternateReturn};
    });
    menu->itemWithTitle("Write Selection as Collection...")->performAction();
    EXPECT_TRUE(fs::exists(dir + "/rows.fcol"));
    EXPECT_EQ(panelFolder, ProjectFileManager::lastBrowsedProjectFolder());
    // Over the existing file: "No" shows the panel again, which is then cancelled.
    menu->itemWithTitle("Write Selection as Collection...")->performAction();
    alertpanel::presenter.reset();
    ui::SavePanel::setTestHandler({});
    // Exactly one question is expected, so the first write, to a new file, asked nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"Warning: A file already exists at that location- are you sure you "
                                               "want to erase it and save your pages file over it?"}));

    // A favourite goes in at the clicked row (0 with none).
    table_->deselectAll();
    Ref<ui::Menu> favMenu = menu->itemWithTitle("Favorites")->submenu();
    ASSERT_TRUE(favMenu);
    Ref<ui::MenuItem> favEntry = favMenu->itemWithTitle("Fav");
    ASSERT_TRUE(favEntry);
    EXPECT_TRUE(favEntry->performAction());
    EXPECT_TRUE(libtest::waitFor([&] { return listed(list) == std::vector<std::string>{"Fav", "a.mov", "b.mov"}; }));
    // The favourites and pages are reached through shared objects that outlast this test, so they
    // are emptied again for whatever runs next.
    favourites->removeFilesFromArray(favourites->contents());
    favourites->removeDelegate(keep);
    pages->removeAllPages();
    // The controller is shut down before the last drain, so work still queued runs while the
    // test's objects are alive.
    table->prepareToBeDeleted();
    dispatch::drainMainQueue();
}
