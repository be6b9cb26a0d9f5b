// The scan that fills the video-effect library: which image filters, shaders and built-in
// effects become assets with which categories, what is never offered, and a rescan after a
// folder change that keeps the user's saved chains, enable states and favourites.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/assets/AssetMgrVidFX.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "kits/glkit/ffgl/FFGLPluginRemote.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/basics/ScanGuard.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/support/SpawnSelf.h"

namespace {
namespace fs = std::filesystem;

std::string shader(const std::string& header) {
    return "/*" + header + "*/\nvoid main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }\n";
}

const char* const kFilterHeader =
    R"({"DESCRIPTION": "turns it", "CATEGORIES": ["Warp", "Color Effect"],
        "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}, {"NAME": "amount", "TYPE": "float"}]})";

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A filter that takes no image (a generator).
class NoImageFilter : public CIFilter {
    friend struct ::ObjectFactory;

protected:
    NoImageFilter() { declareInput("inputColor", InputKind::Color); }
};

// Filters made of the names registered with their input keys (the scan never needs one).
std::atomic<int> keyedFiltersMade{0};

struct ScanTest : ::testing::Test {
    void SetUp() override {
        const std::string isf = paths::userFolder() + "/ISF";
        write(isf + "/Twirl.fs", shader(kFilterHeader));
        write(isf + "/deeper/Soft.frag", shader(R"({"CATEGORIES": ["Blur"], "INPUTS": [
                                                    {"NAME": "inputImage", "TYPE": "image"}]})"));
        write(isf + "/Upper.FS", shader(kFilterHeader));
        write(isf + "/Plasma.fs", shader(R"({"CATEGORIES": ["Generator"], "INPUTS": []})"));
        write(isf + "/Broken.fs", "/* { not json */ void main() {}");
        // A filter listed in two scanned categories, and one that takes no image.
        CIFilter::registerFilterName(
            "TestTwiceListed",
            [](const std::string& name) {
                Ref<CIFilter> f = CIFilter::filterWithName("CIPerspectiveTransform");
                if (f) f->setName(name);
                return f;
            },
            Value::dictionary({{kCIAttributeFilterDisplayName, "Twice Listed"},
                               {kCIAttributeFilterCategories, Value::array({kCICategoryBlur, "CICategoryStylize"})}}));
        CIFilter::registerFilterName(
            "TestNoImage", [](const std::string&) -> Ref<CIFilter> { return makeObject<NoImageFilter>(); },
            Value::dictionary({{kCIAttributeFilterDisplayName, "No Image"},
                               {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}));
        // Two whose registrations say what they take; making either gives nothing.
        const CIFilter::Constructor counted = [](const std::string&) -> Ref<CIFilter> {
            ++keyedFiltersMade;
            return nullptr;
        };
        CIFilter::registerFilterName(
            "TestKeyedImage", counted,
            Value::dictionary({{kCIAttributeFilterDisplayName, "Keyed Image"},
                               {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}),
            {kCIInputImageKey, "inputAmount"});
        CIFilter::registerFilterName(
            "TestKeyedGenerator", counted,
            Value::dictionary({{kCIAttributeFilterDisplayName, "Keyed Generator"},
                               {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}),
            {"inputColor"});
        keyedFiltersMade = 0;
    }
    void TearDown() override { AssetMgrVidFX::tearDownMainInstance(); }
};

// A saved effect's file that moved is found again by its file name among the effects of its kind.
TEST_F(ScanTest, AMovedEffectFileIsFoundByItsFileName) {
    assettest::scannedVidFXLibrary();
    EXPECT_EQ(AssetMgrVidFX::relocatedResource(VidFXAssetRef::kISF, "/gone/Twirl.fs"),
              std::optional<std::string>(paths::userFolder() + "/ISF/Twirl.fs"));
    EXPECT_EQ(AssetMgrVidFX::relocatedResource(VidFXAssetRef::kVuo, "/gone/Twirl.fs"), std::nullopt) << "another kind";
    EXPECT_EQ(AssetMgrVidFX::relocatedResource(VidFXAssetRef::kISF, "/gone/Nothing.fs"), std::nullopt);
}

TEST_F(ScanTest, ListsFiltersShadersAndBuiltInsWithTheirCategories) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    struct Case {
        int64_t type;
        const char* name;
        std::vector<std::string> categories;  // empty: not listed
    } cases[] = {
        {VidFXAssetRef::kISF, "Twirl", {"Warp", "Color Effect"}},
        {VidFXAssetRef::kISF, "Soft", {"Blur"}},  // found in a subfolder
        {VidFXAssetRef::kISF, "Upper", {}},       // the extension is case-sensitive
        {VidFXAssetRef::kISF, "Plasma", {}},      // a generator is no effect
        {VidFXAssetRef::kISF, "Broken", {}},
        {VidFXAssetRef::kCoreImage, "Perspective Transform", {"Geometry Adjustment"}},
        {VidFXAssetRef::kCoreImage, "Twice Listed", {"Blur", "Stylize"}},
        {VidFXAssetRef::kCoreImage, "No Image", {}},
        {VidFXAssetRef::kCoreImage, "Keyed Image", {"Blur"}},  // known from its keys, never made
        {VidFXAssetRef::kCoreImage, "Keyed Generator", {}},
        {VidFXAssetRef::kCoreImage, "Affine Transform", {}},  // never offered
        {VidFXAssetRef::kCoreImage, "Color Matrix", {}},
        {VidFXAssetRef::kCoreImage, "Mask to Alpha", {}},
        {VidFXAssetRef::kBuiltIn, "LUT", {"Tallok", "Color Effect", "Color Adjustment", "Film", "LUT"}},
        {VidFXAssetRef::kBuiltIn, "LUT Mask Mixer", {"Tallok", "Color Effect", "Color Adjustment", "Film", "LUT"}},
        {VidFXAssetRef::kBuiltIn, "RGB Trails 2.0", {"Tallok", "Color Effect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<AssetRefVidFXChain> asset = library->assetWithType(c.type, c.name);
        if (c.categories.empty()) {
            EXPECT_FALSE(asset);
            continue;
        }
        ASSERT_TRUE(asset);
        std::vector<std::string> got = asset->categories(), want = c.categories;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(keyedFiltersMade.load(), 0) << "the scan made a filter whose registration gave its inputs";
    EXPECT_EQ(library->assetWithType(VidFXAssetRef::kISF, "Twirl")->resourceName(),
              paths::userFolder() + "/ISF/Twirl.fs");
    EXPECT_EQ(library->assetWithType(VidFXAssetRef::kISF, "Twirl")->fxDescription(), "turns it");
    EXPECT_EQ(library->assetWithType(VidFXAssetRef::kBuiltIn, "LUT Mixer")->resourceName(), "KXLUTMixer");

    // The category table offers what the scanned effects carry, but not the built-ins' own.
    const std::vector<std::string> categories = library->categories();
    for (const char* shown : {"LUT", "Warp", "Blur", "Stylize", "Distortion Effect"})
        EXPECT_TRUE(has(categories, shown));
    EXPECT_FALSE(has(categories, "Tallok"));
    EXPECT_FALSE(has(categories, "Film"));
    EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end(),
                               [](const auto& a, const auto& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));

    // The menu of the asset pop-ups holds the shaders under their categories.
    bool twirlInWarp = false;
    for (const auto& item : library->createMenuRepForAssets()->itemArray()->lockCreateArrayCopy())
        if (item->title() == "Warp" && item->submenu())
            for (const auto& member : item->submenu()->itemArray()->lockCreateArrayCopy())
                twirlInWarp = twirlInWarp || member->title() == "Twirl";
    EXPECT_TRUE(twirlInWarp);
}

// The menu the effect pop-ups share is the one createMenuRepForAssets makes, kept while what it
// lists stays and made again after any change of it, also one that posts nothing.
TEST_F(ScanTest, TheSharedEffectMenuFollowsEveryChangeOfWhatItLists) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    std::function<std::string(const Ref<KXMenuRep>&)> shape = [&](const Ref<KXMenuRep>& menu) {
        std::string out = "[";
        for (const auto& item : menu->itemArray()->lockCreateArrayCopy()) {
            out += item->isSeparatorItem() ? "---" : item->title().value_or("(null)");
            if (const Ref<Object> asset = item->representedObject())
                out += "#" + std::to_string(std::dynamic_pointer_cast<AssetRefVidFXChain>(asset)->uniqueID());
            if (item->target()) out += " with a target";
            if (const Ref<KXMenuRep> below = item->submenu()) out += shape(below);
            out += ", ";
        }
        return out + "]";
    };
    Ref<AssetRefVidFXChain> twirl = library->assetWithType(VidFXAssetRef::kISF, "Twirl");
    Ref<AssetRefVidFXChain> soft = library->assetWithType(VidFXAssetRef::kISF, "Soft");
    ASSERT_TRUE(twirl && soft);
    Ref<AssetMgrVidFX::Favorite> favorite;
    struct Case {
        const char* what;
        std::function<void()> change;
        bool changes;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a description the menu does not show", [&] { twirl->setFxDescription(std::string("new")); }, false},
        {"an asset disabled", [&] { twirl->setEnabled(false); }, true},
        {"and enabled again", [&] { twirl->setEnabled(true); }, true},
        {"an asset renamed", [&] { twirl->setName(std::string("Twirl Renamed")); }, true},
        {"an asset missing", [&] { soft->setMissing(true); }, true},
        {"an asset in one more category", [&] { twirl->addCategory("Blur"); }, true},
        {"a favourite without members", [&] { favorite = library->createNewFavorite(); }, true},
        {"a member added", [&] { favorite->lockAddObject(twirl); }, true},
        {"the favourite renamed", [&] { favorite->setName(std::string("Live")); }, true},
        {"a new chain, posting nothing", [&] { library->_createNewChain(); }, true},
        {"the member removed", [&] { favorite->lockRemoveIdenticalPtr(twirl); }, true},
    };
    Ref<KXMenuRep> shown = library->sharedMenuRepForAssets();
    for (const Case& c : cases) {
        const std::string before = shape(shown);
        c.change();
        const Ref<KXMenuRep> menu = library->sharedMenuRepForAssets();
        EXPECT_EQ(shape(menu), shape(library->createMenuRepForAssets())) << c.what;
        EXPECT_EQ(menu == shown, !c.changes) << c.what;
        EXPECT_EQ(shape(menu) == before, !c.changes) << c.what;
        EXPECT_EQ(library->sharedMenuRepForAssets(), menu) << c.what << ": kept while nothing changes";
        shown = menu;
    }
}

TEST_F(ScanTest, ARescanKeepsSavedChainsStatesAndFavouritesAndSeesNewFiles) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    Ref<AssetRefVidFXChain> chain = library->_createNewChain();
    ASSERT_TRUE(chain);
    const std::string chainName = *chain->name();
    library->assetWithType(VidFXAssetRef::kISF, "Twirl")->setEnabled(false);
    Ref<AssetMgrVidFX::Favorite> favorite = library->favorites()->lockFirstObject();
    ASSERT_TRUE(favorite);
    favorite->lockAddObject(library->assetWithType(VidFXAssetRef::kISF, "Soft"));

    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kVidFXListChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posted; });
    write(paths::userFolder() + "/ISF/Ripple.fs", shader(kFilterHeader));
    fs::remove(paths::userFolder() + "/ISF/deeper/Soft.frag");
    library->fileChanged(paths::userFolder() + "/ISF");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return posted > 0; }, 30));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);

    EXPECT_TRUE(library->assetWithType(VidFXAssetRef::kISF, "Ripple")) << "a new file is listed";
    EXPECT_TRUE(library->assetWithName(chainName)) << "the saved chain comes back from the library file";
    EXPECT_FALSE(library->assetWithType(VidFXAssetRef::kISF, "Twirl")->enabled()) << "its state is kept";
    Ref<AssetRefVidFXChain> soft = library->assetWithType(VidFXAssetRef::kISF, "Soft");
    ASSERT_TRUE(soft) << "a favourite whose file went stays, marked missing";
    EXPECT_TRUE(soft->missing());
    ASSERT_TRUE(library->favorites()->lockFirstObject());
    EXPECT_EQ(library->favorites()->lockFirstObject()->lockCount(), 2u) << "the chain and the shader";
}

}  // namespace

namespace {
std::vector<std::string> shownNames(const Ref<AssetMgrVidFX>& library) {
    std::vector<std::string> out;
    library->filteredAssets()->lockForEach([&](const Ref<AssetRefVidFXChain>& a) { out.push_back(*a->name()); });
    return out;
}

long shownRow(const Ref<AssetMgrVidFX>& library, const std::string& name) {
    const auto shown = shownNames(library);
    auto it = std::find(shown.begin(), shown.end(), name);
    return it == shown.end() ? kNotFound : long(it - shown.begin());
}

TEST_F(ScanTest, TheSearchFiltersTheShownCategoryByItsMode) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    library->selectCategoryRow(0);
    struct Case {
        const char* text;
        int mode;
        std::vector<std::string> shown;
    } cases[] = {
        {"MIXER", AssetMgrVidFX::kFilterNameOrDescription, {"LUT Mask Mixer", "LUT Mixer"}},
        {"turns", AssetMgrVidFX::kFilterNameOrDescription, {"Twirl"}},
        {"turns", AssetMgrVidFX::kFilterName, {}},  // only the description has it
        {"twirl", AssetMgrVidFX::kFilterDescription, {}},
        {"loader", AssetMgrVidFX::kFilterDescription, {"LUT"}},
        {"loader", 7, {}},  // no such mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.mode));
        library->setFilterString(c.text);
        library->setFilterMode(c.mode);
        library->populateFilteredAssets();
        EXPECT_EQ(shownNames(library), c.shown);
    }
    library->setFilterString("");
    EXPECT_FALSE(library->filterString());
    library->populateFilteredAssets();
    EXPECT_EQ(shownNames(library).size(), library->rawAssets()->lockCount()) << "no search shows everything";

    // Enable All and Disable All touch only what the search shows.
    library->setFilterString("mixer");
    library->setFilterMode(AssetMgrVidFX::kFilterName);
    library->populateFilteredAssets();
    library->setEnabledOfFilteredAssets(false);
    EXPECT_FALSE(library->assetWithName("LUT Mixer")->enabled());
    EXPECT_TRUE(library->assetWithName("LUT")->enabled());
}

TEST_F(ScanTest, TableEditsRenameDuplicateDeleteAndDropIntoFavourites) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    Ref<AssetRefVidFXChain> chain = library->_createNewChain();  // "Chain 1" in "Favorite 1", row 5 selected
    ASSERT_TRUE(chain);
    EXPECT_EQ(library->categoryRowTitle(5), "Favorite 1");
    EXPECT_TRUE(library->isDividerRow(4));
    EXPECT_TRUE(library->isDividerRow(6));
    EXPECT_EQ(library->categoryRowTitle(0), "Everything");
    library->selectCategoryRow(0);

    // Renames: a built-in cannot be renamed, nor anything to a name in use.
    EXPECT_FALSE(library->renameAssetAtRow(shownRow(library, "LUT"), "Mine"));
    EXPECT_FALSE(library->renameAssetAtRow(shownRow(library, "Chain 1"), "Twirl"));
    EXPECT_TRUE(library->renameAssetAtRow(shownRow(library, "Chain 1"), "Glow Chain"));
    EXPECT_FALSE(library->renameFavoriteAtRow(5, "Favorite 1")) << "its own name is in use too";
    EXPECT_FALSE(library->renameFavoriteAtRow(4, "Divider"));
    EXPECT_TRUE(library->renameFavoriteAtRow(5, "Live"));

    // Duplicates join their source's favourites; deleting spares what is not deletable.
    library->duplicateAssetsAtRows({shownRow(library, "Glow Chain")});
    Ref<AssetRefVidFXChain> copy = library->assetWithName("Glow Chain.copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type(), AssetRefVidFXChain::kSavedChainType);
    EXPECT_TRUE(library->favoriteNamed("Live")->lockContainsIdenticalPtr(copy));
    library->deleteAssetsAtRows({shownRow(library, "LUT"), shownRow(library, "Glow Chain.copy")});
    EXPECT_TRUE(library->assetWithName("LUT"));
    EXPECT_FALSE(library->assetWithName("Glow Chain.copy"));
    EXPECT_FALSE(library->favoriteNamed("Live")->lockContainsIdenticalPtr(copy));

    // A drop adds once; a drop on a row that is no favourite adds nothing.
    const uint64_t lut = library->assetWithName("LUT")->uniqueID();
    EXPECT_TRUE(library->addAssetsToFavoriteRow({lut}, 5));
    EXPECT_FALSE(library->addAssetsToFavoriteRow({lut}, 5)) << "already there";
    EXPECT_FALSE(library->addAssetsToFavoriteRow({lut}, 3));
    EXPECT_EQ(library->favoriteNamed("Live")->lockCount(), 2u);

    // Dragged rows travel as assets that a favourite row takes; drops naming no asset of this
    // library are refused, data that holds no asset with a log line.
    library->selectCategoryRow(0);
    const std::optional<Value::Data> dragged = library->dragDataForAssetRows({shownRow(library, "Twirl")});
    ASSERT_TRUE(dragged);
    EXPECT_FALSE(library->dropAssetDataOnCategoryRow(*dragged, 3)) << "no favourite";
    EXPECT_TRUE(library->dropAssetDataOnCategoryRow(*dragged, 5));
    EXPECT_TRUE(library->favoriteNamed("Live")->lockContainsIdenticalPtr(library->assetWithName("Twirl")));
    // An archive whose root is an object of a class of its own, naming the LUT asset.
    Value objects = Value::array({"$null"});
    objects.push_back(Value::dictionary({{"$classname", "AssetRef"}, {"$classes", Value::array({"AssetRef"})}}));
    objects.push_back(Value::dictionary({{"$class", Value::dictionary({{"CF$UID", 1}})},
                                         {"type", library->assetWithName("LUT")->type()},
                                         {"name", "LUT"}}));
    const Value foreign =
        Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                           {"$version", 100000},
                           {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 2}})}})},
                           {"$objects", objects}});
    struct Refused {
        const char* what;
        std::optional<Value::Data> data;
        bool logged;
    } refused[] = {
        {"an object of another class", plist::serialize(foreign, plist::Format::Binary), true},
        {"an asset of another kind", keyedarchive::archive(Value::dictionary({{"type", 99}, {"name", "LUT"}})), false},
        {"no type", keyedarchive::archive(Value::dictionary({{"name", "LUT"}})), true},
        {"no archive", Value::Data{'j', 'u', 'n', 'k'}, true},
    };
    for (const Refused& r : refused) {
        ASSERT_TRUE(r.data) << r.what;
        logging::Capture log;
        EXPECT_FALSE(library->dropAssetDataOnCategoryRow(*r.data, 5)) << r.what;
        EXPECT_EQ(log.contains("refused a drop that holds no asset"), r.logged) << r.what;
    }
    EXPECT_EQ(library->favoriteNamed("Live")->lockCount(), 3u);
    library->selectCategoryRow(5);
    library->removeAssetsAtRowsFromSelectedFavorite({shownRow(library, "Twirl")});

    // Removing from the favourite, then deleting the favourite.
    library->selectCategoryRow(5);
    library->removeAssetsAtRowsFromSelectedFavorite({shownRow(library, "LUT")});
    EXPECT_EQ(shownNames(library), (std::vector<std::string>{"Glow Chain"}));
    library->deleteSelectedFavorite();
    EXPECT_FALSE(library->favoriteNamed("Live"));
    EXPECT_TRUE(library->assetWithName("Glow Chain")) << "the chain itself stays";
}

// The plug-in service reports its plug-ins after launch: the list takes them then, named and
// described by their attributes.
TEST_F(ScanTest, PlugInsTheServiceReportsLaterAreScannedThen) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    const auto plugin = [](const char* name, int images, int others, Value mode, Value author) {
        Value params = Value::dictionary();
        for (int i = 0; i < images + others; ++i)
            params.set("p" + std::to_string(i),
                       Value::dictionary({{FFGLParameterAttributeTypeKey,
                                           i < images ? FFGLParameterTypeImage : FFGLParameterTypeNumber}}));
        Value d = Value::dictionary({{"pluginType", int64_t(FFGLPluginTypeEffect)},
                                     {FFGLPluginAttributeNameKey, name},
                                     {FFGLPluginAttributePathKey, std::string("/plugins/") + name + ".so"},
                                     {"params", params}});
        if (!mode.isNull()) d.set("pluginMode", mode);
        if (!author.isNull()) d.set("author", author);
        return d;
    };
    FFGLPluginUniversal::setServicePlugins(Value::array({
        plugin("Mixer", 2, 1, Value(), Value()),  // a two-image mixer with one slider: left out
        plugin("Blend", 2, 2, Value(), Value()),
        plugin("Glow", 1, 1, Value(int64_t(0)), Value("Ann")),
    }));
    struct Reset {
        ~Reset() { FFGLPluginUniversal::setServicePlugins(Value()); }
    } reset;
    EXPECT_FALSE(library->assetWithName("Blend (FFGL)"));
    NotificationCenter::defaultCenter().post(kFFGLPluginRemoteXPCFinishedLoading);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return library->assetWithName("Blend (FFGL)") != nullptr; }, 30));
    EXPECT_FALSE(library->assetWithName("Mixer (FFGL)"));
    Ref<AssetRefVidFXChain> glow = library->assetWithName("Glow (FF)");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->fxDescription(), ".  Credit: Ann");
    EXPECT_EQ(glow->resourceName(), "/plugins/Glow.so");
    EXPECT_TRUE(has(glow->categories(), "FreeFrame"));
}

// "All FX Off" and "All FX On" switch the effects inside the listed assets' stored chains, not the
// assets themselves, and write nothing until the library is saved.
TEST_F(ScanTest, AllFXOffSwitchesTheEffectsOfTheListedChainsOnly) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    const auto effect = [](bool on) { return Value::dictionary({{"enableButton", Value::dictionary({{"val", on}})}}); };
    const Value stored = Value::dictionary(
        {{"chainName", "c"}, {"itemArray", Value::array({effect(true), effect(true), Value::dictionary()})}});
    Ref<AssetRefVidFXChain> a = library->_createNewChain(), b = library->_createNewChain();
    ASSERT_TRUE(a && b);
    a->setAssetSnapDict(stored);
    b->setAssetSnapDict(stored);
    b->setEnabled(false);
    Ref<AssetRefVidFXChain> lut = library->assetWithName("LUT");
    ASSERT_TRUE(lut);
    lut->setAssetSnapDict(stored);  // a scanned effect: not under "All Chains"
    ASSERT_TRUE(library->saveLib());
    const auto onDisk = [&] {
        std::ifstream in(library->libraryPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = onDisk();
    ASSERT_FALSE(saved.empty());

    const auto switches = [](const Ref<AssetRefVidFXChain>& asset) {
        std::vector<bool> out;
        const Value chain = asset->assetSnapDict();
        for (const Value& item : chain["itemArray"].asArray())
            if (item["enableButton"].isDictionary()) out.push_back(item["enableButton"]["val"].toBool(true));
        return out;
    };
    library->selectCategoryRow(2);
    ASSERT_EQ(library->categoryRowTitle(2), "All Chains");
    ASSERT_TRUE(library->offers(AssetTypePanel::Action::AllEffectsOff));
    library->perform(AssetTypePanel::Action::AllEffectsOff, {});
    EXPECT_EQ(switches(a), (std::vector<bool>{false, false}));
    EXPECT_EQ(switches(b), (std::vector<bool>{false, false})) << "a disabled chain is listed too";
    EXPECT_EQ(switches(lut), (std::vector<bool>{true, true}));
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());
    const Value chain = a->assetSnapDict();
    EXPECT_EQ(chain["itemArray"].asArray().size(), 3u) << "items without a switch stay";
    EXPECT_EQ(onDisk(), saved) << "nothing is written";

    library->perform(AssetTypePanel::Action::AllEffectsOn, {});
    EXPECT_EQ(switches(a), (std::vector<bool>{true, true}));
}
}  // namespace

namespace {
// An image filter whose making, once armed, notes its thread and holds the scan until released.
struct HeldFilter {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, held = false, released = false;
    std::thread::id thread;

    Ref<CIFilter> make() {
        std::unique_lock l(lock);
        if (armed && !released) {
            thread = std::this_thread::get_id();
            held = true;
            changed.notify_all();
            // At most a minute: a scan held on the test's own thread ends the test, not hangs it.
            changed.wait_for(l, std::chrono::seconds(60), [&] { return released; });
        }
        return makeObject<NoImageFilter>();
    }
    bool waitHeld() {
        std::unique_lock l(lock);
        return changed.wait_for(l, std::chrono::seconds(30), [&] { return held; });
    }
    void release() {
        std::lock_guard l(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(ScanTest, AFolderChangeScansOffTheMainThreadAndPutsTheListInPlaceOnIt) {
    static HeldFilter filter;
    CIFilter::registerFilterName(
        "TestHeldScan", [](const std::string&) { return filter.make(); },
        Value::dictionary({{kCIAttributeFilterDisplayName, "Held"},
                           {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}));
    std::vector<std::function<void(const std::string&)>> watches;
    AssetMgrVidFX::folderWatcher.install([&](const std::string&, std::function<void(const std::string&)> changed) {
        watches.push_back(std::move(changed));
        return Ref<Object>(AssetRefVidFXChain::create());  // any object holds the watch
    });
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    AssetMgrVidFX::folderWatcher.reset();
    ASSERT_FALSE(watches.empty());
    library->selectCategoryRow(0);
    library->selectAssetRow(0);
    ASSERT_TRUE(AssetRefVidFXChain::firstInspectedObject());
    std::atomic<int> offMain{0}, posted{0};
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kVidFXListChangedNotification, nullptr,
                                                                              [&](const Notification&) {
                                                                                  ++posted;
                                                                                  if (!dispatch::isMainThread())
                                                                                      ++offMain;
                                                                              });
    {
        std::lock_guard l(filter.lock);
        filter.armed = true;
    }
    struct Release {
        ~Release() { filter.release(); }
    } releaseOnExit;
    write(paths::userFolder() + "/ISF/Later.fs", shader(kFilterHeader));
    std::thread watcher([&] { watches.front()(paths::userFolder() + "/ISF"); });
    watcher.join();

    // The scan is held on another thread; the main queue runs on and the old list serves.
    ASSERT_TRUE(filter.waitHeld());
    EXPECT_NE(filter.thread, std::this_thread::get_id());
    bool mainRan = false;
    dispatch::async(dispatch::main(), [&] { mainRan = true; });
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return mainRan; }, 10)) << "the main queue waits for the scan";
    EXPECT_FALSE(library->assetWithName("Later"));
    EXPECT_GT(library->createMenuRepForAssets()->itemArray()->lockCount(), 0u);
    EXPECT_TRUE(AssetRefVidFXChain::firstInspectedObject()) << "the shown asset stays until the list is replaced";
    EXPECT_EQ(posted.load(), 0);

    // Released, the list found is put in place on the main thread.
    filter.release();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return library->assetWithName("Later") != nullptr; }, 30));
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_FALSE(AssetRefVidFXChain::firstInspectedObject());
    NotificationCenter::defaultCenter().removeObserver(token);
}
}  // namespace

namespace {
TEST_F(ScanTest, TheFirstScanRunsOffTheCallingThreadAndKeepsWhatIsMadeMeanwhile) {
    static HeldFilter filter;
    {
        std::lock_guard l(filter.lock);
        filter.armed = true;
    }
    struct Release {
        ~Release() { filter.release(); }
    } releaseOnExit;
    CIFilter::registerFilterName(
        "TestHeldFirstScan", [](const std::string&) { return filter.make(); },
        Value::dictionary({{kCIAttributeFilterDisplayName, "Held First"},
                           {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}));
    // A chain saved at an earlier run.
    ASSERT_TRUE(plist::writeFile(
        AssetMgrVidFX::defaultLibraryPath(),
        Value::dictionary({{"rawAssets", Value::array({Value::dictionary({{"type", AssetRefVidFXChain::kSavedChainType},
                                                                          {"name", "Old Chain"},
                                                                          {"deletable", true}})})}})));

    // The library comes at once, with what its file names; the scan waits on another thread.
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    ASSERT_TRUE(filter.waitHeld());
    EXPECT_NE(filter.thread, std::this_thread::get_id()) << "the scan ran on the calling thread";
    EXPECT_FALSE(library->scanned());
    EXPECT_TRUE(library->assetWithName("Old Chain"));
    EXPECT_FALSE(library->assetWithType(VidFXAssetRef::kISF, "Twirl"));
    Ref<AssetRefVidFXChain> made = library->_createNewChain();
    ASSERT_TRUE(made);
    const std::string madeName = *made->name();

    filter.release();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60));
    EXPECT_TRUE(library->assetWithType(VidFXAssetRef::kISF, "Twirl"));
    EXPECT_TRUE(library->assetWithName("Old Chain"));
    EXPECT_TRUE(library->assetWithName(madeName)) << "a chain made during the scan is lost";
    const std::optional<Value> saved = plist::readFile(AssetMgrVidFX::defaultLibraryPath());
    ASSERT_TRUE(saved);
    size_t chains = 0;
    for (const Value& record : (*saved)["rawAssets"].asArray())
        chains += record["name"].isString() &&
                  (record["name"].asString() == "Old Chain" || record["name"].asString() == madeName);
    EXPECT_EQ(chains, 2u) << "the library file lost a chain";
}

// A composition that the reader logs as it reads it: its colour default has no form it knows.
const std::string kBadTint =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>image|<tint>tint\" "
    "_image_type=\"VuoImage\" _tint_type=\"VuoColor\" _tint=\"{r:red}\"];\nPublishedOutputs [type=\"vuo.out\" "
    "label=\"PublishedOutputs|<outputImage>outputImage\" _outputImage_type=\"VuoImage\"];\n}\n";

constexpr const char* kScanCrashChild = "JEXO_TEST_SCAN_CRASH_CHILD";

[[gnu::noinline]] void crashHere() {
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    *page = 1;
}

// The child of the test below: this program started afresh in the test's home, whose scan
// crashes (without a core file) while it reads the composition it logs. It runs before the
// tests; a scan that lives on ends the child normally.
[[maybe_unused]] const int scanCrashChild = [] {
    if (!std::getenv(kScanCrashChild)) return 0;
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    crash::setCrashingThreadHook(scanguard::crashedHere);
    crash::install({crash::defaultRecordsFolder(), "test"});
    logging::addSink([](const std::string& line) {
        if (line.find("err parsing color string") != std::string::npos) crashHere();
    });
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60);
    _exit(0);
}();

TEST_F(ScanTest, AFileWhoseReadingEndedARunIsLeftOutUntilItChanges) {
    const std::string folder = paths::userFolder() + "/vuoFX";
    write(folder + "/Crashing.vuo", kBadTint);
    write(folder + "/Tint.vuo", assettest::vuoComposition(false, "Tints the image."));
    const int status = testenv::spawnSelf({std::string(kScanCrashChild) + "=1"});
    ASSERT_NE(status, -1) << "no child";
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's scan did not crash";

    // This process is the next launch.
    scanguard::relaunch();
    logging::Capture log;
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    EXPECT_FALSE(library->assetWithType(VidFXAssetRef::kVuo, "Crashing.vuo"));
    ASSERT_TRUE(library->assetWithType(VidFXAssetRef::kVuo, "Tint.vuo"));
    EXPECT_EQ(library->assetWithType(VidFXAssetRef::kVuo, "Tint.vuo")->fxDescription(), "Tints the image.");
    EXPECT_EQ(log.count("the file is left out until it changes"), 1u);
    EXPECT_EQ(log.count("Files Left Out"), 1u) << "no alert names the file";
    EXPECT_EQ(scanguard::skippedPaths(), std::vector<std::string>{folder + "/Crashing.vuo"});

    // The launch after that leaves it out too; changed, it is read again.
    scanguard::relaunch();
    library->loadAssets();
    EXPECT_FALSE(library->assetWithType(VidFXAssetRef::kVuo, "Crashing.vuo"));
    EXPECT_EQ(log.count("Files Left Out"), 1u) << "told once";
    write(folder + "/Crashing.vuo", kBadTint + "\n");
    library->loadAssets();
    EXPECT_TRUE(library->assetWithType(VidFXAssetRef::kVuo, "Crashing.vuo"));
    EXPECT_TRUE(scanguard::skippedPaths().empty());
}

// A .vuo in the effects folder that is no image filter (unreadable text, 100 KB of it, or
// another kind) is skipped with a line that names it, one while rescans repeat it; before, it
// went without a word.
TEST_F(ScanTest, ASkippedVuoEffectIsNamedInTheLogOnce) {
    const std::string folder = paths::userFolder() + "/vuoFX";
    // A name of its own for each run: a skipped file is named once (per run of the log's clock).
    static int runs = 0;
    const std::string broken = "Broken" + std::to_string(++runs) + ".vuo";
    write(folder + "/" + broken, std::string(100 * 1024, 'x'));
    write(folder + "/Tint.vuo", assettest::vuoComposition(false));
    const auto frozen = std::chrono::steady_clock::now();
    logging::RepeatedLines::setClock([frozen] { return frozen; });
    logging::Capture log;
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    library->loadAssets();
    library->loadAssets();
    logging::RepeatedLines::setClock(nullptr);
    EXPECT_TRUE(library->assetWithType(VidFXAssetRef::kVuo, "Tint.vuo"));
    EXPECT_FALSE(library->assetWithType(VidFXAssetRef::kVuo, broken));
    EXPECT_EQ(log.count("the Vuo effect \"" + broken + "\" was skipped: it could not be read"), 1u);
    EXPECT_EQ(log.count("\"Tint.vuo\""), 0u);
}
}  // namespace
