// Two Hap Q movies made by ffmpeg playing on two layers from the Layers tab's plus button: the
// canvas fetches their frames side by side, each layer shows its own movie in "Main Output"'s
// pass, one deleted while both play leaves the other playing, and the shell's tear-down with a
// movie playing ends cleanly.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/render/controllers/LayerSrcController.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

std::string colourMovie(const std::string& colour) {
    return mediafix::make("fix_hapq_" + colour + ".mov", "ffmpeg -v error -y -f lavfi -i \"color=c=" + colour +
                                                             ":s=64x48:r=30:d=4\" -c:v hap -format hap_q");
}

// The centre of the frame the layer's pass last took from its source.
rendertest::RGBA shown(const Ref<Layer>& layer) {
    Ref<KXTapSend> tap = layer->preFXTap();
    const rendertest::Picture picture = rendertest::readBuffer(tap ? tap->allocAndSafelyGetBuffer() : nullptr);
    return picture.width > 0 ? picture.at(picture.width / 2, picture.height / 2) : rendertest::RGBA{};
}

}  // namespace

TEST(MovieLayersXvfbTest, TwoHapQLayersShowTheirOwnMoviesAndOneDeletedWhilePlayingLeavesTheOther) {
    const std::string red = colourMovie("red"), blue = colourMovie("blue");
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layers[2] = {shellxvfb::newLayerFromTheLayersTab(*app, *c), nullptr};
    ASSERT_TRUE(layers[0]);
    // The second from the same plus button (the tab is showing: the menu item would hide it).
    {
        const Ref<BottomBarPlusMinus>& bar = WorkspaceInspector::mainInstance()->projLayers()->bottomBar();
        bar->updateSprites();
        ASSERT_TRUE(bar->newButton());
        shellxvfb::clickSprite(*c->workspaceWindow(), *bar, *bar->newButton());
        ASSERT_TRUE(app->runUntil([&] { return Canvas::mainCanvas()->layerArray()->count() == 2; }, 10));
        layers[1] = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(1);
    }
    ASSERT_TRUE(layers[1]);
    ASSERT_NE(layers[1], layers[0]);
    const std::string movies[2] = {red, blue};
    for (int i = 0; i < 2; ++i) {
        auto player = std::dynamic_pointer_cast<FilePlayer>(layers[i]->srcController()->filePlayer());
        ASSERT_TRUE(player);
        player->loadFile(KXFileManager::fileAtPathOfType(movies[i], kxfiletype::Movie));
    }
    ASSERT_TRUE(app->runUntil([&] { return layers[0]->fetchesMovieFrames() && layers[1]->fetchesMovieFrames(); }, 20))
        << "both layers play movies, so the canvas fetches them side by side";
    const rendertest::RGBA want[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(app->runUntil([&] { return rendertest::near(shown(layers[i]), want[i], 24); }, 20))
            << "layer " << i << " shows " << shown(layers[i]);

    // Both keep playing side by side: new frames on each, pass after pass.
    Ref<KXBuffer> last[2];
    int fresh[2] = {0, 0};
    EXPECT_TRUE(app->runUntil(
        [&] {
            for (int i = 0; i < 2; ++i) {
                Ref<KXBuffer> now = layers[i]->preFXTap()->allocAndSafelyGetBuffer();
                if (now && now != last[i]) ++fresh[i];
                last[i] = now;
            }
            return fresh[0] >= 6 && fresh[1] >= 6;
        },
        20))
        << fresh[0] << " and " << fresh[1] << " new frames";

    // One deleted while both play: the other's frames keep coming.
    canvascontrol::deleteLayer(layers[1]);
    Ref<KXTapSend> tap = layers[0]->preFXTap();
    ASSERT_TRUE(tap);
    Ref<KXBuffer> before = tap->allocAndSafelyGetBuffer();
    EXPECT_TRUE(app->runUntil(
        [&] {
            Ref<KXBuffer> now = tap->allocAndSafelyGetBuffer();
            return now && now != before && rendertest::near(shown(layers[0]), want[0], 24);
        },
        20));
    EXPECT_TRUE(layers[1]->deleted());
    c->tearDown();
}
