/*
 * Drives the shared media page inspector against real pages and a real temporary folder, with no
 * user at the controls. Each test starts with one of two empty pages inspected; it changes a page
 * or works a control, refreshes where the change came from outside the inspector, then reads the
 * controls or the page back. The inspector and the page controller are shared objects that outlive
 * a test, so both are emptied after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/filebrowser/MediaPageInspector.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gfx/Context.h"
#include "tests/support/TestEnvironment.h"

namespace {
class MediaPageInspectorTest : public ::testing::Test {
protected:
    // Only the first page is inspected here; the second waits for tests that add it or switch to
    // it. The closing refresh fills the controls, so a test can read them at once.
    void SetUp() override {
        folder_ = testenv::makeTempFolder("synced");
        // The unnamed stream is closed at the end of the statement, so the file is complete on
        // disk before a page or panel looks at it.
        std::ofstream(folder_ + "/a.mov") << "x";
        pages_ = KXPageController::defaultController();
        first_ = pages_->addNewEmptyPage();
        second_ = pages_->addNewEmptyPage();
        inspector_ = MediaPageInspector::shared();
        inspector_->inspectThisObject(first_);
        inspector_->refresh();
    }
    void TearDown() override {
        // The browse test's handler refers to a local of that test, so it must not stay installed
        // once the test has returned, even after a failed assertion.
        ui::SavePanel::setTestHandler(nullptr);
        // The inspector lets go of the pages before they are removed, and the queue is drained
        // last so that work queued by the removal doesn't run inside the next test.
        inspector_->uninspectAll();
        inspector_->refresh();
        pages_->removeAllPages();
        dispatch::drainMainQueue();
    }
    std::string folder_;
    Ref<KXPageController> pages_;
    Ref<KXMediaPage> first_, second_;
    Ref<MediaPageInspector> inspector_;
};
}  // namespace

TEST_F(MediaPageInspectorTest, TheSortPopUpHoldsTwoItemsPerMode) {
    struct Case {
        long index;
        int64_t mode;
        bool ascending;
    };
    // The index is twice the mode, plus one when descending: mode 2 descending is 2 * 2 + 1 = 5,
    // and mode 3 ascending is 6. Each row is checked in both directions.
    for (const Case& c : std::vector<Case>{{0, 0, true}, {1, 0, false}, {5, 2, false}, {6, 3, true}}) {
        EXPECT_EQ(MediaPageInspector::sortModeOfIndex(c.index), c.mode) << c.index;
        EXPECT_EQ(MediaPageInspector::ascendingOfIndex(c.index), c.ascending) << c.index;
        EXPECT_EQ(MediaPageInspector::sortIndex(c.mode, c.ascending), c.index);
    }
    // Using the pop-up writes both halves of the index to the inspected page: 5 sets mode 2 and
    // clears the ascending flag.
    inspector_->fileSortPopUpButtonUsed(5);
    EXPECT_EQ(first_->sortMode(), 2);
    EXPECT_FALSE(first_->sortDirection());
}

TEST_F(MediaPageInspectorTest, BrowseAndTypedPathsChangeTheSyncFolderOnlyWhenTheyNameOne) {
    // With auto add off the other controls are disabled.
    EXPECT_FALSE(inspector_->folderPathField()->isEnabled());
    EXPECT_FALSE(inspector_->fileTypePopUp()->enabled());
    // A file chosen in the panel: its folder, and auto add switched on.
    std::vector<std::string> answer{folder_ + "/a.mov"};
    // The handler captures the answer by reference, so emptying the vector later turns the same
    // handler into a cancelled panel.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return answer; });
    inspector_->doFolderBrowse();
    ASSERT_TRUE(first_->syncFile());
    EXPECT_EQ(first_->syncFile()->filePath(), folder_);
    EXPECT_TRUE(first_->autoLoadOnSyncFileChange());
    EXPECT_TRUE(inspector_->folderPathField()->isEnabled());
    // A cancelled panel changes nothing.
    answer.clear();
    inspector_->doFolderBrowse();
    ASSERT_TRUE(first_->syncFile());
    EXPECT_EQ(first_->syncFile()->filePath(), folder_);
    EXPECT_TRUE(first_->autoLoadOnSyncFileChange());
    // A mistyped path is refused and the field shows the folder again.
    inspector_->folderPathField()->setStringValue(folder_ + "/no such folder");
    inspector_->folderPathFieldUsed();
    ASSERT_TRUE(first_->syncFile());
    EXPECT_EQ(first_->syncFile()->filePath(), folder_);
    EXPECT_EQ(inspector_->folderPathField()->stringValue(), folder_);
}

TEST_F(MediaPageInspectorTest, TwoPagesShowBothNamesAndNoFiles) {
    // This adds a page to the inspection, whereas inspectThisObject replaces what was inspected.
    // With two pages the title joins their names in the order they were added.
    inspector_->inspectThisObjectToo(second_);
    inspector_->refresh();
    EXPECT_EQ(inspector_->titleField()->stringValue(), first_->fileName() + ", " + second_->fileName());
    EXPECT_EQ(inspector_->numberOfRowsInTableView(nullptr), 0);
    EXPECT_FALSE(inspector_->autoAddButton()->isEnabled());
}

TEST_F(MediaPageInspectorTest, TheTypePopUpShowsEachPagesOwnType) {
    first_->setAutoLoadFileType(kxfiletype::Image);
    second_->setAutoLoadFileType(kxfiletype::LiveInput);  // not one of the pop-up's types
    inspector_->refresh();
    EXPECT_EQ(inspector_->fileTypePopUp()->titleOfSelectedItem(), "Images");
    // The pop-up still shows "Images" from the first page, so reading -1 afterwards proves that an
    // unlisted type clears the old selection instead of leaving it.
    inspector_->inspectThisObject(second_);
    inspector_->refresh();
    EXPECT_EQ(inspector_->fileTypePopUp()->indexOfSelectedItem(), -1);
}

// The files and the sync folder are two tabs; the files table shows each file's icon in its own
// column beside the name, which alone is edited. Before, one pane and no icons.
TEST_F(MediaPageInspectorTest, FilesAndSyncFolderAreTabsAndEachFileShowsItsIcon) {
    Ref<KXNSTabView> tabs = inspector_->tabView();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->tabViewItems().size(), 2u);
    EXPECT_EQ(tabs->tabViewItems()[0]->label(), "Files");
    EXPECT_EQ(tabs->tabViewItems()[1]->label(), "Sync Folder");
    EXPECT_EQ(tabs->uiItemDescription(), inspector_->uiItemDescription() + ", Tab View");
    EXPECT_TRUE(inspector_->filesTable()->isDescendantOf(tabs->tabViewItems()[0]->view().get()));
    EXPECT_TRUE(inspector_->fileTypePopUp()->isDescendantOf(tabs->tabViewItems()[1]->view().get()));

    first_->insertClips({KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(folder_ + "/a.mov"), nullptr)},
                        0);
    ASSERT_EQ(first_->contentsCount(), 1u);
    Ref<KXFile> file = first_->fileAtIndex(0);
    // Pixels are four bytes each, red first and alpha last. Setting bytes 0 and 3 of each group to
    // 255 gives opaque red, which reads back as 0xFF0000FF.
    Ref<ui::Image> red = ui::Image::make(8, 8);
    for (size_t i = 0; i < red->mutablePixels().size(); i += 4)
        red->mutablePixels()[i] = 255, red->mutablePixels()[i + 3] = 255;
    file->setIcon(red->pngData());
    tabs->selectTabViewItemAtIndex(0);
    inspector_->refresh();
    ui::TableView& table = *inspector_->filesTable();
    ASSERT_EQ(table.numberOfRows(), 1);
    ui::TableColumn* icon = table.tableColumns()[0].get();
    ui::TableColumn* name = table.tableColumns()[1].get();
    EXPECT_FALSE(icon->isEditable());
    EXPECT_TRUE(name->isEditable());
    EXPECT_EQ(inspector_->objectValueForTableColumn(&table, name, 0).toString(), file->fileName());
    // The target is two 20 by 20 cells side by side: the icon's on the left and the name's on the
    // right. The points sampled below, (10, 10) and (30, 10), are their centres.
    Ref<ui::Image> target = ui::Image::make(40, 20);
    {
        // The inner block destroys the context before the pixels are read, so its drawing has
        // ended by then.
        std::unique_ptr<gfx::Context> ctx = gfx::Context::forImage(target);
        // True reports that the inspector painted the cell itself; for the name column it returns
        // false and leaves the target untouched.
        EXPECT_TRUE(inspector_->drawCell(&table, icon, 0, gfx::Rect(0, 0, 20, 20), *ctx));
        EXPECT_FALSE(inspector_->drawCell(&table, name, 0, gfx::Rect(20, 0, 20, 20), *ctx));
    }
    EXPECT_EQ(target->rgbaAt(10, 10), 0xFF0000FFu) << "the icon in its cell";
    // The low byte is alpha, so zero means the pixel is still transparent.
    EXPECT_EQ(target->rgbaAt(30, 10) & 0xFF, 0u) << "nothing drawn for the name";
    // The setter is called directly, past the column's editable flag, to show that it also ignores
    // values for the icon column.
    inspector_->setObjectValue(&table, icon, 0, Value("ignored"));
    EXPECT_NE(file->fileName(), "ignored");
    inspector_->setObjectValue(&table, name, 0, Value("renamed"));
    EXPECT_EQ(file->fileName(), "renamed");
}
