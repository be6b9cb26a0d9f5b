// Generator sources: an ISF shader, an FFGL source and an image-filter generator play at the
// file player's render size, their inputs stored with the item and in the snapshot.
#include <gtest/gtest.h>

#include <fstream>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/players/sources/ci/MediaPlayerCI.h"
#include "app/players/sources/ffgl/MediaPlayerFF.h"
#include "app/players/sources/isf/MediaPlayerISF.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/support/TreePaths.h"

using namespace playertest;

namespace {

// Set before anything scans for plug-ins.
const bool kPluginPathSet = [] {
    setenv("JEXO_FFGL_PATH", FFGL_TEST_PLUGIN_DIR, 1);
    return true;
}();

// Loaded by the library first: a player given a file item the library has still to load plays
// it at once and loads it again when the library's load ends.
Ref<KXFile> shaderItem() {
    const std::string path = folder() + "/level.fs";
    std::ofstream(path) << "/*{ \"INPUTS\": [ { \"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 0.0 } ] }*/\n"
                           "void main() { gl_FragColor = vec4(level, 0.0, 1.0 - level, 1.0); }\n";
    return itemAt(path, 34);
}

// A generator filter: a plane of (level, 0, 1 - level), registered as a library item would find it.
class LevelGenerator : public CIFilter {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "TestLevelGenerator";
    static void registerOnce() {
        static const bool registered = [] {
            Value level = Value::dictionary({{kCIAttributeClass, "NSNumber"},
                                             {kCIAttributeType, kCIAttributeTypeScalar},
                                             {kCIAttributeMin, 0.0},
                                             {kCIAttributeMax, 1.0},
                                             {kCIAttributeDefault, 1.0}});
            Value attributes = Value::dictionary(
                {{kCIAttributeFilterName, kName}, {kCIAttributeFilterDisplayName, "Level"}, {"inputLevel", level}});
            CIFilter::registerFilterName(
                kName,
                [](const std::string& name) {
                    Ref<LevelGenerator> f = makeObject<LevelGenerator>();
                    f->setName(name);
                    f->declareInput("inputLevel", InputKind::Number, CIValue(1.0));
                    return Ref<CIFilter>(f);
                },
                attributes);
            return true;
        }();
        (void)registered;
    }
    Ref<CIImage> outputImage() override {
        const double level = storedValue("inputLevel").number();
        return CIImage::imageWithColor(CIColor::colorWithRed(level, 0, 1 - level, 1));
    }

protected:
    LevelGenerator() = default;
};

std::vector<std::string> attributeKeys(MediaPlayer& source) {
    std::vector<std::string> keys;
    for (const auto& d : source.fileAttributes()) keys.push_back(d->attributeKey());
    return keys;
}

}  // namespace

TEST_F(PlayerTest, FilterGeneratorRendersAtThePlayerSizeWithStoredInputs) {
    LevelGenerator::registerOnce();
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(LevelGenerator::kName, kxfiletype::CIGenerator);
    ASSERT_TRUE(item && item->type() == kxfiletype::CIGenerator);
    Ref<MediaPlayer> source = player->sourcePlayer(SourceType::CIGenerator);
    ASSERT_TRUE(source);
    // The panel group is listed only while a filter is set.
    EXPECT_EQ(attributeKeys(*source), (std::vector<std::string>{"localPresetItemGroup"}));

    player->setPlayerSize({16, 8});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::CIGenerator);
    EXPECT_EQ(attributeKeys(*source), (std::vector<std::string>{"localPresetItemGroup", "CIUIBuilder"}));
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->srcRect().size, (gfx::Size{16, 8}));
    rendertest::Picture pic = rendertest::readBuffer(frame->img());
    EXPECT_TRUE(rendertest::near(pic.at(3, 3), rendertest::RGBA{255, 0, 0, 255})) << pic.at(3, 3);

    // A panel change reaches the filter at the next pass; the panel travels as the attribute.
    auto* ci = dynamic_cast<MediaPlayerCI*>(source.get());
    ASSERT_TRUE(ci && ci->filterHolder());
    // A rebuild asked for off the main thread (the load) is made there on a later turn.
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return !ci->filterHolder()->uiBuilder()->isKeyUnique("inputLevel"); }, 10));
    ASSERT_TRUE(ci->filterHolder()->uiBuilder()->setValueForKey(CIValue(0.0), "inputLevel"));
    player->setPlayerSize({8, 4});
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    pic = rendertest::readBuffer(frame->img());
    EXPECT_EQ(frame->img()->srcRect().size, (gfx::Size{8, 4}));
    EXPECT_TRUE(rendertest::near(pic.at(1, 1), rendertest::RGBA{0, 0, 255, 255})) << pic.at(1, 1);
    const Value stored = player->valueForAttributeKey("uiBuilderCI");
    ASSERT_TRUE(stored.isDictionary());
    const Value snap = player->createSnapshot();
    EXPECT_EQ(snap["currentSource"]["uiBuilder"], stored);

    // Stored with the item, the inputs come back on the next load (a load resets to defaults).
    player->eject();
    EXPECT_FALSE(source->allocAndRenderFrame() && source->allocAndRenderFrame()->img());
    item->setAttribute(stored, "uiBuilderCI");
    loadAndSettle(item);
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    pic = rendertest::readBuffer(frame->img());
    EXPECT_TRUE(rendertest::near(pic.at(1, 1), rendertest::RGBA{0, 0, 255, 255})) << pic.at(1, 1);

    // The snapshot restores the inputs into another player.
    item->removeAttributeForKey("uiBuilderCI");
    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    ASSERT_TRUE(settle(other));
    EXPECT_EQ(other->valueForAttributeKey("uiBuilderCI"), stored);
}

TEST_F(PlayerTest, FilterGeneratorOfAnUnknownNameLoadsNothing) {
    Ref<KXFile> item = KXFileManager::fileAtPathOfType("NoSuchGeneratorFilter", kxfiletype::CIGenerator);
    ASSERT_TRUE(item);
    logging::Capture log;
    loadAndSettle(item);
    EXPECT_TRUE(log.contains("no image filter named NoSuchGeneratorFilter"));
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::CIGenerator);
    Ref<KXFrame> frame = player->sourcePlayer(SourceType::CIGenerator)->allocAndRenderFrame();
    EXPECT_FALSE(frame && frame->img());
    EXPECT_EQ(attributeKeys(*player->sourcePlayer(SourceType::CIGenerator)),
              (std::vector<std::string>{"localPresetItemGroup"}));
}

TEST_F(PlayerTest, ISFGeneratorRendersAtThePlayerSizeWithStoredInputs) {
    Ref<KXFile> item = shaderItem();
    // Stored in the older form: plain input values by name.
    item->setAttribute(Value::dictionary({{"level", Value(1.0)}}), "uiBuilderISF");
    player->setPlayerSize({16, 8});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::ISFGenerator);
    Ref<MediaPlayer> source = player->sourcePlayer(SourceType::ISFGenerator);
    Ref<UIBuilder> panel = source->sourcePanel();
    ASSERT_TRUE(panel) << "the shader's inputs are a UI builder";
    // A rebuild asked for off the main thread (the load) is made there on a later turn.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->isKeyUnique("level"); }, 10));
    EXPECT_FLOAT_EQ(panel->valueForKey("level").number(), 1);
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), (gfx::Size{16, 8}));
    rendertest::Picture pic = rendertest::readBuffer(frame->img());
    EXPECT_TRUE(rendertest::near(pic.at(3, 3), rendertest::RGBA{255, 0, 0, 255})) << pic.at(3, 3);

    // A generator offers its render size and rate, and its panel, stored as the panel's snapshot.
    std::vector<std::string> keys;
    for (const auto& d : player->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"mediaPlayerKey", "playerSize", "fps"}));
    EXPECT_EQ(attributeKeys(*source), (std::vector<std::string>{"localPresetItemGroup", "ISFUIBuilder"}));
    const Value stored = player->valueForAttributeKey("uiBuilderISF");
    EXPECT_TRUE(stored["level"].isDictionary()) << stored.debugString();

    logging::Capture log;
    player->setValueForAttributeKey(Value::dictionary({{"level", Value("high")}}), "uiBuilderISF");
    EXPECT_TRUE(log.contains("attribute level has a value of the wrong type, skipped"));
    EXPECT_FLOAT_EQ(panel->valueForKey("level").number(), 1);
    player->setValueForAttributeKey(Value("{8, 4}"), "playerSize");
    EXPECT_EQ(player->playerSize(), (gfx::Size{8, 4}));
    // A panel change reaches the shader at the next pass.
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.0), "level"));
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    pic = rendertest::readBuffer(frame->img());
    EXPECT_EQ(pic.width, 8);
    EXPECT_TRUE(rendertest::near(pic.at(1, 1), rendertest::RGBA{0, 0, 255, 255})) << pic.at(1, 1);

    // The snapshot restores the inputs into another player.
    player->setValueForAttributeKey(stored, "uiBuilderISF");
    EXPECT_FLOAT_EQ(panel->valueForKey("level").number(), 1);
    const Value snap = player->createSnapshot();
    EXPECT_EQ(snap["currentSource"]["uiBuilder"], player->valueForAttributeKey("uiBuilderISF"));
    Ref<FilePlayer> other = makePlayer();
    item->removeAttributeForKey("uiBuilderISF");
    other->loadSnapshot(snap);
    ASSERT_TRUE(settle(other));
    Ref<UIBuilder> otherPanel = other->sourcePlayer(SourceType::ISFGenerator)->sourcePanel();
    ASSERT_TRUE(otherPanel);
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] { return !otherPanel->isKeyUnique("level") && otherPanel->valueForKey("level").number() == 1; }, 10));

    // Ejected, it renders nothing and the last picture is re-served.
    player->eject();
    EXPECT_FALSE(player->sourcePlayer(SourceType::ISFGenerator)->allocAndRenderFrame());
}

TEST_F(PlayerTest, FFGLSourceRendersItsParametersAtThePlayerSize) {
    ASSERT_TRUE(kPluginPathSet);
    Ref<KXFile> item =
        KXFileManager::fileAtPathOfType(std::string(FFGL_TEST_PLUGIN_DIR) + "/TestSource.so", kxfiletype::FFGLSource);
    ASSERT_TRUE(item);
    item->setAttribute(Value::dictionary({{"red", Value(0.0)}, {"green", Value(1.0)}}), "uiBuilderFF");
    player->setPlayerSize({12, 6});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::FFGLSource);
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), (gfx::Size{12, 6}));
    rendertest::Picture pic = rendertest::readBuffer(frame->img());
    EXPECT_TRUE(rendertest::near(pic.at(2, 2), rendertest::RGBA{0, 255, 0, 255})) << pic.at(2, 2);
    EXPECT_EQ(player->valueForAttributeKey("uiBuilderFF"),
              Value::dictionary({{"green", Value(1.0)}, {"red", Value(0.0)}}));

    logging::Capture log;
    player->setValueForAttributeKey(Value::dictionary({{"blue", Value::array()}}), "uiBuilderFF");
    EXPECT_TRUE(log.contains("attribute blue has a value of the wrong type, skipped"));
    ASSERT_TRUE(settle(player));  // whatever the attribute change set off on the loader has ended
    EXPECT_EQ(player->createSnapshot()["currentSource"]["uiBuilder"],
              Value::dictionary({{"green", Value(1.0)}, {"red", Value(0.0)}}));
    // A new render size keeps the parameters.
    player->setPlayerSize({4, 4});
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    pic = rendertest::readBuffer(frame->img());
    EXPECT_EQ(pic.width, 4);
    EXPECT_TRUE(rendertest::near(pic.at(1, 1), rendertest::RGBA{0, 255, 0, 255})) << pic.at(1, 1);
    player->eject();
    EXPECT_FALSE(player->sourcePlayer(SourceType::FFGLSource)->allocAndRenderFrame());
}

// Each generator source keeps a local preset list of its kind, whose presets hold the panel's
// values: stored with the item under the kind's key and in the player's snapshot, recalled into
// the panel, and reset when the source ejects. Other sources have none.
TEST_F(PlayerTest, GeneratorSourcesKeepLocalPresetsOfThePanel) {
    const struct {
        SourceType type;
        const char* presetType;
    } kinds[] = {
        {SourceType::CIGenerator, "FPCI"},   {SourceType::FFGLSource, "FPFF"},   {SourceType::Text, "FPQC"},
        {SourceType::ISFGenerator, "FPISF"}, {SourceType::VuoGenerator, "FPVu"}, {SourceType::Flash, "FPFl"},
        {SourceType::Movie, nullptr},        {SourceType::Image, nullptr},       {SourceType::Receiver, nullptr}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(int(kind.type));
        Ref<MediaPlayer> source = player->sourcePlayer(kind.type);
        ASSERT_TRUE(source);
        Ref<LocalPresetUIObject> list = source->localPresetItem();
        ASSERT_EQ(list != nullptr, kind.presetType != nullptr);
        if (!list) continue;
        EXPECT_EQ(list->presetTypeString(), kind.presetType);
        EXPECT_FALSE(source->createSnapshot().has("lclPrsts")) << "left out in its default state";
    }

    loadAndSettle(shaderItem());
    Ref<MediaPlayer> source = player->sourcePlayer(SourceType::ISFGenerator);
    Ref<UIBuilder> panel = source->sourcePanel();
    ASSERT_TRUE(panel && dispatch::runMainQueueUntil([&] { return !panel->isKeyUnique("level"); }, 30));
    Ref<LocalPresetUIObject> list = source->localPresetItem();
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.75), "level"));
    Ref<KXUIObjectPreset> preset = list->plusButtonUsed();
    ASSERT_TRUE(preset);
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.25), "level"));
    list->presetTriggered(preset);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return panel->valueForKey("level").number() == 0.75; }, 30))
        << panel->valueForKey("level").number();

    const Value stored = player->valueForAttributeKey("isfLclPrestAttrib");
    EXPECT_EQ(stored, list->createSnapshot());
    EXPECT_EQ(player->createSnapshot()["currentSource"]["lclPrsts"], stored);
    player->eject();
    EXPECT_TRUE(list->presetNames().empty()) << "an eject resets the list";
    source->setValueForAttributeKey(stored, "isfLclPrestAttrib");
    EXPECT_EQ(list->presetNames(), (std::vector<std::string>{"1"}));
    source->loadSnapshot(Value::dictionary());
    EXPECT_TRUE(list->presetNames().empty()) << "a snapshot without a list resets it";
}
