// The Vuo generator source: a text-source composition on a layer's file player draws its text,
// also when a text played through a composition-scene style is given a Vuo text style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "app/players/sources/qc/MediaPlayerQC.h"

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/file/FileElement.h"
#include "app/players/sources/vuo/MediaPlayerVuo.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/support/QCCompositionFixtures.h"

using namespace playertest;

namespace {

std::string writeComposition(const std::string& name, bool textSource, const std::string& in = folder()) {
    const std::string path = in + "/" + name;
    std::ofstream(path) << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h"
                        << (textSource ? "|<txtFile>t" : "")
                        << "\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\""
                        << (textSource ? " _txtFile_type=\"VuoText\"" : "")
                        << "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
                           "_outputImage_type=\"VuoImage\"];\n}\n";
    return path;
}

class VuoPlayerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        VuoCache::configGlobalCacheWithSavePath(paths::homeFolder() + "/product");
        player->setLayerMode(true);
        player->setPlayerSize({24, 16});
        ASSERT_TRUE(player->sourcePlayer(SourceType::VuoGenerator));
        vuo = std::dynamic_pointer_cast<MediaPlayerVuo>(player->sourcePlayer(SourceType::VuoGenerator));
        ASSERT_TRUE(vuo);
    }
    void TearDown() override {
        vuo.reset();
        PlayerTest::TearDown();
        VuoCache::resetGlobalCacheForTesting();
    }
    // The library's text styles: "Crawl.qtz" (a composition scene) and the Vuo "Ticker.vuo";
    // false (the test told) without the fixtures.
    bool writeStyles() {
        if (qcfixtures::folder().empty()) {
            ADD_FAILURE() << "python3 made no fixtures";
            return false;
        }
        std::filesystem::create_directories(styles);
        std::filesystem::create_directories(sources);
        std::filesystem::copy_file(qcfixtures::at("Crawl.qtz"), styles + "/Crawl.qtz",
                                   std::filesystem::copy_options::overwrite_existing);
        writeComposition("Ticker.vuo", true, sources);
        return true;
    }
    Ref<MediaPlayerVuo> vuo;
    const std::string styles = paths::userFolder() + "/qcTextSources",
                      sources = paths::userFolder() + "/vuoTextSources";
};

TEST_F(VuoPlayerTest, ATextSourceOnALayerDrawsTheItemsText) {
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(writeComposition("Words.vuo", true), 37);
    ASSERT_TRUE(item);
    vuo->loadFile(item, Value::dictionary({{"TXTString", Value("first\nsecond")}}));
    Ref<VuoCompHolder> holder = vuo->holder();
    ASSERT_TRUE(holder && holder->readyToRender());
    EXPECT_EQ(holder->type(), VuoCompHolder::kTextSource);
    Ref<KXFrame> frame = vuo->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->srcRect().size, (gfx::Size{24, 16}));
    auto in = holder->scene()->runnerInputValues();
    // The file element's first unit: the first word with the white space after it.
    EXPECT_EQ(std::get<std::string>(in.at("txtFile")), "first\n");
    EXPECT_EQ(std::get<double>(in.at("width")), 24);

    vuo->setFileString("other");
    ASSERT_TRUE(vuo->allocAndRenderFrame());
    EXPECT_EQ(std::get<std::string>(holder->scene()->runnerInputValues().at("txtFile")), "other");

    // A plain generator plays as one and has no text.
    vuo->loadFile(KXFileManager::fileAtPathOfType(writeComposition("Plain.vuo", false), 37), Value());
    ASSERT_TRUE(vuo->holder());
    EXPECT_EQ(vuo->holder()->type(), VuoCompHolder::kGenerator);
    EXPECT_FALSE(vuo->holder()->fileElement());
    EXPECT_TRUE(vuo->allocAndRenderFrame());
    vuo->eject();
    EXPECT_FALSE(vuo->allocAndRenderFrame());
}

// A text source lists its stepper between the presets and the panel; the unit mode stored with
// the item ("TXTFileElement") picks what the composition is sent first.
TEST_F(VuoPlayerTest, ATextSourcesStepperIsStoredWithTheItem) {
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(writeComposition("Lines.vuo", true), 37);
    ASSERT_TRUE(item);
    Ref<FileElement> modes = FileElement::make();
    modes->parseModePopUpButton()->selectItemAtIndex(3);  // "line end"
    const Value stored = modes->createSnapshot();
    modes->prepareToBeDeleted();
    vuo->loadFile(item, Value::dictionary({{"TXTString", Value("first words\nsecond")}, {"TXTFileElement", stored}}));
    Ref<VuoCompHolder> holder = vuo->holder();
    ASSERT_TRUE(holder && holder->fileElement());
    EXPECT_EQ(holder->fileElement()->parseMode(), 3);
    ASSERT_TRUE(vuo->allocAndRenderFrame());
    EXPECT_EQ(std::get<std::string>(holder->scene()->runnerInputValues().at("txtFile")), "first words");

    std::vector<std::string> keys;
    for (const auto& d : vuo->fileAttributes()) keys.push_back(d->attributeKey());
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(keys.begin(), keys.begin() + 4),
        (std::vector<std::string>{"localPresetItemGroup", "TXTString", "txtFileElementGroup", "txtSrcElementGroup"}));
    EXPECT_EQ(vuo->objectForAttributeGroup("txtFileElementGroup"),
              std::static_pointer_cast<Object>(holder->fileElement()));
    EXPECT_EQ(vuo->valueForAttributeKey("TXTFileElement")["ParsMdeB"], stored["ParsMdeB"]);

    // A plain generator has no stepper to list.
    vuo->loadFile(KXFileManager::fileAtPathOfType(writeComposition("Flat.vuo", false), 37), Value());
    for (const auto& d : vuo->fileAttributes()) EXPECT_NE(d->attributeKey(), "txtFileElementGroup");
}

// A generator's published inputs are its panel: stored with the item, listed while the panel
// holds an item, in the player's snapshot, and passed to the composition at its next render.
TEST_F(VuoPlayerTest, AGeneratorsInputsAreAUIBuilderStoredWithTheItem) {
    const std::string path = folder() + "/Level.vuo";
    std::ofstream(path)
        << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h|<level>l\" "
           "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _level_type=\"VuoReal\"];\n"
           "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(path, 37);
    ASSERT_TRUE(item);
    EXPECT_EQ(vuo->fileAttributes().size(), 1u) << "no panel before a load";
    const Value stored =
        Value::dictionary({{"items", Value::dictionary({{"level", Value::dictionary({{"value", 0.25}})}})}});
    vuo->loadFile(item, Value::dictionary({{"uiBuilderVUO", stored}}));
    Ref<UIBuilder> panel = vuo->sourcePanel();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel, vuo->holder()->uiBuilder());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->isKeyUnique("level"); }, 10));
    EXPECT_NEAR(panel->valueForKey("level").number(), 0.25, 1e-6) << "the stored value";
    std::vector<std::string> keys;
    for (const auto& d : vuo->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"localPresetItemGroup", "VuoUIBuilder"}));
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.75), "level"));
    ASSERT_TRUE(vuo->allocAndRenderFrame());
    EXPECT_NEAR(std::get<double>(vuo->holder()->scene()->runnerInputValues().at("level")), 0.75, 1e-6);
    EXPECT_EQ(vuo->createSnapshot()["uiBuilder"], vuo->valueForAttributeKey("uiBuilderVUO"));
    EXPECT_TRUE(vuo->createSnapshot()["uiBuilder"]["level"].isDictionary());
}

// A text played through a composition-scene style, given a Vuo text style in the style's element,
// moves to the Vuo source at the style's scene size: its host is a text source of that Vuo file
// showing the same text, with the Vuo style chosen in its own element.
TEST_F(VuoPlayerTest, AVuoStyleChosenForAStyledTextMovesItToTheVuoSource) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(writeStyles());
    const std::string ticker = sources + "/Ticker.vuo";
    AssetMgrTXTIMG::tearDownMainInstance();
    Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
    library->waitForBuilds();
    ASSERT_TRUE(library->assetWithName("Crawl.qtz") && library->assetWithName("Ticker.vuo"));
    SourceElement::installHostSeams();

    const std::string txt = folder() + "/vuo-styled.txt";
    std::ofstream(txt) << "hello styled words";
    Ref<KXFile> item = itemAt(txt, kxfiletype::Text);
    ASSERT_TRUE(item);
    item->setAttribute(Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", "Crawl.qtz"}})}}),
                       "TXTStyleControl");
    loadAndSettle(item);
    while (dispatch::drainMainQueue() > 0) {}
    auto styled = std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource());
    ASSERT_TRUE(styled && styled->filterHolder());
    const Ref<QCCompHolder> holder = styled->filterHolder();
    ASSERT_EQ(holder->scene()->filePath(), std::optional<std::string>(styles + "/Crawl.qtz"));
    ASSERT_TRUE(holder->fileElement());
    const gfx::Size scene = holder->scene()->size();

    auto chooser = std::dynamic_pointer_cast<SourceElement>(holder->txtSrcElement());
    ASSERT_TRUE(chooser);
    chooser->pubSelectSourceNamed("Ticker.vuo", true);
    while (dispatch::drainMainQueue() > 0) {}
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::VuoGenerator);
    EXPECT_EQ(player->currentSource(), std::static_pointer_cast<MediaPlayer>(vuo));
    EXPECT_EQ(player->playerSize(), scene);
    EXPECT_EQ(player->currentFile(), item);
    const Ref<VuoCompHolder> host = vuo->holder();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->type(), VuoCompHolder::kTextSource);
    EXPECT_EQ(host->scene()->filePath(), std::optional<std::string>(ticker));
    ASSERT_TRUE(host->fileElement());
    EXPECT_EQ(host->fileElement()->fileString(), std::optional<std::string>("hello styled words"));
    auto shown = std::dynamic_pointer_cast<SourceElement>(host->txtSrcElement());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->popUpButton()->titleOfSelectedItem(), "Ticker.vuo");
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->srcRect().size, scene);
    EXPECT_EQ(std::get<std::string>(host->scene()->runnerInputValues().at("txtFile")), "hello ");

    AssetMgrTXTIMG::tearDownMainInstance();
    fs::remove_all(styles);
    fs::remove_all(sources);
}

// A text whose stored style is a Vuo text source plays on the Vuo source, which lists the text,
// its stepper and its style as the item's attributes (so a style picked there is stored with the
// item); a composition-scene style picked in its element moves the text to the composition
// source.
TEST_F(VuoPlayerTest, AVuoStyledTextPlaysOnTheVuoSourceAndASceneStyleMovesItBack) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(writeStyles());
    const std::string ticker = sources + "/Ticker.vuo";
    writeComposition("Banner.vuo", true, sources);
    AssetMgrTXTIMG::tearDownMainInstance();
    Ref<AssetMgrTXTIMG> library = assettest::scannedTXTIMG();
    library->waitForBuilds();
    SourceElement::installHostSeams();
    const auto style = [](const std::string& name) {
        return Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", name}})}});
    };

    // The source a stored style plays on.
    const std::string txt = folder() + "/vuo-road.txt";
    std::ofstream(txt) << "hello vuo words";
    Ref<KXFile> item = itemAt(txt, kxfiletype::Text);
    ASSERT_TRUE(item);
    const struct {
        Value style;
        SourceType kind;
    } kinds[] = {{Value(), SourceType::Text},
                 {style("Crawl.qtz"), SourceType::Text},
                 {style("Ticker.vuo"), SourceType::VuoGenerator},
                 {style("/elsewhere/Other.VUO"), SourceType::VuoGenerator}};
    for (const auto& k : kinds)
        EXPECT_EQ(FilePlayer::sourceKindForItem(item, Value::dictionary({{"TXTStyleControl", k.style}})), k.kind)
            << k.style.debugString();

    item->setAttribute(style("Ticker.vuo"), "TXTStyleControl");
    loadAndSettle(item);
    while (dispatch::drainMainQueue() > 0) {}
    ASSERT_EQ(player->currentSource(), std::static_pointer_cast<MediaPlayer>(vuo));
    const Ref<VuoCompHolder> host = vuo->holder();
    ASSERT_TRUE(host && host->type() == VuoCompHolder::kTextSource);
    EXPECT_EQ(host->scene()->filePath(), std::optional<std::string>(ticker));
    ASSERT_TRUE(host->fileElement());
    EXPECT_EQ(host->fileElement()->fileString(), std::optional<std::string>("hello vuo words"));
    std::vector<std::string> keys;
    for (const Ref<FileAttributeDescriptor>& d : vuo->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 1, keys.begin() + 4),
              (std::vector<std::string>{"TXTString", "txtFileElementGroup", "txtSrcElementGroup"}));
    EXPECT_EQ(vuo->valueForAttributeKey("TXTString"), Value("hello vuo words"));

    // Another Vuo style picked in the element is what the item is given back.
    auto chooser = std::dynamic_pointer_cast<SourceElement>(host->txtSrcElement());
    ASSERT_TRUE(chooser);
    chooser->pubSelectSourceNamed("Banner.vuo", true);
    while (dispatch::drainMainQueue() > 0) {}
    EXPECT_EQ(vuo->valueForAttributeKey("TXTStyleControl")["PUB"]["selectedItemName"], Value("Banner.vuo"));

    // A composition-scene style moves the text to the composition source, through that style.
    chooser->pubSelectSourceNamed("Crawl.qtz", true);
    Ref<MediaPlayerQC> styled;
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            styled = std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource());
            return !player->loading() && styled && styled->filterHolder() && styled->filterHolder()->scene() &&
                   styled->filterHolder()->scene()->filePath();
        },
        30))
        << "the text stayed on source " << int(player->currentMediaSourceType());
    while (dispatch::drainMainQueue() > 0) {}
    EXPECT_EQ(styled->filterHolder()->scene()->filePath(), std::optional<std::string>(styles + "/Crawl.qtz"));
    EXPECT_EQ(player->currentFile(), item);
    EXPECT_EQ(styled->valueForAttributeKey("TXTString"), Value("hello vuo words"));

    AssetMgrTXTIMG::tearDownMainInstance();
    fs::remove_all(styles);
    fs::remove_all(sources);
}

}  // namespace
