#include <gtest/gtest.h>

#include <filesystem>

#include "app/filebrowser/FileBrowser.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

// The defaults go into the favourites only once they have loaded and are empty: a collection
// still loading reads as empty, and the defaults would go in beside the user's own.
TEST(FileBrowserTest, FavouriteDefaultsWaitForTheFavouritesToLoad) {
    auto favourites = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath("/Favorites"));
    ASSERT_TRUE(favourites);
    auto keep = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    favourites->addDelegate(keep);
    ASSERT_TRUE(libtest::waitFor([&] { return favourites->status() == kxfilestatus::Loaded; }));
    favourites->removeFilesFromArray(favourites->contents());
    for (const std::string& folder : FileBrowser::defaultFavoriteFolders()) fs::create_directories(folder);
    favourites->setStatus(kxfilestatus::Loading);
    Ref<FileBrowser> browser = FileBrowser::shared();
    dispatch::drainMainQueue();
    EXPECT_EQ(favourites->contentsCount(), 0u);
    favourites->setStatus(kxfilestatus::Loaded);
    favourites->notifyDelegatesFileWasLoaded();
    dispatch::drainMainQueue();
    std::vector<std::string> paths;
    for (const Ref<KXFile>& f : favourites->contents()) paths.push_back(f->filePath());
    EXPECT_EQ(paths, FileBrowser::defaultFavoriteFolders());
    // Emptied by the user later, the favourites stay empty.
    favourites->removeFilesFromArray(favourites->contents());
    favourites->notifyDelegatesFileWasLoaded();
    dispatch::drainMainQueue();
    EXPECT_EQ(favourites->contentsCount(), 0u);
    favourites->removeDelegate(keep);
    FileBrowser::tearDown();
}

// The recent searches keep the newest ten, newest first; a search made again moves to the front.
TEST(FileBrowserTest, RecentSearchesKeepTheNewestTen) {
    Ref<FileBrowser> browser = FileBrowser::shared();
    auto recent = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath("/Recent Searches"));
    ASSERT_TRUE(recent);
    for (int i = 0; i < 12; ++i) browser->searchFieldUsed("take" + std::to_string(i));
    browser->searchFieldUsed("take5");
    std::vector<std::string> names;
    for (const Ref<KXFile>& f : recent->contents()) names.push_back(f->fileName());
    std::vector<std::string> expected = {"search: take5"};
    for (int i = 11; i >= 2; --i)
        if (i != 5) expected.push_back("search: take" + std::to_string(i));
    EXPECT_EQ(names, expected);
    browser->searchFieldUsed("");
    FileBrowser::tearDown();
}

TEST(FileBrowserTest, TheHistoryKeepsTheLastFiftyAndDropsWhatWasAheadOfANewVisit) {
    Ref<FileBrowser> browser = FileBrowser::shared();
    const std::string root = testenv::makeTempFolder("history");
    std::vector<std::string> folders;
    for (int i = 0; i < 51; ++i) {
        folders.push_back(root + "/d" + std::to_string(i));
        fs::create_directories(folders.back());
        ASSERT_TRUE(browser->goToPath(folders.back()));
    }
    std::vector<std::string> history = browser->historyPaths();
    ASSERT_EQ(history.size(), FileBrowser::kMaxHistory);
    EXPECT_EQ(history.front(), folders[1]);
    EXPECT_EQ(history.back(), folders[50]);
    EXPECT_FALSE(browser->canBrowseForward());
    browser->goForward();  // at the last entry: stays
    EXPECT_EQ(browser->currentFile()->filePath(), folders[50]);
    browser->goBack();
    browser->goBack();
    EXPECT_EQ(browser->currentFile()->filePath(), folders[48]);
    EXPECT_TRUE(browser->canBrowseForward());
    ASSERT_TRUE(browser->goToPath(folders[0]));
    history = browser->historyPaths();
    EXPECT_EQ(history.back(), folders[0]);
    EXPECT_EQ(std::count(history.begin(), history.end(), folders[50]), 0);
    EXPECT_FALSE(browser->canBrowseForward());
    // A path naming no folder leaves the browser where it was.
    EXPECT_FALSE(browser->goToPath(root + "/none"));
    EXPECT_EQ(browser->currentFile()->filePath(), folders[0]);
    EXPECT_EQ(FileBrowser::rowHeightForZoom(2), 33);
    EXPECT_EQ(FileBrowser::rowHeightForZoom(5), 12);
    FileBrowser::tearDown();
}

// The search-kind menu checks one kind; a new kind searches the field's text again, the same
// kind does nothing.
TEST(FileBrowserTest, TheSearchKindMenuChecksOneKindAndSearchesAgain) {
    Ref<FileBrowser> browser = FileBrowser::shared();
    Ref<ui::Menu> kinds = browser->searchFieldMenu();
    ASSERT_TRUE(kinds && browser->searchKindButton());
    ASSERT_EQ(kinds->numberOfItems(), long(FileBrowser::searchKindTitles().size()));
    auto checked = [&] {
        std::vector<int> on;
        for (long i = 0; i < kinds->numberOfItems(); ++i)
            if (kinds->itemAtIndex(i)->state() == ui::ControlState::On) on.push_back(int(i));
        return on;
    };
    EXPECT_EQ(checked(), std::vector<int>{0});
    browser->searchFieldUsed("kindprobe");
    // Chosen from the button's pop-up, as a user does: the field's text is searched again.
    browser->searchField()->setStringValue("kindtyped");
    ui::Menu::setTestHandler([](ui::Menu& menu) { return menu.itemAtIndex(2); });
    browser->searchKindButton()->performClick();
    ui::Menu::setTestHandler({});
    EXPECT_EQ(browser->searchKind(), 2);
    EXPECT_EQ(checked(), std::vector<int>{2});
    ASSERT_TRUE(browser->currentFile());
    EXPECT_EQ(browser->currentFile()->fileName(), "search: kindtyped");
    // The kind already checked: nothing runs.
    browser->searchField()->setStringValue("kindagain");
    browser->searchKindChanged(*kinds->itemAtIndex(2));
    EXPECT_EQ(browser->currentFile()->fileName(), "search: kindtyped");
    browser->searchFieldUsed("");
    FileBrowser::tearDown();
}
