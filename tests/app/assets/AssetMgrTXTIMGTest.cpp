// The text and image source library: the scan of the Vuo text-source folders (the user's file
// wins over the system's of the same name; other compositions and files skipped) and of the
// composition-scene style folders with the holders' elements that pick them, its two
// category rows, its menus and default sources, and its library file across a relaunch:
// settings, copies with their own contents, missing sources and a file cut in half.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <future>

#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/SourceElements.h"
#include "app/effects/qc/QCCompHolder.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gl/Context.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/support/QCCompositionFixtures.h"

namespace {
namespace fs = std::filesystem;

using assettest::layout;

using assettest::vuoComposition;
// Unqualified calls in this namespace find this constant before the global write() of unistd.h.
// After the namespace closes both names are visible at once, so a plain write(...) there would be
// ambiguous.
const auto write = assettest::writeFile;

std::string userSources() { return paths::userFolder() + "/vuoTextSources"; }
// Takes the first system folder, so systemFolders() must not be empty here.
std::string systemSources() { return paths::systemFolders().front() + "/vuoTextSources"; }

// Has a side effect: the category stays selected afterwards. Calls that act on the filtered rows
// depend on it, and some tests call this for the selection and drop the returned names.
std::vector<std::string> rows(AssetMgrTXTIMG& library, int category) {
    library.selectCategoryRow(category);
    std::vector<std::string> names;
    for (long r = 0; r < library.numberOfAssetRows(); ++r) names.push_back(library.assetRowAt(r)->name);
    return names;
}

// Looks through the category selected last, so select one first, for example with rows(). A name
// that is not listed gives -1. A row number holds just until the list changes, so look it up again
// after adding a copy.
long rowOf(AssetMgrTXTIMG& library, const std::string& name) {
    for (long r = 0; r < library.numberOfAssetRows(); ++r)
        if (library.assetRowAt(r)->name == name) return r;
    return -1;
}

// Lays out the same two source folders before each test: five files in the user's and two in the
// system's. Three of them should be listed: banner.vuo, the user's Crawl.vuo and Ticker.vuo.
// Writing them again each time also brings back a file that an earlier test removed.
struct TXTIMGTest : ::testing::Test {
    void SetUp() override {
        // The cache gets its save path before a library exists, because the launch waits for Vuo
        // builds and a test then looks for their results in this cache.
        VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
        write(userSources() + "/Crawl.vuo", vuoComposition(true, "Crawls the lines."));
        write(userSources() + "/banner.vuo", vuoComposition(true));
        write(userSources() + "/Blur.vuo", vuoComposition(false));  // a filter: no text source
        // The braces and brackets do not match, so the suffix is right but the text cannot be
        // parsed. The expected rows leave it out.
        write(userSources() + "/Broken.vuo", "digraph { PublishedInputs ]");
        write(userSources() + "/notes.txt", "not a composition");
        write(systemSources() + "/Crawl.vuo", vuoComposition(true));  // the user's wins
        write(systemSources() + "/Ticker.vuo", vuoComposition(true));
    }
    void TearDown() override {
        // Undoes the setup in reverse: the library goes first, then the cache that was set up
        // before it.
        AssetMgrTXTIMG::tearDownMainInstance();
        VuoCache::resetGlobalCacheForTesting();
    }
    // The library as a relaunch makes it, once its Vuo builds are done.
    static Ref<AssetMgrTXTIMG> launch() {
        // Without this the previous instance could be handed back with its list still in memory,
        // and a check of what the saved file brings back would prove nothing. A test that wants
        // its changes to survive has to call saveLib() first.
        AssetMgrTXTIMG::tearDownMainInstance();
        Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
        // After this no build is pending, so a test can check the cache at once and does not end
        // with work still running.
        library->waitForBuilds();
        return library;
    }
};

TEST_F(TXTIMGTest, ScansTheTextSourcesOnceEachAndOffersThemInTheMenus) {
    Ref<AssetMgrTXTIMG> library = launch();
    EXPECT_EQ(library->pendingBuilds(), 0);
    ASSERT_EQ(library->numberOfCategoryRows(), 2);
    EXPECT_EQ(library->categoryRowTitle(0), "Text Sources");
    EXPECT_EQ(library->categoryRowTitle(1), "Image Sources");
    EXPECT_FALSE(library->isDividerRow(0) || library->isDividerRow(1));
    // Seven files come down to three names: Blur.vuo, Broken.vuo and notes.txt drop out, and the
    // two Crawl.vuo count once. "banner" before "Crawl" shows that the order ignores case; by byte
    // value the capital C would come first.
    EXPECT_EQ(rows(*library, 0), (std::vector<std::string>{"banner.vuo", "Crawl.vuo", "Ticker.vuo"}));
    EXPECT_TRUE(rows(*library, 1).empty());
    Ref<AssetRefTXTIMG> crawl = library->assetWithName("Crawl.vuo");
    ASSERT_TRUE(crawl);
    // Both folders hold a Crawl.vuo, so the path is what tells which of them was listed.
    EXPECT_EQ(crawl->resourceName(), userSources() + "/Crawl.vuo");
    EXPECT_EQ(crawl->type(), AssetRefTXTIMG::kVuoType);
    EXPECT_TRUE(crawl->isTXT());
    EXPECT_FALSE(crawl->deletable());
    EXPECT_EQ(crawl->description(), "<AssetRefTXTIMG:13:Crawl.vuo>");
    EXPECT_EQ(crawl->fxDescription(), "Crawls the lines.");
    EXPECT_FALSE(library->assetWithName("banner.vuo")->fxDescription()) << "a composition without one";
    // Every build the cache lacked was made.
    EXPECT_TRUE(VuoCache::isCachedExeAvailableForVuoFile(systemSources() + "/Ticker.vuo") ||
                VuoCache::isCachedDylibAvailableForVuoFile(systemSources() + "/Ticker.vuo"));

    EXPECT_EQ(layout(library->createMenuRepForTXTAssets()), "banner.vuo Crawl.vuo Ticker.vuo");
    // The image menu has this fixed entry even with no image source, while the text menu can be
    // quite empty, as the end of this test shows.
    EXPECT_EQ(layout(library->createMenuRepForIMGAssets()), "<Direct Playback>");
    EXPECT_EQ(library->firstVuoTXTAsset(), library->assetWithName("banner.vuo"));
    // Disabling takes the asset out of the menu and out of the search for a first source, so the
    // next name in order, Crawl.vuo, moves up.
    library->assetWithName("banner.vuo")->setEnabled(false);
    EXPECT_EQ(layout(library->createMenuRepForTXTAssets()), "Crawl.vuo Ticker.vuo");
    EXPECT_EQ(library->firstTXTAsset(), crawl);
    EXPECT_FALSE(library->firstQCTXTAsset());
    EXPECT_FALSE(library->firstIMGAsset());
    // The call above for category 1 left the empty image category selected. Going back to category
    // 0 makes the text sources the filtered ones; otherwise the next line would have nothing to
    // disable.
    rows(*library, 0);
    library->setEnabledOfFilteredAssets(false);
    EXPECT_FALSE(library->firstVuoTXTAsset());
    EXPECT_EQ(layout(library->createMenuRepForTXTAssets()), "");

    using A = AssetTypePanel::Action;
    for (A a : {A::Duplicate, A::Delete, A::CleanMissing, A::EnableAll, A::DisableAll}) EXPECT_TRUE(library->offers(a));
    for (A a : {A::NewFavorite, A::DeleteFavorite, A::NewChain, A::Remove}) EXPECT_FALSE(library->offers(a));
}

// More sources than a sort does by insertion: the rows come in name order (the scan's sort once
// took the three-way comparison for a "less than" and ran off the list).
TEST_F(TXTIMGTest, ManySourcesAreListedInNameOrder) {
    // These two names come before the numbered ones, so source i stands at index i + 1: "Source
    // 01.vuo" at 2 and "Source 24.vuo" at 25, with Ticker.vuo last at 26.
    std::vector<std::string> want{"banner.vuo", "Crawl.vuo"};
    // The leading zero keeps text order and number order the same; without it "Source 10" would
    // sort before "Source 2".
    for (int i = 1; i <= 24; ++i)
        want.push_back("Source " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".vuo");
    want.push_back("Ticker.vuo");
    // Written from 24 down to 1, so that a listing in the order of creation would not pass for a
    // sorted one.
    for (int i = 24; i >= 1; --i) write(userSources() + "/" + want[size_t(i) + 1], vuoComposition(true));
    Ref<AssetMgrTXTIMG> library = launch();
    EXPECT_EQ(rows(*library, 0), want);
}

TEST_F(TXTIMGTest, SettingsAndCopiesComeBackAfterARelaunchAndGoneSourcesAreMissing) {
    Ref<AssetMgrTXTIMG> library = launch();
    Ref<AssetRefTXTIMG> crawl = library->assetWithName("Crawl.vuo");
    // Changes one setting of each sort, a description and a snapshot here and the enabled flag of
    // Ticker.vuo below, so that the relaunch has to bring back all three.
    crawl->setFxDescription("scrolls");
    crawl->setAssetSnapDict(Value::dictionary({{"speed", 1}}));
    library->assetWithName("Ticker.vuo")->setEnabled(false);
    // Two copies of one source: each keeps its own name and content.
    rows(*library, 0);
    // The first copy gets ".copy" and the second ".copy 2". The original and its copies are given
    // the speeds 1, 2 and 3, so a dictionary shared between them, or mixed up on loading, would
    // show as a wrong number.
    library->duplicateAssetsAtRows({rowOf(*library, "Crawl.vuo")});
    library->assetWithName("Crawl.vuo.copy")->setAssetSnapDict(Value::dictionary({{"speed", 2}}));
    library->duplicateAssetsAtRows({rowOf(*library, "Crawl.vuo")});
    library->assetWithName("Crawl.vuo.copy 2")->setAssetSnapDict(Value::dictionary({{"speed", 3}}));
    ASSERT_TRUE(library->saveLib());
    // Reads the file directly rather than through the library, to check the stored form: an array
    // under "rawAssets", and no "favorites" entry for this library.
    const std::optional<Value> file = plist::readFile(AssetMgrTXTIMG::defaultLibraryPath());
    ASSERT_TRUE(file && file->isDictionary());
    EXPECT_TRUE((*file)["rawAssets"].isArray());
    EXPECT_TRUE((*file)["favorites"].isNull());

    // Removed after the save and before the relaunch, so the file still has a record of Ticker.vuo
    // but the scan finds no source for it.
    fs::remove(systemSources() + "/Ticker.vuo");
    library = launch();
    // The missing source keeps its row, so that the user can see it and remove it.
    EXPECT_EQ(rows(*library, 0), (std::vector<std::string>{"banner.vuo", "Crawl.vuo", "Crawl.vuo.copy",
                                                           "Crawl.vuo.copy 2", "Ticker.vuo"}));
    crawl = library->assetWithName("Crawl.vuo");
    EXPECT_EQ(crawl->fxDescription(), "scrolls");
    EXPECT_EQ(crawl->assetSnapDict()["speed"].toInt(), 1);
    // std::pair deduces const char* for both literals although their lengths differ. The two pairs
    // thus have one type, which the braced list needs.
    for (const auto& [name, speed] : {std::pair{"Crawl.vuo.copy", 2}, std::pair{"Crawl.vuo.copy 2", 3}}) {
        SCOPED_TRACE(name);
        Ref<AssetRefTXTIMG> copy = library->assetWithName(name);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->assetSnapDict()["speed"].toInt(), speed);
        EXPECT_TRUE(copy->deletable());
        EXPECT_FALSE(copy->missing());
        // A copy has its own name and settings but points to the original's composition. That file
        // is still there, which is why the copy is not missing.
        EXPECT_EQ(copy->resourceName(), userSources() + "/Crawl.vuo");
        EXPECT_TRUE(copy->isTXT());
    }
    Ref<AssetRefTXTIMG> ticker = library->assetWithName("Ticker.vuo");
    ASSERT_TRUE(ticker);
    // A scanned source is not deletable, but once its file is gone the record becomes so, and
    // cleanMissingAssets() below can take it out. The disabled state came back from the file too.
    EXPECT_TRUE(ticker->missing() && ticker->deletable());
    EXPECT_FALSE(ticker->enabled());
    // Ticker.vuo is both disabled and missing here, so its absence from the menu does not tell
    // which of the two left it out.
    EXPECT_EQ(layout(library->createMenuRepForTXTAssets()), "banner.vuo Crawl.vuo Crawl.vuo.copy Crawl.vuo.copy 2");
    library->cleanMissingAssets();
    EXPECT_FALSE(library->assetWithName("Ticker.vuo"));
    // Carries the removal to the file. The earlier save stored a record of Ticker.vuo, and the
    // relaunch reads what is on disk.
    ASSERT_TRUE(library->saveLib());
    library = launch();
    EXPECT_FALSE(library->assetWithName("Ticker.vuo"));
}

TEST_F(TXTIMGTest, RecordsOfOtherShapesAndAFileCutInHalf) {
    // Saved composition-scene sources find no runtime here: they come back missing. A record
    // without a name, and those with a value not of its kind, are skipped whole.
    const Value library = Value::dictionary(
        {{"rawAssets",
          Value::array({
              Value::dictionary({{"type", 2}, {"name", "Old.qtz"}, {"isTXT", false}, {"resourceName", "/x/Old.qtz"}}),
              Value::dictionary({{"type", 13}}),
              Value::dictionary({{"type", 13}, {"name", "banner.vuo"}, {"isTXT", "no"}, {"enabled", false}}),
              Value::dictionary({{"type", 13},
                                 {"name", "Bad.copy"},
                                 {"deletable", true},
                                 {"categories", "Live"},
                                 {"resourceName", userSources() + "/Crawl.vuo"}}),
              Value::dictionary({{"type", 13},
                                 {"name", "Good.copy"},
                                 {"deletable", true},
                                 {"categories", Value::array({"Live"})},
                                 {"resourceName", userSources() + "/Crawl.vuo"}}),
              Value("a string"),
          })}});
    // A binary property list keeps the trailer that locates its objects at the end of the file, so
    // the first half alone, used further down, cannot be read.
    ASSERT_TRUE(plist::writeFile(AssetMgrTXTIMG::defaultLibraryPath(), library, plist::Format::Binary));
    Ref<AssetMgrTXTIMG> sources = launch();
    Ref<AssetRefTXTIMG> old = sources->assetWithName("Old.qtz");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->missing());
    // The saved isTXT of false decides the kind, as no scanned file stands behind this record. Its
    // stored path is not kept either: a missing source has no resource name.
    EXPECT_TRUE(old->isIMG());
    EXPECT_FALSE(old->resourceName());
    EXPECT_EQ(layout(sources->createMenuRepForIMGAssets()), "<Direct Playback>");
    // The record gives isTXT as the string "no". Had its other values been applied, its enabled
    // value of false would show on the next line; the asset is as the scan made it.
    EXPECT_TRUE(sources->assetWithName("banner.vuo")->isTXT());
    EXPECT_TRUE(sources->assetWithName("banner.vuo")->enabled()) << "the whole record was skipped";
    // Bad.copy and Good.copy differ, apart from their names, just in "categories": a string in
    // one, an array in the other. That difference decides whether the record is loaded.
    EXPECT_FALSE(sources->assetWithName("Bad.copy"));
    ASSERT_TRUE(sources->assetWithName("Good.copy"));
    EXPECT_FALSE(sources->assetWithName("Good.copy")->missing());
    // Three scanned sources (banner.vuo, Crawl.vuo, Ticker.vuo) plus Old.qtz and Good.copy make
    // five.
    EXPECT_EQ(sources->rawAssets()->lockCount(), 5u);

    // Cut in half: set aside, the scan listed, and the next save leaves the old file alone.
    std::string whole;
    {
        // The enclosing block closes the stream before the same file is written again below.
        std::ifstream in(AssetMgrTXTIMG::defaultLibraryPath(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    write(AssetMgrTXTIMG::defaultLibraryPath(), whole.substr(0, whole.size() / 2));
    sources = launch();
    EXPECT_TRUE(fs::exists(AssetMgrTXTIMG::defaultLibraryPath() + ".corrupt"));
    // Old.qtz was known from the saved file alone, so it goes with it, while Crawl.vuo comes back
    // from the scan.
    EXPECT_FALSE(sources->assetWithName("Old.qtz"));
    EXPECT_TRUE(sources->assetWithName("Crawl.vuo"));
}

TEST_F(TXTIMGTest, AFolderChangeRescansKeepingUnsavedSettings) {
    Ref<AssetMgrTXTIMG> library = launch();
    // This text is in memory and not in the file, so after the rescan it can come just from the
    // old list being merged into the new one.
    library->assetWithName("Crawl.vuo")->setFxDescription("edited, not saved");
    write(userSources() + "/Late.vuo", vuoComposition(true));
    // The change is reported from a second thread, as a folder watcher would do. The join waits
    // for that call to return, not for the new list to be in place.
    std::thread watcher([&] { library->fileChanged(userSources()); });
    watcher.join();
    // The list found waits for the main thread.
    EXPECT_FALSE(library->assetWithName("Late.vuo"));
    // The test runs on the main thread, so nothing queued there happens until this call runs the
    // queue. That is why the check just above cannot see the new list by chance.
    dispatch::runMainQueueUntil([&] { return library->assetWithName("Late.vuo") != nullptr; }, 10);
    ASSERT_TRUE(library->assetWithName("Late.vuo"));
    EXPECT_EQ(library->assetWithName("Crawl.vuo")->fxDescription(), "edited, not saved");
}

// The launch makes the library from the Preferences: the folders are read off the main thread,
// and the menus offer the sources once they are.
TEST_F(TXTIMGTest, TheFirstScanReadsOffTheMainThread) {
    // Does not use launch(), which waits for the scan and the builds: this test has to look at the
    // library before the scan is done.
    AssetMgrTXTIMG::tearDownMainInstance();
    // Set up before the library is made, so that the scan cannot get past Crawl.vuo before the
    // hook is there.
    assettest::HeldRead held(AssetMgrTXTIMG::scanWillRead, userSources() + "/Crawl.vuo");
    Ref<AssetMgrTXTIMG> library = AssetMgrTXTIMG::mainInstance();
    ASSERT_TRUE(held.reached()) << "the scan never read the folder";
    EXPECT_FALSE(held.readOnTheMainThread());
    EXPECT_FALSE(library->scanned());
    const auto offered = [&](const std::string& name) {
        const std::vector<std::string> names = library->createMenuRepForTXTAssets()->allItemNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(offered("Crawl.vuo"));
    held.letGo();
    // The scan finishes on its own thread, but the library counts as scanned once the main queue
    // has run, so the queue has to be run here.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60));
    EXPECT_TRUE(offered("Crawl.vuo"));
    EXPECT_TRUE(offered("Ticker.vuo"));
    library->waitForBuilds();
}

// A scan held while it reads one composition leaves the main thread free and the old list in
// place; released, the list found is put in place on the main thread.
TEST_F(TXTIMGTest, AFolderChangeReadsTheFoldersOffTheMainThreadAndPutsTheListInPlaceOnIt) {
    Ref<AssetMgrTXTIMG> library = launch();
    // Atomic because the observer may run on another thread; whether it does is what offMain
    // counts.
    std::atomic<int> posted{0}, offMain{0};
    // Added after the launch, so the changes of the first scan are not counted and one folder
    // change should give exactly one post.
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kTXTIMGListChangedNotification, nullptr,
                                                                              [&](const Notification&) {
                                                                                  ++posted;
                                                                                  if (!dispatch::isMainThread())
                                                                                      ++offMain;
                                                                              });
    const std::string held = userSources() + "/Held.vuo";
    write(held, vuoComposition(true));
    // Two signals in opposite directions: "reached" tells the test that the scan is at the held
    // file, and "release" lets the scan go on.
    std::promise<void> reached, release;
    // The hook takes its own copy of this future. A plain std::future cannot be copied, a shared
    // one can.
    std::shared_future<void> released = release.get_future().share();
    // A promise accepts one value and throws on a second, so each has a flag whose exchange() lets
    // just the first caller set it.
    std::atomic<bool> reachedOnce{false}, releasedOnce{false};
    AssetMgrTXTIMG::scanWillRead.install([&reached, &reachedOnce, held, released](const std::string& path) {
        // Other paths pass at once and leave the flag alone, as the path is compared first. A
        // later read of the held file passes too.
        if (path != held || reachedOnce.exchange(true)) return;
        reached.set_value();
        // The time limit keeps a failed test from blocking the scan's thread for good.
        released.wait_for(std::chrono::seconds(30));
    });
    // Frees the scan however the test ends, also when an ASSERT returns early. It is declared
    // after the promises and flags and so destroyed before them, which matters because the hook
    // refers to "reached" and its flag by reference.
    struct Release {
        std::promise<void>& release;
        std::atomic<bool>& done;
        void operator()() {
            if (!done.exchange(true)) release.set_value();
        }
        ~Release() {
            (*this)();
            AssetMgrTXTIMG::scanWillRead.reset();
        }
    } releaseOnExit{release, releasedOnce};
    std::thread watcher([&] { library->fileChanged(userSources()); });
    watcher.join();
    // The main thread waits here without running its queue. A scan queued on the main thread would
    // therefore not get to the file, and the wait would time out.
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the scan never read the folder";
    // With the scan still held, a block sent to the main queue has to run within 10 seconds, well
    // before the hook's own limit of 30 would free the scan.
    bool mainRan = false;
    dispatch::async(dispatch::main(), [&] { mainRan = true; });
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return mainRan; }, 10)) << "the main queue waits for the scan";
    EXPECT_FALSE(library->assetWithName("Held.vuo"));
    EXPECT_TRUE(library->assetWithName("Crawl.vuo")) << "the old list serves meanwhile";
    // The scan has not finished, so no change may have been announced yet.
    EXPECT_EQ(posted.load(), 0);

    // Released by hand here; the destructor calls it again at the end, and the flag makes that
    // second call do nothing.
    releaseOnExit();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return library->assetWithName("Held.vuo") != nullptr; }, 30));
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_TRUE(library->assetWithName("Crawl.vuo"));
    // The observer refers to the local counters, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(AssetCopyNames, EveryCopyOfOneSourceHasItsOwnName) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath("/nonexistent/SavedVidFXChains");
    Ref<AssetRefVidFXChain> chain = AssetRefVidFXChain::create();
    chain->setName("Glow");
    chain->setDeletable(true);
    // Added straight to the raw list. The category is selected afterwards so that the filtered
    // list, which gives the row to duplicate, is made with the chain in it.
    library->rawAssets()->lockAddObject(chain);
    library->selectCategoryRow(0);
    // Finds the row again in each round, since a new copy can move it, and by identity, so that
    // the original is copied each time and not one of its copies.
    for (int i = 0; i < 3; ++i)
        library->duplicateAssetsAtRows({library->filteredAssets()->lockIndexOfIdenticalPtr(chain)});
    for (const char* name : {"Glow", "Glow.copy", "Glow.copy 2", "Glow.copy 3"})
        EXPECT_TRUE(library->assetWithName(name)) << name;
    library->prepareToBeDeleted();
}
}  // namespace

// Composition-scene styles written by Python's plistlib: the ".qtz" files of "qcTextSources"
// with a text input and of "qcImageSources" with a picture's input are listed (a text backup and
// a composition without the input are not); a text or image source holder's element picks among
// them, starting at the style the user default names when it is one of that kind, and the
// holder's own snapshot keeps the choice and the stepper.
TEST_F(TXTIMGTest, CompositionStylesAreListedAndPickedByTheHoldersElements) {
    ASSERT_FALSE(qcfixtures::folder().empty()) << "python3 made no fixtures";
    const std::string text = paths::userFolder() + "/qcTextSources", image = paths::userFolder() + "/qcImageSources";
    // Crawl.qtz also goes into the image folder: it has a text input but no picture input, so
    // Frame.qtz should be the one image source listed.
    for (const auto& [name, folder] : std::vector<std::pair<std::string, std::string>>{{"Crawl.qtz", text},
                                                                                       {"Marquee.qtz", text},
                                                                                       {"Crawl~.qtz", text},
                                                                                       {"Ports.qtz", text},
                                                                                       {"Frame.qtz", image},
                                                                                       {"Crawl.qtz", image}}) {
        fs::create_directories(folder);
        fs::copy_file(qcfixtures::at(name), folder + "/" + name, fs::copy_options::overwrite_existing);
    }
    Ref<AssetMgrTXTIMG> library = launch();
    // The text rows also hold the Vuo sources of the fixture, so the test searches them for names,
    // while the image rows can be compared as a whole.
    const std::vector<std::string> texts = rows(*library, 0), images = rows(*library, 1);
    for (const char* name : {"Crawl.qtz", "Marquee.qtz"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
    for (const char* name : {"Crawl~.qtz", "Ports.qtz"})
        EXPECT_EQ(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
    EXPECT_EQ(images, (std::vector<std::string>{"Frame.qtz"}));
    Ref<AssetRefTXTIMG> crawl = library->firstQCTXTAsset();
    ASSERT_TRUE(crawl);
    EXPECT_EQ(crawl->name(), "Crawl.qtz");
    EXPECT_EQ(crawl->type(), AssetRefTXTIMG::kCompositionSceneType);
    EXPECT_EQ(crawl->resourceName(), text + "/Crawl.qtz");
    ASSERT_TRUE(library->firstQCIMGAsset());
    EXPECT_EQ(library->firstQCIMGAsset()->resourceName(), image + "/Frame.qtz");

    SourceElement::installHostSeams();
    Ref<gl::Context> context = gl::Context::create();
    ASSERT_TRUE(context);
    // Makes the holder without a file, turns layer mode on, and then loads the composition, so the
    // load already happens in layer mode. When no holder could be made the null goes back to the
    // caller, which asserts on it.
    const auto made = [&](int64_t type, const std::string& path) {
        Ref<QCCompHolder> h = QCCompHolder::initWithFile(std::nullopt, type, context, {32, 24});
        if (!h) return h;
        h->setLayerMode(true);
        h->useFile(path);
        return h;
    };
    // The user default: a style of that kind is taken, a Vuo one is not.
    struct Case {
        std::string named, shown;
    };
    // Crawl.vuo is a listed text source but of the Vuo kind, so a composition holder passes over
    // it and shows Crawl.qtz, the file it was given.
    for (const Case& c : {Case{"Marquee.qtz", "Marquee.qtz"}, Case{"Crawl.vuo", "Crawl.qtz"}, Case{"", "Crawl.qtz"}}) {
        // Set before the holder is made, because the default decides what its element starts with.
        UserDefaults::standard().setObject("FileDefaultTextStyle", Value(c.named));
        Ref<QCCompHolder> h = made(QCCompHolder::kTextSource, text + "/Crawl.qtz");
        ASSERT_TRUE(h);
        auto element = std::dynamic_pointer_cast<TXTSrcElement>(h->txtSrcElement());
        ASSERT_TRUE(element) << c.named;
        EXPECT_EQ(element->title(), "Text Source Composition");
        ASSERT_TRUE(element->selectedAsset()) << c.named;
        EXPECT_EQ(element->selectedAsset()->name(), c.shown) << c.named;
        h->prepareToBeDeleted();
    }
    // The holders made below should start from their own file, not from a style left over from the
    // cases above.
    UserDefaults::standard().removeObjectForKey("FileDefaultTextStyle");

    // A text source: the element and the text-file element lead its panel; its snapshot holds both.
    Ref<QCCompHolder> words = made(QCCompHolder::kTextSource, text + "/Crawl.qtz");
    ASSERT_TRUE(words && words->fileElement());
    EXPECT_EQ(words->uiBuilder()->keys(), (std::vector<std::string>{"TXTStyleControl", "txtFilePath", "Size"}));
    EXPECT_EQ(words->fileElement()->key(), "txtFilePath");
    words->fileElement()->setContentsFromString("one two");
    std::dynamic_pointer_cast<SourceElement>(words->txtSrcElement())->pubSelectSourceNamed("Marquee.qtz", false);
    // Taken after both the text and the style were set, and before the style changes below, so it
    // holds Marquee.qtz for the reload further down.
    const Value snap = words->createSnapshot();
    ASSERT_TRUE(snap.isDictionary());
    EXPECT_EQ(snap["txtSrc"]["PUB"]["selectedItemName"].toString(), "Marquee.qtz");
    EXPECT_TRUE(snap["txtFile"].isDictionary());
    // Outside layer mode (an item inspected, not played) a style change has the file inspector's
    // attributes rebuilt; on a layer it does not.
    int refreshed = 0;
    // The hook refers to a local counter, so it is reset below before the counter goes away.
    QCCompHolder::fileAttributesChanged.install([&] { ++refreshed; });
    words->setFilePlayer(library);  // any owner stands for the file player here
    auto chooser = std::dynamic_pointer_cast<SourceElement>(words->txtSrcElement());
    chooser->pubSelectSourceNamed("Crawl.qtz", true);
    // Runs the queue until a pass finds nothing more, because a block may queue another. A single
    // pass could miss a late refresh and let the check for 0 pass too early.
    while (dispatch::drainMainQueue() > 0) {}
    EXPECT_EQ(words->scene()->filePath(), std::optional<std::string>(text + "/Crawl.qtz"));
    EXPECT_EQ(refreshed, 0) << "a layer's style change";
    // The same kind of change as above with layer mode off. The count goes from 0 to 1, so the
    // refresh comes from this change and happens once.
    words->setLayerMode(false);
    chooser->pubSelectSourceNamed("Marquee.qtz", true);
    while (dispatch::drainMainQueue() > 0) {}
    EXPECT_EQ(words->scene()->filePath(), std::optional<std::string>(text + "/Marquee.qtz"));
    EXPECT_EQ(refreshed, 1) << "an inspected item's style change";
    QCCompHolder::fileAttributesChanged.reset();
    words->setLayerMode(true);
    words->setFilePlayer(nullptr);
    chooser->pubSelectSourceNamed("Marquee.qtz", false);

    // Starts on Crawl.qtz, so finding Marquee.qtz after loadSnapshot() shows that the snapshot
    // replaced the starting style.
    Ref<QCCompHolder> again = made(QCCompHolder::kTextSource, text + "/Crawl.qtz");
    ASSERT_TRUE(again);
    again->loadSnapshot(snap);
    EXPECT_EQ(std::dynamic_pointer_cast<SourceElement>(again->txtSrcElement())->selectedAsset()->name(), "Marquee.qtz");

    // An image source keeps its element's choice; a generator and an effect have no snapshot.
    Ref<QCCompHolder> picture = made(QCCompHolder::kImageSource, image + "/Frame.qtz");
    ASSERT_TRUE(picture && picture->imgSrcElement());
    EXPECT_EQ(picture->imgSrcElement()->title(), "Image Source Composition");
    // No style was chosen here: the element starts on Frame.qtz by itself, and that is stored in
    // the same way as a choice.
    EXPECT_EQ(picture->createSnapshot()["imgSrc"]["PUB"]["selectedItemName"].toString(), "Frame.qtz");
    for (int64_t type : {QCCompHolder::kSource, QCCompHolder::kEffect}) {
        Ref<QCCompHolder> other = made(type, qcfixtures::at("Ports.qtz"));
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->createSnapshot().isNull()) << type;
        EXPECT_FALSE(other->txtSrcElement() || other->imgSrcElement()) << type;
        other->prepareToBeDeleted();
    }
    for (const Ref<QCCompHolder>& h : {words, again, picture}) h->prepareToBeDeleted();
    // The fixture's setup does not clear these folders. Left behind, their styles would be listed
    // in tests that expect just the Vuo sources, such as the first one.
    fs::remove_all(text);
    fs::remove_all(image);
}
