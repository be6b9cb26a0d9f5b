// Generator sources: an ISF shader plays at the file player's render size, its inputs stored
// with the item and in the snapshot.
#include <gtest/gtest.h>

#include <fstream>

#include "app/players/fileplayer/MediaPlayerFF.h"
#include "app/players/fileplayer/MediaPlayerISF.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;

namespace {

// Set before anything scans for plug-ins.
const bool kPluginPathSet = [] {
    setenv("JEXO_FFGL_PATH", FFGL_TEST_PLUGIN_DIR, 1);
    return true;
}();

Ref<KXFile> shaderItem() {
    const std::string path = folder() + "/level.fs";
    std::ofstream(path) << "/*{ \"INPUTS\": [ { \"NAME\": \"level\", \"TYPE\": \"float\", \"DEFAULT\": 0.0 } ] }*/\n"
                           "void main() { gl_FragColor = vec4(level, 0.0, 1.0 - level, 1.0); }\n";
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(path, 34);
    EXPECT_TRUE(item && item->type() == 34);
    return item;
}

}  // namespace

TEST_F(PlayerTest, ISFGeneratorRendersAtThePlayerSizeWithStoredInputs) {
    Ref<KXFile> item = shaderItem();
    item->setAttribute(Value::dictionary({{"level", Value(1.0)}}), "uiBuilderISF");
    player->setPlayerSize({16, 8});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), 9);
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), (gfx::Size{16, 8}));
    rendertest::Picture pic = rendertest::readBuffer(frame->img());
    EXPECT_TRUE(rendertest::near(pic.at(3, 3), rendertest::RGBA{255, 0, 0, 255})) << pic.at(3, 3);

    // A generator offers its render size and rate, and its panel.
    std::vector<std::string> keys;
    for (const auto& d : player->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"mediaPlayerKey", "playerSize", "fps"}));
    EXPECT_EQ(player->valueForAttributeKey("uiBuilderISF"), Value::dictionary({{"level", Value(1.0)}}));

    logging::Capture log;
    player->setValueForAttributeKey(Value::dictionary({{"level", Value("high")}}), "uiBuilderISF");
    EXPECT_TRUE(log.contains("attribute level has a value of the wrong type, skipped"));
    player->setValueForAttributeKey(Value("{8, 4}"), "playerSize");
    EXPECT_EQ(player->playerSize(), (gfx::Size{8, 4}));
    player->setValueForAttributeKey(Value::dictionary({{"level", Value(0.0)}}), "uiBuilderISF");
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    pic = rendertest::readBuffer(frame->img());
    EXPECT_EQ(pic.width, 8);
    EXPECT_TRUE(rendertest::near(pic.at(1, 1), rendertest::RGBA{0, 0, 255, 255})) << pic.at(1, 1);

    // The snapshot restores the inputs into another player.
    player->setValueForAttributeKey(Value::dictionary({{"level", Value(1.0)}}), "uiBuilderISF");
    const Value snap = player->createSnapshot();
    EXPECT_EQ(snap["currentSource"]["uiBuilder"], Value::dictionary({{"level", Value(1.0)}}));
    Ref<FilePlayer> other = FilePlayer::make();
    item->removeAttributeForKey("uiBuilderISF");
    other->loadSnapshot(snap);
    EXPECT_EQ(other->valueForAttributeKey("uiBuilderISF"), Value::dictionary({{"level", Value(1.0)}}));

    // Ejected, it renders nothing and the last picture is re-served.
    player->eject();
    EXPECT_FALSE(player->sourcePlayer(9)->allocAndRenderFrame());
}

TEST_F(PlayerTest, FFGLSourceRendersItsParametersAtThePlayerSize) {
    ASSERT_TRUE(kPluginPathSet);
    Ref<KXFile> item =
        KXFileManager::fileAtPathOfType(std::string(FFGL_TEST_PLUGIN_DIR) + "/TestSource.so", kxfiletype::FFGLSource);
    ASSERT_TRUE(item);
    item->setAttribute(Value::dictionary({{"red", Value(0.0)}, {"green", Value(1.0)}}), "uiBuilderFF");
    player->setPlayerSize({12, 6});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), 6);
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
    EXPECT_FALSE(player->sourcePlayer(6)->allocAndRenderFrame());
}
