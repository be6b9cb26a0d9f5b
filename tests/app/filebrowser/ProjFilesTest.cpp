/*
 * Runs the project files tab over two pages of small real files and checks what it lists, counts,
 * selects and asks. Selecting rows in the pages table decides whose files the browser lists, and
 * the search field and type pop-up narrow that list. Much of this reaches the tab through the main
 * queue, so the tests drain the queue after a change and before reading the result. The page
 * controller is shared, so it is emptied before and after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/filebrowser/MediaPageInspector.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
class ProjFilesTest : public ::testing::Test {
protected:
    // The pages are filled and their queued news delivered before the tab is made, so the tab
    // starts from a settled list. The second drain lets the tab finish its own queued work.
    void SetUp() override {
        folder_ = testenv::makeTempFolder("files");
        pages_ = KXPageController::defaultController();
        // Leftover pages would shift the rows and counts that the tests rely on.
        pages_->removeAllPages();
        first_ = pages_->addNewEmptyPage();
        second_ = pages_->addNewEmptyPage();
        clips_ = fill(first_, {"Beach.mov", "beach notes.txt", "sky.png"});
        fill(second_, {"beach2.mov"});
        dispatch::drainMainQueue();
        tab_ = ProjFiles::make(gfx::Rect(0, 0, 316, 380));
        dispatch::drainMainQueue();
    }
    // The tab goes first, so it isn't there to react while its pages are removed.
    void TearDown() override {
        ProjFiles::tearDown();
        pages_->removeAllPages();
        dispatch::drainMainQueue();
    }
    // Writes a one-byte file for each name, wraps it in a clip and inserts all the clips together
    // at the front of the page. The returned clips keep the order of the names, so clips_[0] is
    // Beach.mov.
    std::vector<Ref<KXFile>> fill(const Ref<KXMediaPage>& page, const std::vector<std::string>& names) {
        std::vector<Ref<KXFile>> clips;
        for (const std::string& n : names) {
            std::ofstream(folder_ + "/" + n) << "x";
            clips.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(folder_ + "/" + n), nullptr));
        }
        page->insertClips(clips, 0);
        return clips;
    }
    // Looks the page up in the list the table shows, since a page's row is its position there. A
    // page that isn't in the list gives the number of pages, one past the last row.
    long rowOf(const Ref<KXFile>& page) {
        Ref<KXFile> dir = tab_->pagesController()->currentFile();
        std::vector<Ref<KXFile>> all = dir->contents();
        return long(std::find(all.begin(), all.end(), page) - all.begin());
    }
    // Replaces the table's selection with these rows; an empty set clears it. The reload comes
    // first so that the table knows about pages added since, and the drain lets the browser catch
    // up before the caller reads it.
    void select(std::set<long> rows) {
        tab_->pagesController()->tableView()->reloadData();
        tab_->pagesController()->tableView()->selectRowIndexes(rows, false);
        dispatch::drainMainQueue();
    }
    std::string count() { return tab_->countField()->stringValue(); }
    size_t listed() { return tab_->browserController()->numberOfRowsInTableView(nullptr); }

    std::string folder_;
    Ref<KXPageController> pages_;
    Ref<KXMediaPage> first_, second_;
    std::vector<Ref<KXFile>> clips_;
    Ref<ProjFiles> tab_;
};
}  // namespace

TEST_F(ProjFilesTest, ThePagesFilesAreListedFilteredAndCounted) {
    EXPECT_EQ(count(), "No Page Selection");
    select({rowOf(first_)});
    pages_->notifyDelegatesFileDidChange();  // the list's load, coming in late
    dispatch::drainMainQueue();
    EXPECT_EQ(tab_->browserController()->currentFile(), first_);
    EXPECT_EQ(count(), "3 files on '" + first_->fileName() + "'");
    // In the pages set, 0 stands for the first page and 1 for the second. The text counts the
    // selected pages, not those with a match: "Images" over both finds only sky.png, yet reads "1
    // results on 2 pages".
    struct Case {
        const char* search;
        const char* type;
        std::set<long> pages;
        size_t files;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"", "Movies", {0}, 1, "1 results on 1 pages"},
        {"BEACH", "All Types", {0}, 2, "2 results on 1 pages"},  // names ignoring case
        {"SKÝ", "All Types", {0}, 1, "1 results on 1 pages"},    // and diacritics
        {"beach", "Movies", {0, 1}, 2, "2 results on 2 pages"},
        {"", "Images", {0, 1}, 1, "1 results on 2 pages"},
        {"nothing", "All Types", {0}, 0, "0 results on 1 pages"},
    };
    for (const Case& c : cases) {
        tab_->searchField()->setStringValue(c.search);
        tab_->mediaTypePopUp()->selectItemWithTitle(c.type, false);
        // Stops here if the menu has no such title, as the counts below would then belong to
        // another filter.
        ASSERT_EQ(tab_->mediaTypePopUp()->titleOfSelectedItem(), c.type);
        std::set<long> rows;
        for (long p : c.pages) rows.insert(rowOf(p == 0 ? Ref<KXFile>(first_) : Ref<KXFile>(second_)));
        select(rows);
        // Setting the text and the pop-up from code is followed by the field's action, as if the
        // user had pressed return, so the new search is applied to the new selection.
        tab_->searchField()->sendAction();
        dispatch::drainMainQueue();
        EXPECT_EQ(listed(), c.files) << c.search << " " << c.type;
        EXPECT_EQ(count(), c.text) << c.search << " " << c.type;
    }
    // The last search text is still in the field, but with no page selected the message about the
    // selection wins over a result count.
    select({});
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(count(), "No Page Selection");
}

TEST_F(ProjFilesTest, ClipsDeletedOnAnotherThreadAreHandledOnTheMainThread) {
    select({rowOf(first_)});
    // The search keeps Beach.mov and "beach notes.txt" and drops sky.png, which leaves two rows.
    tab_->searchField()->setStringValue("beach");
    tab_->searchField()->sendAction();
    dispatch::drainMainQueue();
    ASSERT_EQ(listed(), 2u);
    // Deletes Beach.mov from a second thread. The join means the deletion call has returned before
    // the main queue is run, so the wait below is for the tab's reaction alone.
    std::thread([&] { first_->deleteFilesFromArray({clips_[0]}, false); }).join();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return listed() == 1; }, 10));
    // The controller counts the times its selection code ran off the main thread; the deletion
    // must not have caused one.
    EXPECT_EQ(tab_->pagesController()->offMainSelectionRuns(), 0);
}

TEST_F(ProjFilesTest, PagesAreAddedAndRemovedAfterAsking) {
    const size_t before = pages_->contentsCount();
    tab_->addNewEmptyPage();
    dispatch::drainMainQueue();
    EXPECT_EQ(pages_->contentsCount(), before + 1);
    // Rows start at zero, so with two pages before, the added page is row 2, and it is selected.
    EXPECT_EQ(tab_->pagesController()->tableView()->selectedRow(), long(before));
    // News of the list that adds, removes and moves no page (a late load) keeps the selection;
    // a page added elsewhere clears it.
    pages_->notifyDelegatesFileDidChange();
    dispatch::drainMainQueue();
    EXPECT_EQ(tab_->pagesController()->tableView()->selectedRow(), long(before));
    Ref<KXMediaPage> elsewhere = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    EXPECT_EQ(tab_->pagesController()->tableView()->selectedRow(), -1);
    // Takes the extra page out again, leaving three; removing the first page below then brings the
    // count back to two, the value of before.
    pages_->deletePages({elsewhere}, false);
    dispatch::drainMainQueue();
    std::vector<std::string> asked;
    // Stands in for the alert: it records each message and answers with the default button, which
    // confirms the removal. It refers to a local vector, so it is reset as soon as the deletion
    // has been asked for.
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        asked.push_back(r.message);
        return KXAlertAnswer{kAlertDefaultReturn};
    });
    select({rowOf(first_)});
    tab_->pagesController()->deleteSelectedFiles();
    alertpanel::presenter.reset();
    dispatch::drainMainQueue();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Are you sure you want to remove " + first_->fileName() + "?");
    EXPECT_EQ(pages_->contentsCount(), before);
    // Asked to show two clips of one page, the tab selects that page once and both clips.
    tab_->inspectTheseFiles({second_->fileAtIndex(0), second_->fileAtIndex(0)});
    dispatch::drainMainQueue();
    EXPECT_EQ(tab_->pagesController()->selectedPages(), (std::vector<Ref<KXFile>>{second_}));
}

TEST_F(ProjFilesTest, FilesOfSeveralPagesSelectEachPageAndInspectTheFirst) {
    // The files name the second page first and twice. The selected pages come back once each in
    // list order, while the inspector gets the page of the first file given.
    tab_->inspectTheseFiles({second_->fileAtIndex(0), first_->fileAtIndex(1), second_->fileAtIndex(0)});
    dispatch::drainMainQueue();
    const std::vector<Ref<KXFile>> both = {first_, second_};
    EXPECT_EQ(tab_->pagesController()->selectedPages(), both);
    const std::vector<Ref<Object>> inspected = MediaPageInspector::shared()->inspectedObjects()->lockCreateArrayCopy();
    EXPECT_EQ(inspected, (std::vector<Ref<Object>>{second_}));
}
