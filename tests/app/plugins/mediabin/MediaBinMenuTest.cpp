// The grid's selection, its context menu (the clicked cell, validation, library submenus,
// columns) and its file actions: delete after "Warning!", duplicate, sort, close gaps, write the
// selection as a collection, the filter and the play buttons.
#include <sys/stat.h>

#include "app/library/items/KXFilePathObject.h"
#include "app/library/kinds/KXFileCollection.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;
using Outlet = MediaBrowserTriggerView::MenuOutlet;

namespace {
// Replaces the alert and save panels with handlers, so that the menu's file actions run without a
// user. Tests set the answer beforehand and read the recorded alerts afterwards.
class MediaBinMenuTest : public MediaBinGridTest {
protected:
    // The column test relies on this 4: it expects the item with tag 4 to be ticked at the start.
    MediaBinMenuTest() : MediaBinGridTest(4) {}
    void SetUp() override {
        MediaBinGridTest::SetUp();
        // The handler reads the answer when an alert is raised, not when it is installed, so a
        // test can change it between two actions. Each alert is kept as "title: message".
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title + ": " + r.message);
            return KXAlertAnswer{answer, false};
        });
    }
    // The handlers hold references to the fixture and to locals of the test body, which are gone
    // or about to go. Both are taken out before the base class tears down, so a late alert or
    // panel cannot reach them.
    void TearDown() override {
        alertpanel::presenter.reset();
        ui::SavePanel::setTestHandler({});
        MediaBinGridTest::TearDown();
    }
    // Fills the page with n stills named prefix0.png, prefix1.png and so on, in that order, then
    // lays out the grid so that the cells have places to click.
    std::vector<Ref<KXFile>> clips(const std::string& prefix, int n) {
        std::vector<std::string> paths;
        for (int k = 0; k < n; ++k) paths.push_back(still(prefix + std::to_string(k) + ".png", "#808080"));
        std::vector<Ref<KXFile>> made = fill(paths);
        grid->resizeView();
        return made;
    }
    // A right press on the cell (or off the cells for -1).
    Ref<ui::Menu> rightClick(long cell) {
        // Cell rectangles are read just below, so the layout has to be brought up to date first.
        grid->resizeView();
        gfx::Point at{-40, -40};
        // The press lands in the middle of the cell. The point is in the grid's coordinates and is
        // converted to the window's for the event.
        if (cell >= 0) at = {cellSprite(grid, cell)->rect().midX(), cellSprite(grid, cell)->rect().midY()};
        Ref<ui::Menu> menu = grid->menuForEvent(
            ui::Event::mouseEvent(ui::EventType::RightMouseDown, grid->convertPointToView(at, nullptr)));
        // Updating the menu validates its items; enabled() reads the result, so a test
        // right-clicks again after changing the selection.
        if (menu) menu->update();
        return menu;
    }
    // An item that is not there counts as disabled, so only a true result shows that the item
    // exists.
    bool enabled(Outlet o) {
        Ref<ui::MenuItem> item = grid->menuItem(o);
        return item && item->isEnabled();
    }
    // The file manager has to be idle first: its work can leave blocks on the main queue, and
    // these are run by the drain that follows.
    void settle() {
        KXFileManager::defaultManager()->waitUntilIdle();
        dispatch::drainMainQueue();
    }

    std::vector<std::string> alerts;
    int answer = kAlertDefaultReturn;
};
}  // namespace

// Covers the difference between clicked and selected: the click is kept as a cell index even where
// there is no clip, while the selection items look at the selection.
TEST_F(MediaBinMenuTest, ARightClickPicksTheCellAndTheMenuFollowsTheSelection) {
    const std::vector<Ref<KXFile>> made = clips("rc", 3);
    // An empty cell is clicked but nothing is selected: the selection's items are off.
    ASSERT_TRUE(rightClick(6));
    EXPECT_EQ(grid->mouseDownIndex(), 6);
    EXPECT_TRUE(grid->selectedIndexes().empty());
    for (Outlet o : {Outlet::Duplicate, Outlet::DeleteSelected, Outlet::ExportSelection, Outlet::SelectNone})
        EXPECT_FALSE(enabled(o)) << int(o);
    EXPECT_TRUE(enabled(Outlet::SelectAll));
    // A clip joins what is selected.
    grid->selectIndexes({0}, false);
    // The right press adds to the selection rather than replacing it: {0} becomes {0, 2}, and
    // selectedFiles() gives the clips in cell order.
    ASSERT_TRUE(rightClick(2));
    EXPECT_EQ(grid->selectedIndexes(), (std::set<long>{0, 2}));
    EXPECT_TRUE(enabled(Outlet::Duplicate));
    EXPECT_EQ(grid->selectedFiles(), (std::vector<Ref<KXFile>>{made[0], made[2]}));
    // Select All takes every cell; only the clips are the selected files.
    grid->menuItem(Outlet::SelectAll)->performAction();
    EXPECT_EQ(long(grid->selectedIndexes().size()), long(grid->spriteManager()->spriteArray()->count()));
    EXPECT_EQ(grid->selectedFiles(), made);
    grid->menuItem(Outlet::SelectNone)->performAction();
    EXPECT_TRUE(grid->selectedFiles().empty());
}

TEST_F(MediaBinMenuTest, ColumnItemsAreTickedAndOffWhileColumnsAreAutomatic) {
    clips("col", 2);
    Ref<ui::Menu> menu = rightClick(-1);
    ASSERT_TRUE(menu);
    Ref<ui::Menu> counts = grid->menuItem(Outlet::Columns)->submenu();
    ASSERT_TRUE(counts);
    // The submenu is validated on its own; the update of the outer menu in rightClick() is not
    // relied on for its ticks.
    counts->update();
    EXPECT_EQ(counts->itemWithTag(4)->state(), ui::ControlState::On);
    EXPECT_EQ(counts->itemWithTag(3)->state(), ui::ControlState::Off);
    EXPECT_TRUE(counts->itemWithTag(3)->isEnabled());
    counts->itemWithTag(2)->performAction();
    EXPECT_EQ(grid->columns(), 2);
    // An item with tag 0 is made by hand and passed straight to the handler, to reach the lower
    // bound: the tag is the column count, and 0 is raised to 1.
    Ref<ui::MenuItem> zero = ui::MenuItem::initWithTitle("0");
    zero->setTag(0);
    grid->columnsMenuUsed(*zero);
    EXPECT_EQ(grid->columns(), 1) << "a count of 0 sets one column";
    grid->menuItem(Outlet::AutoColumns)->performAction();
    EXPECT_TRUE(grid->autoSize());
    // Ticks and enabled states are worked out on update, so both menus are updated again before
    // the automatic mode is read from them.
    menu->update();
    counts->update();
    EXPECT_EQ(grid->menuItem(Outlet::AutoColumns)->state(), ui::ControlState::On);
    EXPECT_FALSE(counts->itemWithTag(3)->isEnabled());
    // The same item switches the mode off again, so it is a toggle.
    grid->menuItem(Outlet::AutoColumns)->performAction();
    EXPECT_FALSE(grid->autoSize());
}

TEST_F(MediaBinMenuTest, AFavouriteFromTheSubmenuJoinsThePageAtTheClickedCell) {
    clips("fav", 2);
    auto favorites = std::dynamic_pointer_cast<KXFileCollection>(KXFileManager::fileAtPath("/Favorites"));
    ASSERT_TRUE(favorites);
    // The favourites are shared by the whole library. The read-only flag is saved here and put
    // back at the end, with the added file removed, so that other tests find the collection as it
    // was.
    const bool wasReadOnly = favorites->isReadOnly();
    favorites->setIsReadOnly(false);
    const std::string liked = still("liked.png", "#ff00ff");
    favorites->moveFilesAtPathsToIndex({liked}, -1);
    settle();
    // The clicked cell decides where the favourite goes: index 1, between fav0.png and fav1.png.
    ASSERT_TRUE(rightClick(1));
    settle();
    Ref<ui::Menu> sub = grid->menuItem(Outlet::Favorites)->submenu();
    ASSERT_TRUE(sub) << "the favourites submenu";
    sub->update();
    Ref<ui::MenuItem> entry = sub->itemWithTitle("liked.png");
    ASSERT_TRUE(entry);
    // The entry carries the file as a path object, not just as a title.
    auto path = std::dynamic_pointer_cast<KXFilePathObject>(entry->representedObject());
    ASSERT_TRUE(path);
    ASSERT_TRUE(entry->performAction());
    settle();
    EXPECT_EQ(names(page_), (std::vector<std::string>{"fav0.png", "liked.png", "fav1.png"}));
    // Using the entry uses up the click. The index is back at -1, which is why performing the same
    // entry again puts the file at the start.
    EXPECT_EQ(grid->mouseDownIndex(), -1);
    // Without a click it goes to the start.
    ASSERT_TRUE(entry->performAction());
    settle();
    EXPECT_EQ(names(page_).front(), "liked.png");
    // The path is removed both as it was given and as the file object reports it, because the two
    // spellings may differ.
    favorites->removeFilesAtPaths({liked, KXFileManager::fileAtPath(liked)->filePath()});
    favorites->setIsReadOnly(wasReadOnly);
}

// Two ways into the same deletion: the last clicked clip while the selection is empty, and a
// selection of several. The question names a single file but gives the count for more.
TEST_F(MediaBinMenuTest, DeletingAsksFirstAndLeavesPlaceholders) {
    const std::vector<Ref<KXFile>> made = clips("del", 4);
    // Nothing selected, the last click on a clip: that clip, named in the question.
    grid->menuForEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, {-40, -40}));
    // The right press both records cell 1 and selects it. Deselecting afterwards leaves only the
    // recorded click, and the Delete key falls back on that.
    rightClick(1);
    grid->deselectAll();
    // The alternate answer is Cancel. The settle() below gives a removal that was queued by
    // mistake the time to show itself.
    answer = kAlertAlternateReturn;
    grid->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Delete, "\x7f"));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning!: Are you sure you want to remove del1.png?"}));
    settle();
    EXPECT_EQ(names(page_).size(), 4u) << "Cancel keeps the clip";
    answer = kAlertDefaultReturn;
    grid->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Delete, "\x7f"));
    // The removal is finished on the main queue, so the page is polled. The placeholder "-" keeps
    // the place of the deleted clip, and del2.png stays at index 2 instead of moving up.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return names(page_)[1] == "-"; }, 10)) << names(page_)[1];
    EXPECT_EQ(names(page_), (std::vector<std::string>{"del0.png", "-", "del2.png", "del3.png"}));
    alerts.clear();
    // The page has changed under the grid; its cells are reloaded before they are selected by
    // index.
    grid->reloadData();
    grid->resizeView();
    // Cell 1 is the placeholder and is left out, so the question speaks of 3 files, the ones that
    // remain.
    grid->selectIndexes({0, 2, 3}, false);
    grid->deleteSelectedFiles();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning!: Are you sure you want to remove 3 files?"}));
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return grid->nonEmptyClips().empty(); }, 10));
}

TEST_F(MediaBinMenuTest, SortingClosesTheGapsAndReordersThePage) {
    fill({still("s-c.png", "#101010"), still("s-a.png", "#202020"), still("s-b.png", "#303030")});
    // The empty clip goes in at index 1 and is listed as "-". Sorting has to drop it as well as
    // order the names, so four entries become three.
    page_->insertClips({KXFileClip::createEmptyClip()}, 1);
    ASSERT_EQ(names(page_), (std::vector<std::string>{"s-c.png", "-", "s-a.png", "s-b.png"}));
    grid->sortByName();
    EXPECT_EQ(names(page_), (std::vector<std::string>{"s-a.png", "s-b.png", "s-c.png"}));
    // Duplicate adds copies at the end; Close Gap on an empty cell takes its run out.
    grid->selectIndexes({0}, false);
    grid->duplicateSelectedFiles();
    settle();
    // The copy keeps the name of its source, so s-a.png is listed twice.
    EXPECT_EQ(names(page_), (std::vector<std::string>{"s-a.png", "s-b.png", "s-c.png", "s-a.png"}));
    // The two empty clips take cells 1 and 2, and the click is on the second. Closing the gap has
    // to reach back to cell 1 as well, since the whole run of empty cells goes.
    page_->insertClips({KXFileClip::createEmptyClip(), KXFileClip::createEmptyClip()}, 1);
    grid->reloadData();
    rightClick(2);
    grid->trimEmptyFilesAtClickedIndex();
    EXPECT_EQ(names(page_), (std::vector<std::string>{"s-a.png", "s-b.png", "s-c.png", "s-a.png"}));
}

// Writes a collection three times over: to a new path, over a file that the library holds open,
// and into places that refuse it. The files are read back from disk each time, not through the
// library.
TEST_F(MediaBinMenuTest, TheSelectionIsWrittenAsACollectionOfExactlyThoseClips) {
    const std::vector<Ref<KXFile>> made = clips("col", 3);
    const std::string dir = testenv::makeTempFolder("mb-collections");
    // Gives the number of entries in the written file, or -1 if it cannot be read or has no array
    // of contents. The refusals below use -1 as proof that no collection was written.
    auto clipCount = [](const std::string& path) -> long {
        std::optional<Value> v = plist::readFile(path);
        return v && v->isDictionary() && (*v)["contents"].isArray() ? long((*v)["contents"].asArray().size()) : -1;
    };
    // A path without an extension gets ".fcol".
    std::vector<std::string> panels;
    // Each panel shown takes the next answer from this list. Once it is empty, the handler returns
    // no path, which ends the writing as a cancelled panel does.
    std::vector<std::string> answers{dir + "/three"};
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& p) -> std::vector<std::string> {
        panels.push_back(p.title());
        if (answers.empty()) return {};
        std::string next = answers.front();
        answers.erase(answers.begin());
        return {next};
    });
    grid->selectAll();
    grid->writeSelectedFilesToDisk();
    EXPECT_EQ(clipCount(dir + "/three.fcol"), 3);
    // The file is open in the library with 3 clips; 2 written over it ("No" first shows the
    // panel again) leave exactly those 2.
    struct Browser : Object, KXFileDelegateProtocol {
        void fileDidLoad(const Ref<KXFile>&) override {}
        void fileDidChange(const Ref<KXFile>&) override {}
        int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
        void fileWillBeDeleted(const Ref<KXFile>&) override {}
        std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }
    };
    Ref<KXFile> open = KXFileManager::fileAtPath(dir + "/three.fcol");
    ASSERT_TRUE(open);
    auto browser = makeObject<Browser>();
    open->addDelegate(browser);
    // The three old clips must be in memory before the file is overwritten; otherwise the test
    // would not show that they are kept out of the new one.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return open->contents().size() == 3; }, 10));
    grid->deselectAll();
    grid->selectIndexes({0, 2}, false);
    // The same path is given twice: once for the panel whose overwriting is declined, once for the
    // panel shown after that.
    answers = {dir + "/three.fcol", dir + "/three.fcol"};
    panels.clear();
    int asked = 0;
    // This replaces the presenter from SetUp. It records only titles, so the expected alerts have
    // no message. The first alert is answered with "No" and every later one with the default, the
    // refusals further down included.
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        alerts.push_back(r.title);
        return KXAlertAnswer{++asked == 1 ? kAlertAlternateReturn : kAlertDefaultReturn, false};
    });
    grid->writeSelectedFilesToDisk();
    EXPECT_EQ(panels.size(), 2u) << "No shows the panel again";
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning", "Warning"}));
    // The file holds the 2 selected clips, not 3 or 5: the new contents replace the old and are
    // not merged with those in memory.
    EXPECT_EQ(clipCount(dir + "/three.fcol"), 2);
    // A folder that cannot be written (read-only, or a plain file): refused with an alert,
    // nothing written, the page as it was.
    const std::string locked = testenv::makeTempFolder("mb-readonly");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::string plain = dir + "/plain";
    ASSERT_TRUE(plist::writeFile(plain, Value(1)));
    std::vector<std::string> unwritable{plain + "/x.fcol"};
    // A user with full rights can write even to a folder with mode 0555, so that case is only
    // tried where the folder really refuses. The path below a plain file fails for every user.
    if (access(locked.c_str(), W_OK) != 0) unwritable.push_back(locked + "/x.fcol");
    for (const std::string& path : unwritable) {
        alerts.clear();
        answers = {path};
        grid->writeSelectedFilesToDisk();
        EXPECT_EQ(alerts, (std::vector<std::string>{"Warning"})) << path;
        EXPECT_EQ(clipCount(path), -1) << path;
    }
    EXPECT_EQ(grid->nonEmptyClips(), made);
    chmod(locked.c_str(), 0755);
    // The browser is a local object, so it is taken off the file before it goes away.
    open->removeDelegate(browser);
}

TEST_F(MediaBinMenuTest, TheFilterShowsMatchingClipsAndIndexesFollowWhatIsShown) {
    addLayer("Bin Layer");
    std::vector<std::string> paths;
    // Odd numbers are named Keep and even ones drop, so the filter shows made[1], made[3],
    // made[5], made[7] and made[9]. The search text differs in case, which must not matter.
    for (int k = 0; k < 10; ++k)
        paths.push_back(still((k % 2 ? "Keep" : "drop") + std::to_string(k) + ".png", "#404040"));
    const std::vector<Ref<KXFile>> made = fill(paths);
    grid->searchFieldUsed("kEEp");
    ASSERT_EQ(grid->displayedFiles().size(), 5u);
    // Float 0.9 of 5 shown clips is the fifth shown, not the tenth clip.
    grid->triggerByFloatReceiver()->setEnabled(true);
    // 0.9 of 5 is 4.5, so index 4 among the shown clips, which is made[9].
    grid->floatReceiverValueReceived(grid->triggerByFloatReceiver().get(), 0.9);
    EXPECT_TRUE(showsFile(layers_[0], made[9]));
    // A drop on the third shown cell goes before that clip in its page.
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->writeFilePaths({still("new.png", "#ffffff")});
    ui::DraggingInfo info;
    info.pasteboard = pb;
    info.sourceOperationMask = ui::kDragOperationEvery;
    // The drag goes through the calls in the order a real one makes them: entered, updated with a
    // position, performed. The position set by the update decides where the file goes.
    ASSERT_NE(grid->draggingEntered(info), ui::kDragOperationNone);
    grid->resizeView();
    const gfx::Rect r = cellSprite(grid, 2)->rect();
    // Two points inside the left edge, which means before this cell and not after it.
    info.locationInWindow = grid->convertPointToView({r.origin.x + 2, r.midY()}, nullptr);
    grid->draggingUpdated(info);
    ASSERT_TRUE(grid->performDragOperation(info));
    settle();
    // Shown cell 2 is Keep5.png, at index 5 of the page. The new clip takes index 5 and Keep5.png
    // moves to 6; counting shown cells alone would have given index 2.
    EXPECT_EQ(names(page_)[5], "new.png") << "before Keep5.png, the third shown";
    EXPECT_EQ(names(page_)[6], "Keep5.png");
    // Quotes, backslashes and wildcards are literal text.
    for (const char* text : {"a\"b*", "\\", "?", "*"}) {
        // No file name holds any of these characters, so an active filter has to show an empty
        // grid. Read as a wildcard, "*" would match every clip.
        grid->searchFieldUsed(text);
        EXPECT_TRUE(grid->filtered()) << text;
        EXPECT_TRUE(grid->displayedFiles().empty()) << text;
    }
    // A similarity search and an empty text show every clip.
    for (std::string text : {":hybrid:=" + std::to_string(made[0]->uniqueFileID()), std::string()}) {
        grid->searchFieldUsed(text);
        EXPECT_FALSE(grid->filtered()) << text;
        // The count is taken from the page, which has 11 clips since the drop.
        EXPECT_EQ(grid->displayedFiles().size(), page_->contents().size()) << text;
    }
}

// Steps backwards through three clips: from an empty layer to the last, from the first round to
// the last, then one back to the middle. A step forward at the end undoes the last one.
TEST_F(MediaBinMenuTest, PlayPreviousWrapsToTheLastClip) {
    Ref<Layer> layer = addLayer("Bin Layer");
    const std::vector<Ref<KXFile>> made = clips("prev", 3);
    grid->playPrevButtonUsed();
    EXPECT_TRUE(showsFile(layer, made[2])) << "nothing on the layer: the last clip";
    grid->triggerFile(made[0]);
    ASSERT_TRUE(showsFile(layer, made[0]));
    grid->playPrevButtonUsed();
    EXPECT_TRUE(showsFile(layer, made[2])) << "before the first: the last";
    grid->playPrevButtonUsed();
    EXPECT_TRUE(showsFile(layer, made[1]));
    grid->playNextButtonUsed();
    EXPECT_TRUE(showsFile(layer, made[2]));
}

// "Reveal in File Manager" hands the selected clips' media files on; with nothing selected it
// is disabled and hands nothing on.
TEST_F(MediaBinMenuTest, RevealShowsTheSelectedClipsMediaFiles) {
    const std::vector<Ref<KXFile>> made = clips("reveal", 3);
    std::vector<std::vector<std::string>> shown;
    // The hook collects the paths of each request, one list per call, in place of opening a file
    // manager.
    fileviewer::revealing.install([&](const std::vector<std::string>& paths) { shown.push_back(paths); });
    grid->deselectAll();
    rightClick(-1);
    EXPECT_FALSE(enabled(Outlet::Reveal));
    // Called directly, past the disabled item, to show that the method itself also does nothing
    // for an empty selection.
    grid->revealInFileManager();
    EXPECT_TRUE(shown.empty());
    grid->selectIndexes({0, 2}, false);
    rightClick(-1);
    ASSERT_TRUE(enabled(Outlet::Reveal));
    Ref<ui::MenuItem> reveal = grid->menuItem(Outlet::Reveal);
    reveal->action().perform(reveal.get());
    // The hook refers to the local list, so it is taken out before the test ends.
    fileviewer::revealing.reset();
    ASSERT_EQ(shown.size(), 1u);
    // One request carries both files, in cell order, and with the paths of the media files.
    EXPECT_EQ(shown[0], (std::vector<std::string>{made[0]->mediaFilePath(), made[2]->mediaFilePath()}));
}

// The similarity buttons: Sort keeps the order (no measure); the random pick never takes the
// first shown clip unless it is the only one left after the clips played lately.
TEST_F(MediaBinMenuTest, TheSimilarityButtonsKeepTheOrderAndPickPastTheFirstClip) {
    Ref<Layer> layer = addLayer("Similar Layer");
    const std::vector<Ref<KXFile>> made = clips("similar", 3);
    grid->sortButtonUsed();
    EXPECT_EQ(grid->nonEmptyClips(), made);
    // With three clips and none played lately, passing over made[0] leaves made[1] or made[2]. The
    // second pick has to be the other of these two, and the third can only be made[0].
    const Ref<KXFile> first = grid->playRandomBySimilarity();
    EXPECT_TRUE(first == made[1] || first == made[2]);
    const Ref<KXFile> second = grid->playRandomBySimilarity();
    EXPECT_TRUE(second && second != made[0] && second != first) << "the one not played lately";
    EXPECT_EQ(grid->playRandomBySimilarity(), made[0]) << "the list starts over: the only one left";
    ASSERT_TRUE(showsFile(layer, made[0]));
    // The button plays off the main thread onto the target layer.
    grid->playRandomByMetadataButtonUsed();
    // The layer was just seen showing made[0], so this wait cannot pass before the button's pick
    // has arrived.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return showsFile(layer, made[2]); }, 10));
}
