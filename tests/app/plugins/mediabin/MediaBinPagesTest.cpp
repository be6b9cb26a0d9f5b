// The bin's pages list: the grid shows the chosen page or several merged, plus adds a page,
// pages are renamed in place, and removing them (minus or the delete key) asks first and is
// refused while the lock screen is up. Rows are dragged out, take drops and are written as a
// collection.
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/MDPredicate.h"
#include "platform/metadata/MetadataIndex.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

namespace {
class MediaBinPagesTest : public MediaBinTest {
protected:
    void SetUp() override {
        MediaBinTest::SetUp();
        bin = makeBin();
        grid = bin->triggerView();
        pages = bin->pagesController();
        ASSERT_TRUE(grid && pages && pages->tableView());
        table = pages->tableView();
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title + ": " + r.message + " [" + r.defaultButton + "/" + r.alternateButton + "]");
            return KXAlertAnswer{answer, false};
        });
    }
    void TearDown() override {
        alertpanel::presenter.reset();
        MediaBrowser::lockScreenActive.reset();
        MediaBinTest::TearDown();
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (long r = 0; r < table->numberOfRows(); ++r)
            out.push_back(table->dataSourceValueForColumnRow(table->tableColumns()[0].get(), r).toString());
        return out;
    }

    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
    Ref<MediaBrowserPagesController> pages;
    Ref<ui::TableView> table;
    std::vector<std::string> alerts;
    int answer = kAlertDefaultReturn;
};
}  // namespace

TEST_F(MediaBinPagesTest, ChoosingPagesShowsThemInTheGrid) {
    fill({still("p1.png", "#ff0000")});
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    page_ = second;
    fill({still("p2a.png", "#00ff00"), still("p2b.png", "#0000ff")});
    dispatch::drainMainQueue();
    const std::string first = pages_->firstPage()->fileName();
    ASSERT_EQ(rows(), (std::vector<std::string>{first, second->fileName()}));
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0})) << "the grid's page is selected";
    // A row's tool tip is its page's library path.
    EXPECT_EQ(table->toolTipAt({table->frameOfCellAtColumn(0, 1).midX(), table->frameOfCellAtColumn(0, 1).midY()}),
              second->filePath());

    table->selectRowIndex(1);
    EXPECT_EQ(grid->currentDirectoryFile(), second);
    EXPECT_EQ(grid->pagesPopUpButton()->selectedTitle(), second->fileName());
    table->selectRowIndexes({0, 1}, false);
    EXPECT_EQ(grid->nonEmptyClips().size(), 3u) << "two pages merged";
    EXPECT_EQ(grid->pagesPopUpButton()->selectedItemIndex(), -1);

    // Plus adds a page and shows it.
    pages->barPlusSpriteAction(nullptr, nullptr);
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{2}));
    EXPECT_EQ(grid->currentDirectoryFile()->fileName(), rows()[2]);

    // Renamed in place; a name another page has is refused.
    pages->setObjectValue(table.get(), table->tableColumns()[0].get(), 2, Value("Encore"));
    EXPECT_EQ(rows()[2], "Encore");
    pages->setObjectValue(table.get(), table->tableColumns()[0].get(), 2, Value(first));
    EXPECT_EQ(rows()[2], "Encore");
}

TEST_F(MediaBinPagesTest, RemovingPagesAsksFirstAndNeverUnderTheLockScreen) {
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    Ref<KXMediaPage> third = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    pages->reloadData();
    ASSERT_EQ(rows().size(), 3u);
    const struct {
        const char* what;
        std::function<void()> remove;
    } ways[] = {{"the minus button", [&] { pages->barMinusSpriteAction(nullptr, nullptr); }},
                {"the delete key", [&] { pages->tableViewDeleteKeyPressed(table.get()); }}};
    for (const auto& way : ways) {
        table->selectRowIndex(1);
        const std::string name = rows()[1];
        alerts.clear();
        answer = kAlertAlternateReturn;  // Cancel
        way.remove();
        ASSERT_EQ(alerts.size(), 1u) << way.what;
        EXPECT_EQ(alerts[0], "Warning!: Are you sure you want to remove " + name + "? [Yes/Cancel]") << way.what;
        EXPECT_EQ(rows().size(), 3u) << way.what << ": cancelled";

        MediaBrowser::lockScreenActive.install([] { return true; });
        alerts.clear();
        answer = kAlertDefaultReturn;
        way.remove();
        EXPECT_TRUE(alerts.empty()) << way.what;
        EXPECT_EQ(rows().size(), 3u) << way.what << ": the lock screen is up";
        MediaBrowser::lockScreenActive.reset();

        way.remove();
        const std::vector<std::string> left = rows();
        ASSERT_EQ(left.size(), 2u) << way.what;
        EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << way.what;
        pages->addPage();
    }
    // Several at once, and the last page's removal leaves a fresh one.
    table->selectAll();
    alerts.clear();
    pages->deleteSelectedPages();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Warning!: Are you sure you want to remove 3 pages? [Yes/Cancel]");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(grid->currentDirectoryFile(), pages->pages()[0]);
}

TEST(MediaBinSearchQuery, TypedTextIsALiteralOfTheQuery) {
    const struct {
        const char* text;
        const char* name;  // a display name to try
        bool matches;
    } cases[] = {
        {"take", "Big TAKE 2.mov", true}, {"take", "tak.mov", false},
        {"a\"b*", "xa\"b*y", true},       {"a\"b*", "a\"bcd", false},
        {"a\"b*", "ab", false},           {"c:\\d?", "c:\\d?.mov", true},
        {"c:\\d?", "c:\\dx.mov", false},  {"*", "star*.mov", true},
        {"*", "plain.mov", false},        {"\") || (TRUEPREDICATE", "anything", false},
    };
    for (const auto& c : cases) {
        const std::string query = MediaBrowserSearchController::queryStringFor(c.text, 0);
        std::string error;
        std::shared_ptr<mdpredicate::Predicate> p = mdpredicate::Predicate::parse(query, &error);
        ASSERT_TRUE(p) << c.text << ": " << query << ": " << error;
        EXPECT_EQ(p->evaluate(Value::Dictionary{{"kMDItemDisplayName", Value(c.name)}}), c.matches)
            << c.text << " on " << c.name << " (" << query << ")";
        EXPECT_EQ(p->evaluate(Value::Dictionary{{"fileName", Value(c.name)}}), c.matches) << c.text << ", file name";
    }
    EXPECT_EQ(MediaBrowserSearchController::queryStringFor("x", 2), "(kMDItemDescription CONTAINS[cd] \"x\")");
    // Any attribute (kind 3): one term on "*", matched against every attribute.
    std::string error;
    std::shared_ptr<mdpredicate::Predicate> any =
        mdpredicate::Predicate::parse(MediaBrowserSearchController::queryStringFor("a\"b*", 3), &error);
    ASSERT_TRUE(any) << error;
    EXPECT_TRUE(any->evaluate(Value::Dictionary{{"fileName", Value("ab")}, {"kMDItemComment", Value("xA\"B*y")}}));
    EXPECT_TRUE(any->evaluate(Value::Dictionary{{"kMDItemKeywords", Value(Value::Array{Value("q"), Value("a\"b*")})}}));
    EXPECT_FALSE(any->evaluate(Value::Dictionary{{"fileName", Value("ab")}, {"kMDItemComment", Value("a\"bc")}}));
    EXPECT_EQ(MediaBrowserSearchController::queryStringFor("", 0), "");
}

TEST_F(MediaBinPagesTest, ASearchListsItsResultsUntilTheFieldIsCleared) {
    Ref<MediaBrowserSearchController> search = bin->searchController();
    ASSERT_TRUE(search && bin->searchField());
    search->searchFieldUsed("nothing-here-\"*?");
    Ref<KXFile> shown = pages->search();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->fileName(), "search: nothing-here-\"*?");
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return rows() == std::vector<std::string>{"No results."}; }, 20))
        << rows()[0];
    EXPECT_EQ(table->toolTipAt({table->frameOfCellAtColumn(0, 0).midX(), table->frameOfCellAtColumn(0, 0).midY()}), "")
        << "nothing listed";
    search->searchFieldUsed("nothing-here-\"*?");
    EXPECT_EQ(pages->search(), shown) << "the same text searches once";
    pages->barPlusSpriteAction(nullptr, nullptr);
    EXPECT_EQ(pages->pages().size(), 1u) << "no page is added while a search shows";

    search->setSearchKind(7);
    EXPECT_EQ(search->searchKind(), 0);
    search->setSearchKind(2);
    EXPECT_NE(pages->search(), shown) << "a new kind searches again";
    search->searchFieldUsed("");
    EXPECT_FALSE(pages->search());
    EXPECT_EQ(search->lastSearchString(), "");
    EXPECT_EQ(rows(), (std::vector<std::string>{pages_->firstPage()->fileName()}));
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
}

// An opened project replaces the pages: the grid, whose page went with them, shows the new
// first page and its clips rather than none.
TEST_F(MediaBinPagesTest, AGridWhosePageWentShowsTheNewFirstPage) {
    fill({still("p1.png", "#ff0000")});
    ASSERT_EQ(grid->currentDirectoryFile(), page_);
    page_.reset();
    pages_->removeAllPages();
    page_ = pages_->firstPage() ? pages_->firstPage() : pages_->addNewEmptyPage();
    ASSERT_TRUE(page_);
    fill({still("p2a.png", "#00ff00"), still("p2b.png", "#0000ff")});
    dispatch::drainMainQueue();
    EXPECT_EQ(grid->currentDirectoryFile(), pages_->firstPage());
    EXPECT_EQ(grid->nonEmptyClips().size(), 2u);
}

// The pop-ups under the grid follow the grid's own: the target layer's lists the layers as they
// come, and choosing one there makes it the grid's layer; the similarity pop-ups offer
// "<Target>" and the modes.
TEST_F(MediaBinPagesTest, TheWindowsPopUpsChooseTheGridsLayerAndFollowNewLayers) {
    Ref<KXPopUpButton> layers = bin->windowPopUp(MediaBrowser::kLayerPopUp);
    Ref<KXPopUpButton> quantization = bin->windowPopUp(MediaBrowser::kQuantizationPopUp);
    Ref<KXPopUpButton> similarLayer = bin->windowPopUp(MediaBrowser::kMetadataLayerPopUp);
    Ref<KXPopUpButton> mode = bin->windowPopUp(MediaBrowser::kMetadataModePopUp);
    ASSERT_TRUE(layers && quantization && similarLayer && mode);
    EXPECT_EQ(layers->window(), grid->window());
    auto titles = [](const Ref<KXPopUpButton>& p) { return p->allItemNames(); };
    Ref<Layer> one = addLayer("Window L1");
    Ref<Layer> two = addLayer("Window L2");
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            const std::vector<std::string> t = titles(layers);
            return std::find(t.begin(), t.end(), "Window L2") != t.end();
        },
        10))
        << "a new layer joins the window's pop-up";
    EXPECT_EQ(titles(layers), grid->layerPopUpButton()->itemTitles());
    EXPECT_EQ(titles(quantization), grid->quantizationPopUpButton()->itemTitles());
    EXPECT_EQ(titles(mode), (std::vector<std::string>{"Similar", "Dissimilar"}));
    ASSERT_FALSE(titles(similarLayer).empty());
    EXPECT_EQ(titles(similarLayer).front(), "<Target>");

    const std::vector<std::string> t = titles(layers);
    const long index = long(std::find(t.begin(), t.end(), "Window L2") - t.begin());
    layers->noteActivated(int(index));
    EXPECT_EQ(grid->currentLayer(), two);
    EXPECT_EQ(grid->layerPopUpButton()->selectedTitle(), "Window L2");
    // The grid choosing elsewhere (a preset, the inspector) shows in the window.
    grid->layerPopUpButton()->chooseTitle("Window L1", true);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return layers->titleOfSelectedItem() == "Window L1"; }, 10));
    EXPECT_EQ(grid->currentLayer(), one);
    // A name the pop-up does not list (another plug-in following its own layer) leaves it.
    grid->layerPopUpButton()->selectItemWithTitle(std::string("No Such Layer"), true);
    EXPECT_EQ(grid->currentLayer(), one);
    EXPECT_EQ(grid->layerPopUpButton()->selectedTitle(), "Window L1");
}

// The pages list as a drag source and drop target: a row goes out as its page's library path;
// files dropped onto a page's row go to that page's end, between rows into a new page there; a
// page dragged between rows moves; nothing under the lock screen or onto a search's results.
TEST_F(MediaBinPagesTest, PagesAreDraggedOutAndTakeDroppedFiles) {
    Ref<KXMediaPage> first = page_;
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    pages->reloadData();
    ASSERT_EQ(pages->pages(), (std::vector<Ref<KXFile>>{first, second}));
    auto settle = [] {
        KXFileManager::defaultManager()->waitUntilIdle();
        dispatch::drainMainQueue();
    };

    Ref<ui::Pasteboard> out = ui::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(pages->writeRowsToPasteboard({1}, *out));
    EXPECT_EQ(out->types(), (std::vector<std::string>{MediaBrowserPagesController::kFileDragType}));
    EXPECT_EQ(out->propertyListForType(MediaBrowserPagesController::kFileDragType),
              Value(Value::Array{Value(second->filePath())}));
    EXPECT_FALSE(pages->writeRowsToPasteboard({7}, *ui::Pasteboard::pasteboardWithUniqueName()));

    // Stills from a file manager onto the second page's row: its end, no page added.
    const std::string a = still("drop-a.png", "#ff0000"), b = still("drop-b.png", "#00ff00");
    Ref<ui::Pasteboard> files = ui::Pasteboard::pasteboardWithUniqueName();
    files->writeFilePaths({a, b});
    ASSERT_TRUE(pages->acceptDrop(*files, 1, true, ui::kDragOperationEvery, false));
    settle();
    EXPECT_EQ(second->contents().size(), 2u);
    EXPECT_EQ(pages->pages().size(), 2u);

    // The lock screen refuses drags and drops; so does a drop carrying no paths.
    MediaBrowser::lockScreenActive.install([] { return true; });
    EXPECT_FALSE(pages->writeRowsToPasteboard({0}, *ui::Pasteboard::pasteboardWithUniqueName()));
    EXPECT_FALSE(pages->acceptDrop(*files, 0, true, ui::kDragOperationEvery, false));
    MediaBrowser::lockScreenActive.reset();
    Ref<ui::Pasteboard> junk = ui::Pasteboard::pasteboardWithUniqueName();
    junk->setPropertyList(Value(Value::Array{Value(1)}), MediaBrowserPagesController::kFileDragType);
    EXPECT_FALSE(pages->acceptDrop(*junk, 0, true, ui::kDragOperationEvery, false));
    settle();
    EXPECT_TRUE(first->contents().empty());

    // The second page's row dragged above the first (a drag of this process): the pages swap.
    ASSERT_TRUE(pages->acceptDrop(*out, 0, false, ui::kDragOperationGeneric | ui::kDragOperationMove, true));
    settle();
    EXPECT_EQ(pages->pages(), (std::vector<Ref<KXFile>>{second, first}));
    // Files dropped between rows make a page of them there.
    ASSERT_TRUE(pages->acceptDrop(*files, 1, false, ui::kDragOperationEvery, false));
    settle();
    ASSERT_EQ(pages->pages().size(), 3u);
    EXPECT_EQ(pages->pages()[1]->contents().size(), 2u);

    // A search's results are read-only: no drop between them.
    bin->searchController()->searchFieldUsed("drop-");
    ASSERT_TRUE(pages->search());
    EXPECT_FALSE(pages->validateDrop(0, false));
    EXPECT_FALSE(pages->acceptDrop(*files, 0, false, ui::kDragOperationEvery, false));
    bin->searchController()->searchFieldUsed("");
}

// Results that change under the list: the listing a drop is checked against is the one it goes
// into, even when the next listing would be empty.
namespace {
class ShrinkingResults : public KXFile {
public:
    static Ref<ShrinkingResults> make(std::vector<Ref<KXFile>> items) {
        auto f = makeObject<ShrinkingResults>();
        f->generalInit();
        f->setFileName("shrinking");
        f->items_ = std::move(items);
        return f;
    }
    // The next listing is the last with the items.
    void emptyAfterNextListing() { emptyAfterListing_ = true; }
    std::vector<Ref<KXFile>> contents() const override {
        std::lock_guard lock(lock_);
        std::vector<Ref<KXFile>> out = items_;
        if (emptyAfterListing_) items_.clear();
        return out;
    }
    bool isDirectory() const override { return true; }

protected:
    ShrinkingResults() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    mutable std::vector<Ref<KXFile>> items_;
    std::atomic<bool> emptyAfterListing_{false};
};
}  // namespace

TEST_F(MediaBinPagesTest, ADropOntoARowGoesWhereTheListingItWasCheckedOnSays) {
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    Ref<ShrinkingResults> results = ShrinkingResults::make({page_, second});
    pages->setSearch(results);
    Ref<ui::Pasteboard> files = ui::Pasteboard::pasteboardWithUniqueName();
    files->writeFilePaths({still("shrink-a.png", "#ff0000")});
    results->emptyAfterNextListing();
    ASSERT_TRUE(pages->acceptDrop(*files, 1, true, ui::kDragOperationEvery, false));
    KXFileManager::defaultManager()->waitUntilIdle();
    dispatch::drainMainQueue();
    EXPECT_EQ(second->contents().size(), 1u);
    EXPECT_TRUE(page_->contents().empty());
    EXPECT_FALSE(pages->acceptDrop(*files, 1, true, ui::kDragOperationEvery, false)) << "the row is gone";
    pages->setSearch(nullptr);
}

// "Write Selection as Collection..." in the list's menu: the chosen page and its clips, and over
// an existing file exactly the new choice.
TEST_F(MediaBinPagesTest, ThePagesMenuWritesTheChosenPagesAsACollection) {
    fill({still("c1.png", "#ff0000"), still("c2.png", "#00ff00")});
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    pages->reloadData();
    const std::string dir = testenv::makeTempFolder("mb-page-collections");
    std::vector<std::string> answers;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) -> std::vector<std::string> {
        if (answers.empty()) return {};
        std::string next = answers.front();
        answers.erase(answers.begin());
        return {next};
    });
    auto written = [](const std::string& path) {
        std::vector<std::pair<std::string, long>> out;
        std::optional<Value> v = plist::readFile(path);
        if (v && v->isDictionary() && (*v)["contents"].isArray())
            for (const Value& member : (*v)["contents"].asArray())
                out.push_back({member["name"].toString(),
                               member["contents"].isArray() ? long(member["contents"].asArray().size()) : -1});
        return out;
    };
    Ref<ui::Menu> menu = pages->contextMenu();
    ASSERT_TRUE(menu && table->menu() == menu);
    Ref<ui::MenuItem> write = menu->itemWithTitle("Write Selection as Collection...");
    ASSERT_TRUE(write);
    table->selectRowIndex(0);
    answers = {dir + "/both"};
    write->performAction();
    EXPECT_EQ(written(dir + "/both.fcol"), (std::vector<std::pair<std::string, long>>{{page_->fileName(), 2}}));
    table->selectRowIndex(1);
    answers = {dir + "/both.fcol"};
    write->performAction();
    EXPECT_EQ(alerts.size(), 1u) << "asked before the file is replaced";
    EXPECT_EQ(written(dir + "/both.fcol"), (std::vector<std::pair<std::string, long>>{{second->fileName(), 0}}));
    ui::SavePanel::setTestHandler({});
}

// A still's type is a kind of image: the search finds a PNG as it finds a movie.
TEST_F(MediaBinPagesTest, ASearchFindsStillsByTheirTypesParent) {
    const std::string png = still("stillprobe.png", "#ff00ff");
    MetadataIndex::shared()->addRoot(folder());
    MetadataIndex::shared()->waitForPendingChanges();
    bin->searchController()->searchFieldUsed("stillprobe");
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return rows() == std::vector<std::string>{"stillprobe"}; }, 20))
        << rows()[0];
    bin->searchController()->searchFieldUsed("");
}

// The glass beside the search field pops up the search kinds: the one chosen is checked and
// searched again, so a name found by the first kind is not found as a comment.
TEST_F(MediaBinPagesTest, TheSearchKindMenuChoosesWhatTheFieldSearches) {
    const std::string probe =
        mediafix::make("kindprobe.mp4", "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=32x24:r=10:d=1\" -c:v mpeg4");
    ASSERT_FALSE(probe.empty());
    MetadataIndex::shared()->addRoot(probe.substr(0, probe.rfind('/')));
    MetadataIndex::shared()->waitForPendingChanges();
    Ref<MediaBrowserSearchController> search = bin->searchController();
    Ref<ui::Button> glass = bin->searchKindButton();
    ASSERT_TRUE(search && glass);
    std::vector<std::string> offered;
    std::string pick;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        offered.clear();
        for (const Ref<ui::MenuItem>& item : menu.items())
            offered.push_back(item->title() + (item->state() == ui::ControlState::On ? " *" : ""));
        return menu.itemWithTitle(pick);
    });
    auto listedAfterSearch = [&](const std::vector<std::string>& expected) {
        return dispatch::runMainQueueUntil([&] { return rows() == expected; }, 20);
    };
    search->searchFieldUsed("kindprobe");
    EXPECT_TRUE(listedAfterSearch({"kindprobe"})) << rows()[0];
    pick = "Comment";
    ASSERT_TRUE(glass->sendAction());
    EXPECT_EQ(offered, (std::vector<std::string>{"Name *", "Comment", "Description", "Any Attribute"}));
    EXPECT_EQ(search->searchKind(), 1);
    EXPECT_EQ(pages->search()->filePath(), MediaBrowserSearchController::queryStringFor("kindprobe", 1));
    EXPECT_TRUE(listedAfterSearch({"No results."})) << rows()[0];
    pick = "Name";
    ASSERT_TRUE(glass->sendAction());
    EXPECT_EQ(offered, (std::vector<std::string>{"Name", "Comment *", "Description", "Any Attribute"}));
    EXPECT_TRUE(listedAfterSearch({"kindprobe"})) << rows()[0];
    ui::Menu::setTestHandler({});
    search->searchFieldUsed("");
}
