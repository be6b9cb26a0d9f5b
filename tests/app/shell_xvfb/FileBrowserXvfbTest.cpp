// The file browser and the relinker from the File menu on a real X server: the browser goes
// into a folder of movies made by ffmpeg and refuses a mistyped one; the relinker's window lists
// a clip whose movie moved, takes the folders to search from its panel and relinks the clip;
// the workspace inspector's Files tab lists the clip's page and, chosen, the clip, with the page
// in the page inspector. The live-source folders at the library's top show their images.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "../render/RenderTestSupport.h"
#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserBrowserController.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileLoadingWindow.h"
#include "app/filebrowser/FileRelinkingController.h"
#include "app/filebrowser/FileRelinkingWindow.h"
#include "app/filebrowser/MediaPageInspector.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/controls/KXNSSplitView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"
#include "platform/image/ImageReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
Ref<ui::MenuItem> fileItem(AppController& c, const std::string& title) {
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    return file && file->submenu() ? file->submenu()->itemWithTitle(title) : nullptr;
}
// The platform's push buttons act on a click through the window system, not on synthetic events.
void press(ui::Window& window, const Ref<ui::Button>& button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(window.isVisible());
    button->performClick();
}
std::vector<std::string> columnTitles(const Ref<ui::TableView>& table) {
    std::vector<std::string> out;
    for (const Ref<ui::TableColumn>& c : table->tableColumns()) out.push_back(c->title());
    return out;
}
// A movie made by ffmpeg, copied into the folder under the name.
std::string movieIn(const std::string& folder, const std::string& name) {
    const std::string made = mediafix::make(
        "fbx_" + name, "ffmpeg -v error -y -f lavfi -i \"color=c=green:s=64x48:r=10:d=1\" -c:v mjpeg -q:v 2");
    if (made.empty()) return {};
    fs::copy_file(made, folder + "/" + name, fs::copy_options::overwrite_existing);
    return folder + "/" + name;
}
// The colour most opaque pixels of a resource image have (0xRRGGBB); 0 when it does not read.
uint32_t commonestColour(const std::string& image) {
    const std::optional<std::string> bytes = regularfile::read(paths::resourcesFolder() + "/" + image, 1 << 20);
    image::ImageData picture;
    std::string error;
    if (!bytes || !image::ImageReader::read(*bytes, image::ReadLimits{}, &picture, &error)) return 0;
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i + 3] == 255)
            ++counts[uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}
}  // namespace

// File > File Browser at the library's top: in its columns, the live-source folders' rows draw
// their images in the icon square before the name.
TEST(FileBrowserXvfbTest, TheLiveSourceFoldersShowTheirImages) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    fileItem(*c, "File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    Ref<ui::Window> window = browser->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));
    ASSERT_TRUE(browser->goToPath("/Root"));
    Ref<FileBrowserBrowserController> columns = browser->columns();
    struct Folder {
        const char* name;
        const char* image;
    };
    for (const Folder& f : {Folder{"Live Inputs", "VideoInputs.png"}, Folder{"Display Inputs", "Computer.png"},
                            Folder{"Layers", "LayerSources.png"}}) {
        SCOPED_TRACE(f.name);
        const uint32_t colour = commonestColour(f.image);
        ASSERT_NE(colour, 0u) << "no image " << f.image;
        long row = -1;
        Ref<ui::TableView> table;
        ASSERT_TRUE(app->runUntil(
            [&] {
                table = columns->columnTable(0);
                for (long r = 0; table && r < table->numberOfRows(); ++r)
                    if (Ref<KXFile> item = columns->itemAt(0, r); item && item->fileName() == f.name) row = r;
                return row >= 0;
            },
            20));
        table->scrollRowToVisible(row);
        const gfx::Rect cell = table->rectOfRow(row);
        const double side = std::min(columns->iconSide(), cell.height());
        const gfx::Rect square(cell.x(), cell.y(), side, cell.height());
        const auto shown = [&] {
            const gfx::Rect r =
                ui::Screen::toWindowSystem(window->convertRectToScreen(table->convertRectToView(square, nullptr)));
            int matching = 0;
            for (uint32_t px : xshot::grab(int(r.x()), int(r.y()), int(r.width()), int(r.height())))
                if (shellxvfb::nearRGB(px, colour, 16)) ++matching;
            return matching;
        };
        EXPECT_TRUE(app->runUntil([&] { return shown() >= 3; }, 10))
            << shown() << " pixels of " << std::hex << colour << " in the icon square";
    }
    window->close();
    c->tearDown();
}

TEST(FileBrowserXvfbTest, TheBrowserGoesIntoAFolderOfMoviesAndTheRelinkerFindsAMovedOne) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    // The relinker lists the missing clips of every page: an earlier case's go first.
    KXPageController::defaultController()->removeAllPages();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("browsed");
    ASSERT_FALSE(movieIn(folder, "one.mov").empty());
    ASSERT_FALSE(movieIn(folder, "two.mov").empty());

    Ref<ui::MenuItem> browse = fileItem(*c, "File Browser");
    ASSERT_TRUE(browse && browse->isEnabled());
    browse->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    Ref<ui::Window> window = browser->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));
    EXPECT_EQ(window->title(), "File Browser");
    Ref<ui::TableView> table = browser->table()->tableView();
    EXPECT_EQ(columnTitles(table), (std::vector<std::string>{"Name", "Kind", "Description"}));
    // The side bar lists the library root, the favourites first.
    ASSERT_TRUE(app->runUntil([&] { return browser->sideBar()->numberOfRowsInTableView(nullptr) > 3; }, 10));
    EXPECT_EQ(browser->sideBar()->fileAtRow(0)->filePath(), "jexo:/Favorites");

    // Typed into the path field, a folder opens; a mistyped one is refused and the field restored.
    browser->pathField()->setStringValue(folder);
    browser->pathField()->sendAction();
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 2; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return browser->countLabel()->stringValue() == "2 items"; }, 10));
    browser->pathField()->setStringValue(folder + "/no such folder");
    browser->pathField()->sendAction();
    EXPECT_EQ(browser->pathField()->stringValue(), folder);
    EXPECT_EQ(table->numberOfRows(), 2);
    // A click on a movie previews it.
    shellxvfb::click(*window, *table, {20, table->rectOfRow(1).midY()});
    ASSERT_TRUE(app->runUntil([&] { return browser->previewPath()->stringValue() == folder + "/two.mov"; }, 10))
        << browser->previewPath()->stringValue();
    EXPECT_EQ(browser->table()->fileAtRow(1)->kind(), "Movie");
    // The columns start at the folder; a click on a movie there previews it, Shift-click adds one.
    Ref<FileBrowserBrowserController> columns = browser->columns();
    ASSERT_TRUE(
        app->runUntil([&] { return columns->columnTable(0) && columns->columnTable(0)->numberOfRows() == 2; }, 10));
    EXPECT_EQ(columns->numberOfColumns(), 1);
    Ref<ui::TableView> first = columns->columnTable(0);
    shellxvfb::click(*window, *first, {30, first->rectOfRow(0).midY()});
    ASSERT_TRUE(app->runUntil([&] { return browser->previewPath()->stringValue() == folder + "/one.mov"; }, 10))
        << browser->previewPath()->stringValue();
    const gfx::Point second = first->convertPointToView({30, first->rectOfRow(1).midY()}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, second, ui::kShiftKeyMask));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, second, ui::kShiftKeyMask));
    ASSERT_TRUE(app->runUntil([&] { return browser->previewPath()->stringValue() == "Multiple Paths"; }, 10))
        << browser->previewPath()->stringValue();
    EXPECT_EQ(browser->previewDescription()->string(), "Selected: 2 Items");

    // A clip whose movie lay elsewhere: the relinker's window lists it and Smart Relink finds it.
    Ref<KXMediaPage> page = KXPageController::defaultController()->addNewEmptyPage();
    Ref<KXFile> clip = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath("/nowhere/old/two.mov"), nullptr);
    page->insertClips({clip}, 0);
    ASSERT_TRUE(app->runUntil([&] { return clip->status() == kxfilestatus::Missing; }, 10));
    Ref<ui::MenuItem> relinker = fileItem(*c, "File Relinker");
    ASSERT_TRUE(relinker && relinker->isEnabled());
    EXPECT_TRUE(fileItem(*c, "Fast File Relink")->isEnabled());
    relinker->performAction();
    Ref<ui::Window> relinkWindow = filerelinkwindow::window();
    ASSERT_TRUE(app->runUntil([&] { return relinkWindow->isVisible() && relinkWindow->isExposed(); }, 20));
    EXPECT_EQ(relinkWindow->title(), "File Relinker");
    EXPECT_EQ(columnTitles(filerelinkwindow::missingTable()), (std::vector<std::string>{"Name", "Path"}));
    ASSERT_TRUE(app->runUntil([&] { return filerelinkwindow::missingTable()->numberOfRows() == 1; }, 10));

    // The folders to search come from the panel; a cancelled panel keeps them.
    std::vector<std::string> answer;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return answer; });
    Ref<ui::Button> folders = filerelinkwindow::button("Search Folders...");
    press(*relinkWindow, folders);
    EXPECT_TRUE(FileRelinkingController::mainInstance()->searchFolders().empty());
    answer = {folder};
    press(*relinkWindow, folders);
    ui::SavePanel::setTestHandler(nullptr);
    EXPECT_EQ(FileRelinkingController::mainInstance()->searchFolders(), (std::vector<std::string>{folder}));
    press(*relinkWindow, filerelinkwindow::button("Smart Relink"));
    ASSERT_TRUE(app->runUntil([&] { return filerelinkwindow::statusField()->stringValue() == "Found All Files"; }, 60))
        << filerelinkwindow::statusField()->stringValue();
    EXPECT_EQ(clip->mediaFilePath(), folder + "/two.mov");
    EXPECT_EQ(filerelinkwindow::missingTable()->numberOfRows(), 0);

    // Windows > Workspace Inspector > Files lists the pages; choosing the page lists its clip.
    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*c, "Files");
    ASSERT_TRUE(tab);
    Ref<ProjFiles> files = ProjFiles::mainInstance();
    ASSERT_TRUE(files);
    ASSERT_TRUE(app->runUntil([&] { return files->view()->window() == c->workspaceWindow().get(); }, 10));
    Ref<ui::TableView> pages = files->pagesController()->tableView();
    ASSERT_TRUE(app->runUntil([&] { return pages->numberOfRows() >= 1; }, 10));
    // The tables sit in the split view's panes. A divider dragged nearer than 100 points to
    // either side is put back there; a double click folds the pages away and another brings them
    // back. The files pane never folds.
    Ref<KXNSSplitView> split = files->pagesController()->splitView();
    ASSERT_TRUE(split && split->window() == c->workspaceWindow().get());
    const Ref<ui::View> pagesPane = files->pagesController()->splitViewPagesSubview();
    ASSERT_TRUE(pagesPane && pagesPane->superview() == split.get());
    EXPECT_TRUE(pages->isDescendantOf(pagesPane.get()));
    ASSERT_TRUE(app->runUntil([&] { return split->bounds().width() > 300; }, 10));
    const double width = split->bounds().width();
    struct Move {
        double to, kept;
    };
    for (const Move& m : {Move{20, 100}, Move{150, 150}, Move{width - 10, width - 100}, Move{160, 160}}) {
        split->setPositionOfDividerAtIndex(m.to, 0);
        split->noteSplitterMoved();
        EXPECT_EQ(split->positionOfDividerAtIndex(0), m.kept) << m.to;
    }
    for (const bool collapsed : {true, false}) {
        const gfx::Rect divider = split->dividerRect(0);
        ASSERT_GT(divider.width(), 0);
        shellxvfb::click(*c->workspaceWindow(), *split, {divider.midX(), divider.midY()}, 2);
        ASSERT_TRUE(app->runUntil([&] { return split->isSubviewCollapsed(pagesPane.get()) == collapsed; }, 10))
            << collapsed;
        EXPECT_FALSE(split->isSubviewCollapsed(split->subviews()[1].get()));
    }
    EXPECT_EQ(split->positionOfDividerAtIndex(0), 160);
    std::vector<Ref<KXFile>> all = files->pagesController()->currentFile()->contents();
    const long row = long(std::find(all.begin(), all.end(), Ref<KXFile>(page)) - all.begin());
    shellxvfb::click(*c->workspaceWindow(), *pages, {10, pages->rectOfRow(row).midY()});
    ASSERT_TRUE(app->runUntil(
        [&] { return files->countField()->stringValue() == "1 files on '" + page->fileName() + "'"; }, 10))
        << files->countField()->stringValue();
    EXPECT_EQ(files->browserController()->fileAtRow(0), clip);
    // The chosen page shows in Windows > Inspector.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    Ref<MediaPageInspector> pageInspector = MediaPageInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *pageInspector, inspectorWindow));
    EXPECT_EQ(pageInspector->name(), "Page Inspector");
    EXPECT_EQ(pageInspector->titleField()->stringValue(), page->fileName());
    EXPECT_EQ(pageInspector->numberOfRowsInTableView(nullptr), 1);
    EXPECT_TRUE(pageInspector->filesTable()->window() == inspectorWindow.get()) << "the Files tab shows first";
    // The Sync Folder tab, chosen with its button, shows the folder's controls.
    Ref<ui::View> syncTab = pageInspector->tabView()->buttonArray()->lockObjectAtIndex(1);
    ASSERT_TRUE(syncTab);
    shellxvfb::click(*inspectorWindow, *syncTab, {syncTab->frame().width() / 2, syncTab->frame().height() / 2});
    ASSERT_TRUE(app->runUntil([&] { return pageInspector->tabView()->selectedTabViewIndex() == 1; }, 10));
    ASSERT_TRUE(app->runUntil([&] { return pageInspector->fileTypePopUp()->window() == inspectorWindow.get(); }, 10));
    EXPECT_FALSE(pageInspector->filesTable()->window());
    // Its type pop-up is an item control (before, a plain pop-up): with new files added, a right
    // press shows its model, and a receiver set there chooses over OSC from oscsend.
    page->setAutoLoadOnSyncFileChange(true);
    pageInspector->refresh();
    ASSERT_TRUE(pageInspector->fileTypePopUp()->enabled());
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    itemtable::driveTable(*app, pageInspector->objectView(),
                          {{"pageFileType", pageInspector->fileTypePopUp()->myObject(), "s Images",
                            [&] { return page->autoLoadFileType() == kxfiletype::Image; }}},
                          osc);
    // Back on the Files tab, the inspector (which outlives the shell) is left as it showed first.
    EXPECT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *pageInspector->tabView(), 0));
    c->tearDown();
}

// A manual run from the relinker's window meets two clips it cannot decide alone: the "Resolve
// Conflict" panel shows each with its hint and candidates; Relink takes the candidate clicked,
// Skip leaves the other clip missing.
TEST(FileBrowserXvfbTest, TheConflictsPanelRelinksTheChosenCandidateAndSkips) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    KXPageController::defaultController()->removeAllPages();  // an earlier case's missing clips
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("conflicts");
    for (const char* n : {"a2.mov", "a-take.mov", "b2.mov"}) ASSERT_FALSE(movieIn(folder, n).empty());
    Ref<KXMediaPage> page = KXPageController::defaultController()->addNewEmptyPage();
    Ref<KXFileClip> a = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath("/nowhere/old/a.mov"), nullptr);
    Ref<KXFileClip> b = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath("/nowhere/old/b.mov"), nullptr);
    page->insertClips({a, b}, 0);
    ASSERT_TRUE(app->runUntil(
        [&] { return a->status() == kxfilestatus::Missing && b->status() == kxfilestatus::Missing; }, 10));
    a->mediaFile()->setRelinkHint(Value(Value::Date::fromUnixTime(0)));
    Ref<FileRelinkingController> relinker = FileRelinkingController::mainInstance();
    relinker->setSearchFolders({folder});

    fileItem(*c, "File Relinker")->performAction();
    Ref<ui::Window> relinkWindow = filerelinkwindow::window();
    ASSERT_TRUE(app->runUntil([&] { return relinkWindow->isVisible() && relinkWindow->isExposed(); }, 20));
    Ref<ui::Button> relinkAll = filerelinkwindow::button("Relink All");
    ASSERT_TRUE(relinkAll);
    EXPECT_EQ(relinkAll->window(), relinkWindow.get());
    press(*relinkWindow, relinkAll);

    Ref<ui::Window> panel = filerelinkwindow::conflictsPanel();
    Ref<ui::TextField> name = filerelinkwindow::conflictClipNameField();
    Ref<ui::TableView> candidates = filerelinkwindow::candidatesTable()->tableView();
    std::vector<std::string> handled;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(app->runUntil(
            [&] {
                return panel->isVisible() && candidates->numberOfRows() > 0 &&
                       std::find(handled.begin(), handled.end(), name->stringValue()) == handled.end();
            },
            60))
            << name->stringValue();
        EXPECT_EQ(panel->title(), "Resolve Conflict");
        handled.push_back(name->stringValue());
        if (handled.back() == a->fileName()) {
            EXPECT_EQ(filerelinkwindow::conflictHintField()->stringValue(), "Created: 1970-01-01 00:00:00 +0000");
            ASSERT_EQ(candidates->numberOfRows(), 2);
            const long row =
                filerelinkwindow::candidatesTable()->fileAtRow(0)->filePath() == folder + "/a2.mov" ? 0 : 1;
            shellxvfb::click(*panel, *candidates, {20, candidates->rectOfRow(row).midY()});
            ASSERT_TRUE(app->runUntil([&] { return candidates->selectedRow() == row; }, 10));
            press(*panel, filerelinkwindow::conflictsButton("Relink"));
        } else {
            EXPECT_EQ(handled.back(), b->fileName());
            EXPECT_EQ(filerelinkwindow::conflictHintField()->stringValue(), "");
            EXPECT_EQ(candidates->numberOfRows(), 1);
            press(*panel, filerelinkwindow::conflictsButton("Skip"));
        }
    }
    ASSERT_TRUE(
        app->runUntil([&] { return filerelinkwindow::statusField()->stringValue() == "1 Files Not Relinked"; }, 60))
        << filerelinkwindow::statusField()->stringValue();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(a->mediaFilePath(), folder + "/a2.mov");
    EXPECT_EQ(b->mediaFilePath(), "/nowhere/old/b.mov");
    EXPECT_EQ(filerelinkwindow::missingTable()->numberOfRows(), 1);
    // The skipped clip's page goes, so no later test finds its clip missing.
    KXPageController::defaultController()->deletePages({page}, false);
    c->tearDown();
}

// A clip on a page loading its movie: the loading window comes up for it and goes once the load
// is done.
TEST(FileBrowserXvfbTest, TheLoadingWindowShowsWhileAClipsMovieLoads) {
    shell::installProviders();  // the start-up of the application: the window follows the loads
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("loaded");
    const std::string movie = movieIn(folder, "loaded.mov");
    ASSERT_FALSE(movie.empty());
    Ref<FileLoadingWindow> loading = FileLoadingWindow::shared();
    Ref<ui::Window> window = loading->window();
    // The earlier tests' movies may still be loading on a busy machine.
    ASSERT_TRUE(app->runUntil([&] { return !window->isVisible(); }, 20));
    Ref<KXMediaPage> page = KXPageController::defaultController()->addNewEmptyPage();
    Ref<KXFile> clip = KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(movie), nullptr);
    page->insertClips({clip}, 0);
    // Wanted loaded, as a bin showing the page would want it.
    auto wants = libtest::FakeDelegate::make(kxfilestatus::Loaded);
    clip->addDelegate(wants);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible(); }, 20));
    EXPECT_EQ(window->title(), "Loading Media");
    ASSERT_TRUE(app->runUntil([&] { return !window->isVisible() && !loading->loadingInProgress(); }, 20));
    EXPECT_NE(loading->countField()->stringValue().find(" of "), std::string::npos)
        << loading->countField()->stringValue();
    clip->removeDelegate(wants);
    c->tearDown();
}

// Files dropped between two rows of the browser's table go in there, sorted by name; a payload
// without a usable path is refused with a log line and changes nothing.
TEST(FileBrowserXvfbTest, FilesDroppedBetweenRowsOfTheTableGoInThere) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("dropped");
    std::vector<std::string> movies;
    for (const char* n : {"a.mov", "B.mov", "c.mov", "d.mov"}) movies.push_back(movieIn(folder, n));
    for (const std::string& m : movies) ASSERT_FALSE(m.empty());
    auto list = std::dynamic_pointer_cast<KXFileCollection>(
        KXFileManager::fileAtPathOfType("jexo:/dropped " + folder, kxfiletype::Collection));
    ASSERT_TRUE(list);
    list->setShouldWriteToDisk(false);
    list->setIsReadOnly(false);
    list->moveFilesAtPathsToIndex({movies[2], movies[3]}, 0);

    fileItem(*c, "File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    Ref<ui::Window> window = browser->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 30));
    browser->browseTo(list);
    auto table = std::dynamic_pointer_cast<KXNSTableView>(browser->table()->tableView());
    ASSERT_TRUE(table);
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 2; }, 30));
    auto listed = [&] {
        std::vector<std::string> out;
        for (const Ref<KXFile>& f : list->contents()) out.push_back(fs::path(f->filePath()).filename().string());
        return out;
    };
    const gfx::Rect second = table->rectOfRow(1);
    auto dropOf = [&](const std::vector<std::string>& paths) {
        ui::DraggingInfo info;
        info.pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
        info.pasteboard->writeFilePaths(paths);
        info.locationInWindow = table->convertPointToView({20, second.origin.y + second.size.height / 10}, nullptr);
        info.sourceOperationMask = ui::kDragOperationEvery;
        return info;
    };

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool taken;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"relative and missing paths", {"a.mov", folder + "/none.mov"}, false, {"c.mov", "d.mov"}},
        {"a control character", {movies[0] + "\n" + movies[1]}, false, {"c.mov", "d.mov"}},
        {"two movies", {movies[1], movies[0]}, true, {"c.mov", "a.mov", "B.mov", "d.mov"}},
    };
    for (const Case& k : cases) {
        logging::Capture log;
        const ui::DraggingInfo info = dropOf(k.paths);
        EXPECT_EQ(table->draggingEntered(info), unsigned(ui::kDragOperationGeneric)) << k.what;
        EXPECT_EQ(table->performDragOperation(info), k.taken) << k.what;
        EXPECT_EQ(listed(), k.after) << k.what;
        EXPECT_EQ(log.contains("refused a dropped path"), !k.taken) << k.what;
    }
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 4; }, 30));
    // Text is no file: not offered to the table at all.
    ui::DraggingInfo text;
    text.pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
    text.pasteboard->declareTypes({ui::kPasteboardTypeString});
    text.pasteboard->setString(movies[0]);
    EXPECT_EQ(table->draggingEntered(text), unsigned(ui::kDragOperationNone));
    c->tearDown();
}

// Files dropped onto the middle of a page's row in the browser's "/Pages" listing go to that
// page's end, sorted by name; no page is added and the other page keeps nothing.
TEST(FileBrowserXvfbTest, FilesDroppedOntoAPagesRowGoIntoThatPage) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("dropped onto");
    const std::string a = movieIn(folder, "a.mov"), b = movieIn(folder, "B.mov");
    ASSERT_FALSE(a.empty() || b.empty());
    Ref<KXPageController> pages = KXPageController::defaultController();
    Ref<KXMediaPage> first = pages->addNewEmptyPage(), second = pages->addNewEmptyPage();
    ASSERT_TRUE(first && second);

    fileItem(*c, "File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    ASSERT_TRUE(app->runUntil([&] { return browser->window()->isVisible() && browser->window()->isExposed(); }, 30));
    browser->browseTo(pages);
    auto table = std::dynamic_pointer_cast<KXNSTableView>(browser->table()->tableView());
    ASSERT_TRUE(table);
    const long pageCount = long(pages->contentsCount());
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == pageCount; }, 30));
    auto rowOf = [&](const Ref<KXFile>& page) {
        for (long row = 0; row < table->numberOfRows(); ++row)
            if (browser->table()->fileAtRow(row) == page) return row;
        return -1L;
    };
    auto moviesIn = [](const Ref<KXFile>& page) {
        std::vector<std::string> out;
        for (const Ref<KXFile>& f : page->contents())
            if (f && !f->mediaFilePath().empty()) out.push_back(fs::path(f->mediaFilePath()).filename().string());
        return out;
    };
    auto dropOnto = [&](long row, const std::vector<std::string>& paths) {
        ui::DraggingInfo info;
        info.pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
        info.pasteboard->writeFilePaths(paths);
        const gfx::Rect r = table->rectOfRow(row);
        info.locationInWindow = table->convertPointToView({20, r.midY()}, nullptr);
        info.sourceOperationMask = ui::kDragOperationEvery;
        return info;
    };
    ASSERT_GE(rowOf(first), 0);
    ASSERT_GE(rowOf(second), 0);

    EXPECT_TRUE(table->performDragOperation(dropOnto(rowOf(first), {b, a})));
    EXPECT_TRUE(app->runUntil([&] { return moviesIn(first).size() == 2; }, 30)) << moviesIn(first).size();
    EXPECT_EQ(moviesIn(first), (std::vector<std::string>{"a.mov", "B.mov"}));
    EXPECT_EQ(long(pages->contentsCount()), pageCount) << "no page was added";
    EXPECT_TRUE(moviesIn(second).empty());
    c->tearDown();
}

// The table's context menu in the browser window reaches the library: the rows go to a page
// chosen under "Add to Page".
TEST(FileBrowserXvfbTest, TheTablesMenuAddsTheRowsToAPageChosenThere) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string folder = testenv::makeTempFolder("menu-rows");
    const std::string movie = movieIn(folder, "one.mov");
    ASSERT_FALSE(movie.empty());
    Ref<KXMediaPage> page = KXPageController::defaultController()->addNewEmptyPage();

    fileItem(*c, "File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    Ref<ui::Window> window = browser->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 30));
    ASSERT_TRUE(browser->goToPath(folder));
    Ref<ui::TableView> table = browser->table()->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 1; }, 30));
    const gfx::Point at = table->convertPointToView({20, table->rectOfRow(0).midY()}, nullptr);
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*window, at, [&](ui::Menu& menu) {
        // A shown menu asks its delegate first; the test pop-up does not.
        browser->table()->menuNeedsUpdate(&menu);
        EXPECT_EQ(table->clickedRow(), 0) << "the right press marks its row";
        Ref<ui::MenuItem> toPage = menu.itemWithTitle("Add to Page");
        return toPage && toPage->submenu() ? toPage->submenu()->itemWithTitle(page->fileName()) : nullptr;
    });
    for (const char* title : {"Favorites", "Sources", "Recent Files", "Recent Places", "Add to Page",
                              "Open File Browser", "Write Selection as Collection..."})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    EXPECT_TRUE(app->runUntil(
        [&] {
            for (const Ref<KXFile>& f : page->contents())
                if (f->mediaFilePath() == movie) return true;
            return false;
        },
        30));
    c->tearDown();
}
