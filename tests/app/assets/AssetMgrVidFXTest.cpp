// The video-effect asset library: its file of saved chains and favourites read back after a
// restart and from files another writer made, a corrupt file set aside instead of overwritten,
// the menu the asset pop-ups show, and the selection that inspects an asset.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/assets/AssetMgrVidFX.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TreePaths.h"

namespace {
namespace fs = std::filesystem;

// Gives a test a folder of its own under the user folder, so two tests share a library file only
// if they pass the same name. The folder is created here but the file is not: a path that has not
// been written yet is how a library with no saved file is tested.
std::string libraryPath(const std::string& name) {
    const std::string folder = paths::userFolder() + "/" + name;
    paths::ensureFolder(folder);
    return folder + "/SavedVidFXChains";
}

// Binary mode, so the result can be compared byte for byte with what was written. A file that
// cannot be opened gives an empty string rather than an error, which then differs from the
// non-empty bytes the caller expects.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps the order and length of the list. An asset without a name becomes "(null)" instead of
// being dropped, so it shows up as a mismatch.
std::vector<std::string> names(const std::vector<Ref<AssetRefVidFXChain>>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a->name().value_or("(null)"));
    return out;
}

// Turns a menu into plain strings, with "---" standing for a separator, so its items, their order
// and its dividers are checked in one comparison.
std::vector<std::string> titles(const Ref<KXMenuRep>& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy())
        out.push_back(item->isSeparatorItem() ? "---" : item->title().value_or("(null)"));
    return out;
}

// Serves both as the value stored in a chain and as the value expected after reloading, so the
// comparison covers the nested array and dictionaries too.
Value twoEffectChain() {
    return Value::dictionary({{"chainName", "Two"},
                              {"itemArray", Value::array({Value::dictionary({{"className", "VidFXObjectCrop"}}),
                                                          Value::dictionary({{"className", "VRAMDelay"}})})}});
}

TEST(AssetMgrVidFXTest, ReadsLibraryFilesAnotherWriterMade) {
    // The fixtures must load to the same library, so the whole list of expectations runs for both.
    for (const char* fixture : {"SavedVidFXChains.plist", "SavedVidFXChains.bplist"}) {
        SCOPED_TRACE(fixture);
        const std::string path = libraryPath(fixture);
        // The copy has to come before the library is made, because the file is read during
        // initialisation. Overwriting is needed because a copy left by an earlier run would
        // otherwise make copy_file throw.
        fs::copy_file(std::string(JEXO_ASSETS_FIXTURE_DIR) + "/" + fixture, path, fs::copy_options::overwrite_existing);
        Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(path);
        const auto assets = library->rawAssets()->lockCreateArrayCopy();
        EXPECT_EQ(names(assets), (std::vector<std::string>{"Crop Then Delay", "Disabled Chain", "Gone Filter"}))
            << "entries without a name, a dictionary or an integer type are skipped; the rest sorted by name";

        Ref<AssetRefVidFXChain> chain = library->assetWithName("Crop Then Delay");
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->type(), 5);
        EXPECT_TRUE(chain->deletable());
        EXPECT_FALSE(chain->missing()) << "a saved chain is restored as a chain";
        EXPECT_EQ(chain->fxDescription(), "Made by hand");
        EXPECT_EQ(chain->vidFXAssetRef().assetSnapDict["itemArray"].size(), 2u);

        Ref<AssetRefVidFXChain> gone = library->assetWithName("Gone Filter");
        ASSERT_TRUE(gone);
        EXPECT_TRUE(gone->missing()) << "an effect no scan found";
        EXPECT_FALSE(gone->deletable()) << "the stored flag replaces the placeholder's";
        EXPECT_FALSE(gone->enabled());
        EXPECT_FALSE(gone->resourceName()) << "a file never gives the resource name";
        EXPECT_EQ(gone->categories(), (std::vector<std::string>{"Blur"})) << "a category is added once";

        std::vector<std::string> favoriteNames;
        for (const auto& f : library->favorites()->lockCreateArrayCopy()) favoriteNames.push_back(*f->name());
        EXPECT_EQ(favoriteNames, (std::vector<std::string>{"Bad", "Live", "Off"}));
        ASSERT_TRUE(library->favoriteNamed("Live"));
        EXPECT_EQ(names(library->favoriteNamed("Live")->lockCreateArrayCopy()),
                  (std::vector<std::string>{"Crop Then Delay", "Crop Then Delay", "Disabled Chain"}))
            << "unknown members dropped, a name listed twice kept twice";

        // Favourites without enabled members give no item; the separator follows them.
        const Ref<KXMenuRep> menu = library->createMenuRepForAssets();
        EXPECT_EQ(titles(menu), (std::vector<std::string>{"Live", "---"}));
        const Ref<KXMenuRep> live = menu->itemAtIndex(0)->submenu();
        ASSERT_TRUE(live);
        // The favourite has three members, but the disabled one gets no item, while the chain
        // listed twice keeps both of its items: three names become two.
        EXPECT_EQ(titles(live), (std::vector<std::string>{"Crop Then Delay", "Crop Then Delay"}));
        // The item carries the asset that the lookup by name returned, so whoever handles the menu
        // choice needs no second search by title.
        EXPECT_EQ(live->itemAtIndex(0)->representedObject(), chain);
    }
}

// Entries listed twice under one type and name: a user's second saved chain is kept under a name of
// its own, a second record of a scanned effect is skipped (applied, it replaced the first's settings).
TEST(AssetMgrVidFXTest, EntriesListedTwiceAreNeitherMergedNorLost) {
    const std::string path = libraryPath("twice");
    const std::string script = path + ".py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before python3 is started on it.
    std::ofstream(script) << "import plistlib, sys\n"
                             "chain = lambda d: {'type': 5, 'name': 'Glow', 'fxDescription': d, 'deletable': 1,\n"
                             "                   'assetSnapDict': {'itemArray': []}}\n"
                             "gone = lambda on: {'type': 0, 'name': 'Gone', 'enabled': on}\n"
                             "plistlib.dump({'rawAssets': [chain('first'), gone(0), chain('second'), gone(1),\n"
                             "                             chain('third')], 'favorites': {}},\n"
                             "              open(sys.argv[1], 'wb'))\n";
    // Quoted so that a path with spaces stays one argument. This must stop the test on failure:
    // without the file the library would start empty and the later checks would fail for a
    // misleading reason.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0);
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(path);
    // Five records give four assets: the second and third "Glow" take the next free numbers, and
    // the second "Gone" is dropped.
    EXPECT_EQ(names(library->rawAssets()->lockCreateArrayCopy()),
              (std::vector<std::string>{"Glow", "Glow 2", "Glow 3", "Gone"}));
    // The descriptions show which record received which name: the first keeps the plain one, and
    // the numbers follow the order in the file.
    const std::pair<const char*, const char*> chains[] = {{"Glow", "first"}, {"Glow 2", "second"}, {"Glow 3", "third"}};
    for (const auto& [name, description] : chains) {
        Ref<AssetRefVidFXChain> chain = library->assetWithName(name);
        ASSERT_TRUE(chain) << name;
        EXPECT_EQ(chain->fxDescription(), description) << name;
    }
    Ref<AssetRefVidFXChain> gone = library->assetWithName("Gone");
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->enabled()) << "the first record's settings stay";
}

TEST(AssetMgrVidFXTest, SavedChainsAndFavoritesSurviveARestart) {
    const std::string path = libraryPath("restart");
    {
        // This reference ends with the block, before the second library is made from the same
        // path, so what the second one holds has to come from the file.
        Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(path);
        // Starts on a row that is not a favourite, so the check after the first chain shows that
        // creating it moved the selection.
        library->selectCategoryRow(1);  // "All FX"
        Ref<AssetRefVidFXChain> first = library->_createNewChain();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name(), "Chain 1");
        EXPECT_TRUE(first->deletable());
        EXPECT_EQ(library->selectedCategoryRow(), AssetMgrVidFX::kFirstFavoriteRow)
            << "the new chain's favourite is shown";
        // Set after the chain has joined the library, so the save has to pick up later edits and
        // not just the state at creation.
        first->setAssetSnapDict(twoEffectChain());
        first->setFxDescription("first");
        Ref<AssetRefVidFXChain> second = library->_createNewChain();
        EXPECT_EQ(second->name(), "Chain 2");
        EXPECT_EQ(library->favorites()->lockCount(), 1u) << "both go into the first favourite";
        // Fills the filtered list from the selected category, which is now the favourite holding
        // both chains.
        library->populateAssetsInCat();
        EXPECT_EQ(names(library->filteredAssets()->lockCreateArrayCopy()),
                  (std::vector<std::string>{"Chain 1", "Chain 2"}));
        ASSERT_TRUE(library->saveLib());
    }
    Ref<AssetMgrVidFX> restarted = AssetMgrVidFX::initWithLibraryPath(path);
    Ref<AssetRefVidFXChain> first = restarted->assetWithName("Chain 1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->assetSnapDict(), twoEffectChain());
    EXPECT_EQ(first->fxDescription(), "first");
    EXPECT_TRUE(first->deletable());
    ASSERT_TRUE(restarted->favoriteNamed("Favorite 1"));
    EXPECT_EQ(names(restarted->favoriteNamed("Favorite 1")->lockCreateArrayCopy()),
              (std::vector<std::string>{"Chain 1", "Chain 2"}));
    EXPECT_EQ(restarted->getUniqueChainName(), "Chain 3");
    EXPECT_EQ(restarted->createLibrarySnapshot(), *plist::readFile(path)) << "saving again writes the same file";
    // Without a base there is no name, and a free base comes back unchanged. "Chain 1" is taken
    // and gets a number appended, while "Chain" is free even though longer names start with it.
    const std::pair<std::optional<std::string>, std::optional<std::string>> based[] = {
        {std::nullopt, std::nullopt}, {"Intro", "Intro"}, {"Chain 1", "Chain 1 2"}, {"Chain", "Chain"}};
    for (const auto& [base, unique] : based) EXPECT_EQ(restarted->getUniqueChainNameBasedOnString(base), unique);
    // The rename occupies the name that was handed out a moment ago, so the search has to go on
    // from 2 to 3.
    restarted->assetWithName("Chain 2")->setName("Chain 1 2");
    EXPECT_EQ(restarted->getUniqueChainNameBasedOnString("Chain 1"), "Chain 1 3");
}

TEST(AssetMgrVidFXTest, ACorruptLibraryIsLoggedAndSetAsideNotOverwritten) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Three ways to fail: XML cut off in the middle, a binary header with no usable content, and a
    // well-formed list whose root is an array where the library needs a dictionary. The last shows
    // that parsing alone is not enough.
    const std::vector<Case> cases{
        {"truncated", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>rawAssets</key><array><dict>"},
        {"garbage", std::string("bplist00\x01\x02\xff\xfe", 12)},
        {"array root", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><string>x</string></array></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = libraryPath(std::string("corrupt ") + c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        // Must exist before the library is made, since the messages are logged while it loads.
        logging::Capture log;
        Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(path);
        EXPECT_TRUE(log.contains("-[AssetMgrVidFX loadLib] - the library file " + path + " cannot be read"));
        EXPECT_TRUE(log.contains("moved to " + path + ".corrupt"));
        EXPECT_EQ(library->rawAssets()->lockCount(), 0u);
        EXPECT_EQ(readBytes(path + ".corrupt"), c.bytes) << "kept as it was";
        // Gives the library something to save, so that the save really writes to the path the
        // corrupt file was moved away from.
        ASSERT_TRUE(library->_createNewChain());
        ASSERT_TRUE(library->saveLib());
        EXPECT_EQ(readBytes(path + ".corrupt"), c.bytes) << "the next save leaves it alone";
        // A fresh library finds the chain, which shows that the save went to the original path and
        // can be read again.
        EXPECT_TRUE(AssetMgrVidFX::initWithLibraryPath(path)->assetWithName("Chain 1"));
    }
}

TEST(AssetMgrVidFXTest, AMissingFileStartsEmptyAndAnUnwritableOneIsReported) {
    logging::Capture log;
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(libraryPath("fresh"));
    EXPECT_EQ(library->rawAssets()->lockCount(), 0u);
    // Checked before the second library is made, because the same capture later receives the
    // message about the failed save.
    EXPECT_TRUE(log.lines().empty()) << "no file is not an error";
    const std::string folder = paths::userFolder() + "/a file";
    // An ordinary file stands where the path needs a folder, so nothing can be written beneath it.
    std::ofstream(folder) << "x";
    Ref<AssetMgrVidFX> blocked = AssetMgrVidFX::initWithLibraryPath(folder + "/SavedVidFXChains");
    EXPECT_FALSE(blocked->saveLib());
    EXPECT_TRUE(log.contains("\t\terr: couldn't write to disk! -[AssetMgrVidFX saveLib]"));
}

TEST(AssetMgrVidFXTest, SelectingARowInspectsItsAsset) {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::initWithLibraryPath(libraryPath("selection"));
    library->makeSureAtLeastOneFXIsInspected();
    // The inspected object is asked of the class and not of this library, so it is shared state:
    // one left over from elsewhere would show up here.
    EXPECT_FALSE(AssetRefVidFXChain::firstInspectedObject()) << "nothing listed";
    // The declarations run left to right, so a is created first and is expected in row 0, with b
    // in row 1.
    Ref<AssetRefVidFXChain> a = library->_createNewChain(), b = library->_createNewChain();
    library->populateAssetsInCat();
    library->makeSureAtLeastOneFXIsInspected();
    EXPECT_EQ(library->selectedAssetRow(), 0);
    EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject(), a);
    EXPECT_TRUE(a->inspected());
    library->selectAssetRow(1);
    // Called again with row 1 selected: it must not fall back to the first row. Selecting b has
    // also ended the inspection of a, so one of the two is inspected at a time.
    library->makeSureAtLeastOneFXIsInspected();
    EXPECT_EQ(AssetRefVidFXChain::firstInspectedObject(), b) << "a selection is kept";
    EXPECT_FALSE(a->inspected());
    // The refused row leaves the selection where creating the chains had put it, on the first
    // favourite.
    library->selectCategoryRow(4);
    EXPECT_EQ(library->selectedCategoryRow(), AssetMgrVidFX::kFirstFavoriteRow) << "a divider cannot be selected";
    library->selectCategoryRow(0);
    EXPECT_EQ(library->selectedAssetRow(), kNotFound);
    EXPECT_FALSE(AssetRefVidFXChain::firstInspectedObject()) << "a new category deselects";
}

}  // namespace
