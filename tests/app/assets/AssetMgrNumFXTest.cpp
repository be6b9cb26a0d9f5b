// The number-effect library: the built-in effects, the category rows, the asset menu with its
// fixed "FX" and "Chains" groups and the favourites, and the library file across a restart,
// including a saved built-in that is no longer built in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/AssetRefVidFXChain.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
namespace fs = std::filesystem;

using assettest::layout;

std::vector<std::string> rows(AssetMgrNumFX& library) {
    std::vector<std::string> out;
    for (long r = 0; r < library.numberOfAssetRows(); ++r) out.push_back(library.assetRowAt(r)->name);
    return out;
}

std::string libraryPath(const char* name) {
    const std::string path = ::testing::TempDir() + "/numfx-" + name + "-" + std::to_string(getpid());
    fs::remove(path);
    return path;
}
}  // namespace

TEST(AssetMgrNumFX, ListsTheBuiltInsAndLaysOutItsMenu) {
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::initWithLibraryPath(libraryPath("menu"));
    library->selectCategoryRow(1);
    const std::vector<std::string> fx = rows(*library);
    EXPECT_EQ(fx, (std::vector<std::string>{"Average With", "Crop", "Delay", "Fall", "Lookup Curve", "Min/Max",
                                            "Modulus", "Multiply", "Offset", "Offset + Wrap", "Randomize", "Smooth",
                                            "Smooth + Wrap", "Snap", "Threshold"}));
    // Each built-in makes its filter.
    library->selectCategoryRow(0);
    for (long r = 0; r < library->numberOfAssetRows(); ++r) {
        Ref<AssetRefNumFXChain> asset = library->filteredAssets()->lockObjectAtIndex(r);
        auto made = NumFXChainManager::mainManager()->createObjectArrayFromAssetRef(asset);
        EXPECT_TRUE(made && made->size() == 1) << asset->name().value_or("");
    }
    EXPECT_FALSE(library->renameAssetAtRow(0, "Other")) << "a built-in keeps its name";

    // "FX" and "Chains" come first, also empty; a favourite adds a separator, and its group only
    // once it has members (disabled ones too).
    EXPECT_EQ(layout(library->createMenuForAssets()).rfind("FX[Average With,", 0), 0u);
    EXPECT_NE(layout(library->createMenuForAssets()).find(" Chains[]"), std::string::npos);
    library->perform(AssetTypePanel::Action::NewChain, {});
    ASSERT_EQ(library->categoryRowTitle(5), "Favorite 1");
    EXPECT_EQ(rows(*library), (std::vector<std::string>{"Chain 1"}));
    library->setAssetEnabledAtRow(0, false);
    const std::string menu = layout(library->createMenuForAssets());
    EXPECT_NE(menu.find(" Chains[] --- Favorite 1[Chain 1]"), std::string::npos) << menu;
    library->createNewFavorite();
    EXPECT_EQ(layout(library->createMenuForAssets()), menu) << "an empty favourite adds no group";
}

TEST(AssetMgrNumFX, ChainsFavouritesAndPlaceholdersSurviveARestart) {
    const std::string path = libraryPath("restart");
    {
        Ref<AssetMgrNumFX> library = AssetMgrNumFX::initWithLibraryPath(path);
        library->perform(AssetTypePanel::Action::NewChain, {});
        ASSERT_TRUE(library->renameAssetAtRow(0, "Wobble"));
        library->perform(AssetTypePanel::Action::Duplicate, {0});
        ASSERT_TRUE(library->saveLib());
    }
    // Another writer adds a built-in that this build does not have, and a chain named like a
    // built-in to the favourite: the built-in wins the favourite's name.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string extra =
        "<dict><key>type</key><integer>4</integer><key>name</key><string>Gone</string>"
        "<key>resourceName</key><string>GoneFX</string></dict>"
        "<dict><key>type</key><integer>6</integer><key>name</key><string>Crop</string>"
        "<key>deletable</key><true/></dict>";
    const size_t raw = xml.find("<key>rawAssets</key>");
    ASSERT_NE(raw, std::string::npos);
    xml.insert(xml.find("<array>", raw) + 7, extra);
    const size_t fav = xml.find("<key>Favorite 1</key>");
    ASSERT_NE(fav, std::string::npos);
    xml.insert(xml.find("<array>", fav) + 7, "<string>Crop</string>");
    std::ofstream(path, std::ios::trunc) << xml;

    Ref<AssetMgrNumFX> restarted = AssetMgrNumFX::initWithLibraryPath(path);
    restarted->selectCategoryRow(2);
    EXPECT_EQ(rows(*restarted), (std::vector<std::string>{"Crop", "Gone", "Wobble", "Wobble.copy"}));
    Ref<AssetRefNumFXChain> gone = restarted->assetWithName("Gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->missing());
    EXPECT_TRUE(gone->deletable());
    restarted->selectCategoryRow(5);
    EXPECT_EQ(rows(*restarted), (std::vector<std::string>{"Crop", "Wobble", "Wobble.copy"}));
    EXPECT_FALSE(restarted->filteredAssets()->lockObjectAtIndex(0)->deletable()) << "the built-in Crop";
    restarted->perform(AssetTypePanel::Action::CleanMissing, {});
    EXPECT_FALSE(restarted->assetWithName("Gone"));
}

TEST(AssetRefNumFXChain, AnInspectedAssetRunsItsLiveChainAndKeepsItsEdits) {
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::initWithLibraryPath(libraryPath("inspect"));
    Ref<AssetRefNumFXChain> offset = library->assetWithType(AssetRefNumFXChain::kSingleEffectType, "Offset");
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->lastReceivedVal(), 1.0);
    EXPECT_EQ(offset->persistentNumFXVal(), 1.0);
    EXPECT_EQ(offset->evaluateNumFXAndOutput(), 1.0) << "no chain: the test value";

    // A built-in gives a chain of exactly its one effect; the edit of its setting is stored
    // when inspection ends and is there at the next inspection.
    offset->setInspected(true);
    Ref<NumFXChain> chain = offset->tmpNumFXChain();
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->itemArray()->lockCount(), 1u);
    auto effect = std::dynamic_pointer_cast<NumFXObject>(chain->itemArray()->lockFirstObject());
    ASSERT_TRUE(effect);
    effect->slider("offsetSlider")->setRangedValue(0.5, true);
    offset->setLastReceivedVal(0.25);
    EXPECT_DOUBLE_EQ(offset->evaluateNumFXAndOutput(), 0.75);
    offset->setInspected(false);
    EXPECT_FALSE(offset->tmpNumFXChain());
    offset->setInspected(true);
    EXPECT_DOUBLE_EQ(offset->evaluateNumFXAndOutput(), 0.75) << "the stored setting";
    offset->setInspected(false);

    // A new chain has no effect: the value passes unchanged.
    library->perform(AssetTypePanel::Action::NewChain, {});
    Ref<AssetRefNumFXChain> empty = library->assetWithName("Chain 1");
    ASSERT_TRUE(empty);
    empty->setInspected(true);
    empty->setLastReceivedVal(0.3);
    EXPECT_DOUBLE_EQ(empty->evaluateNumFXAndOutput(), 0.3);
    empty->setInspected(false);
}

// Each kind of asset names itself in log lines with its kind and name (and type, but for video
// effects).
TEST(AssetRefDescription, EachKindShowsItsKindTypeAndName) {
    const auto named = [](Ref<AssetRef> asset) {
        asset->setName(std::string("x"));
        return asset->description();
    };
    const std::pair<std::string, std::string> cases[] = {
        {named(AssetRefNumFXChain::createWithType(4)), "<AssetRefNumFXChain:4:x>"},
        {named(AssetRefNumFXChain::create()), "<AssetRefNumFXChain:6:x>"},
        {named(AssetRefCompMode::createWithType(11)), "<AssetRefCompMode:11:x>"},
        {named(AssetRefTXTIMG::createWithType(13)), "<AssetRefTXTIMG:13:x>"},
        {named(AssetRefVidFXChain::create()), "<AssetRefVidFXChain x>"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}
