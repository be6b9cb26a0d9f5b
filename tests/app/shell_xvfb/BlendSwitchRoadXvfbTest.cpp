// A layer blended by "Addition.fs" while another layer changes what it plays, on a real X server
// through the windows: Output > New Test Pattern Layer, the GLSL mode chosen in its composition
// tab, a layer from the Layers tab, a picture and a movie dropped on a media bin and their cells
// clicked in turn while the display link renders. After each click the programs of the shapes
// drawn before it are left idle past their purge age (on a clock of the test's) and purged on
// the display link's thread, as the canvas's housekeeping does there in a show: the display link
// must go on drawing.

#include <gtest/gtest.h>

#include <atomic>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/panels/CompositeeTab.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/kits/glkit/FakeClock.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::string redPicture() {
    const std::string path = testenv::makeTempFolder("blendroad") + "/red.png";
    if (std::system(("convert -size 320x240 xc:'#ff0000' '" + path + "' >/dev/null 2>&1").c_str()) != 0) return {};
    return path;
}

std::string blueMovie() {
    return mediafix::make("blendroad_blue.avi",
                          "ffmpeg -v error -y -f lavfi -i \"color=c=blue:s=640x480:r=30:d=4\" -c:v mjpeg -q:v 2");
}

// The bin's cell of that index once it shows a clip (null until then).
Ref<KXSprite> cellAt(MediaBrowserTriggerView& grid, int index) {
    grid.resizeView();
    for (const Ref<KXSprite>& s : grid.spriteManager()->spriteArray()->lockCreateArrayCopy()) {
        auto file = std::dynamic_pointer_cast<KXFile>(s->NRUserInfo());
        if (s->userInfo().toInt(-1) == index && file && !file->isEmptyFile()) return s;
    }
    return nullptr;
}

}  // namespace

TEST(BlendSwitchRoadXvfbTest, ClickingBinCellsUnderAnAdditionBlendKeepsTheShowRunning) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    const std::string picture = redPicture(), movie = blueMovie();
    ASSERT_FALSE(picture.empty());
    ASSERT_FALSE(movie.empty());
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto purgeClock = FakeClock::make();
    GLSLCompRecipe::setPurgeClock(purgeClock);
    std::atomic<int> purges{0};  // outlives the draw hook that counts in it
    struct Restore {
        ~Restore() {
            GLSLCompRecipe::setDrawHook(nullptr);
            GLSLCompRecipe::setPurgeClock(nullptr);
        }
    } restore;
    Ref<Compositor> compositor = Canvas::mainCanvas()->compositor();
    ASSERT_TRUE(compositor);
    // Until the display link has drawn that many more frames of the blend.
    auto drawsOn = [&](uint64_t frames) {
        const uint64_t drawn = compositor->framesDrawn();
        return app->runUntil([&] { return compositor->framesDrawn() >= drawn + frames; }, 20);
    };

    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    Ref<CompositeeController> controller = tab.panels->compositeeTab()->controller();
    ASSERT_TRUE(controller);
    // The pop-up lists the GLSL modes once their first scan, run beside the launch, is in.
    Ref<KXMenuItemRep> addition;
    ASSERT_TRUE(app->runUntil(
        [&] { return (addition = controller->compModePopUpButton()->itemWithTitle("Addition.fs")) != nullptr; }, 60))
        << "the composition modes never listed Addition.fs";
    controller->compModePopUpButton()->selectItem(addition, true);
    ASSERT_EQ(controller->compositee()->glslCompName(), "Addition.fs");

    Ref<Layer> layer;
    Ref<MediaBrowser> bin;
    ASSERT_TRUE(shellxvfb::newLayerWithABinPlayingOnIt(*app, *c, layer, bin));
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(shellxvfb::dropOnGrid(*grid, {picture, movie}));
    Ref<KXSprite> cells[2];
    ASSERT_TRUE(app->runUntil(
        [&] {
            cells[0] = cellAt(*grid, 0);
            cells[1] = cellAt(*grid, 1);
            return cells[0] && cells[1];
        },
        20));

    Ref<Object> playing;
    for (int click = 0; click < 16; ++click) {
        shellxvfb::clickSprite(*bin->dragTabWindow(), *grid, *cells[click % 2]);
        ASSERT_TRUE(app->runUntil(
            [&] {
                auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
                if (!player || player->loading() || !player->currentFile() || player->currentFile() == playing)
                    return false;
                playing = player->currentFile();
                return true;
            },
            20))
            << "click " << click;
        ASSERT_TRUE(drawsOn(2)) << "click " << click;
        // The next draw restarts the idle time of its own shape, then purges the others.
        purgeClock->advance(GLSLCompRecipe::kPurgeAge + 1);
        purges = 0;
        GLSLCompRecipe::setDrawHook([&] {
            if (purges.exchange(1) == 0) GLSLCompRecipe::housekeeping();
        });
        ASSERT_TRUE(drawsOn(2)) << "after the purge of click " << click;
        GLSLCompRecipe::setDrawHook(nullptr);
        EXPECT_EQ(purges.load(), 1);
    }
}
