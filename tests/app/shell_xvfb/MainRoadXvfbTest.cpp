// The main road on a real X server, driven through the windows: File > New Media Bin, a movie
// made by ffmpeg dropped on the bin's grid shows its thumbnail, and a click on its cell plays it
// on the bin's layer in "Main Output". Screenshots of each step are kept as PNGs in the test's
// temporary folder.

#include <gtest/gtest.h>

#include <algorithm>

#include "../render/RenderTestSupport.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"

using rendertest::RGBA;

namespace {
// Red on the left half, blue on the right: a flip, an inversion or a fade each shows.
std::string halvesMovie() {
    return mediafix::make("mainroad_halves.avi",
                          "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=64x48:r=10:d=4,"
                          "drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill\" -c:v mjpeg -q:v 1");
}

// "Main Output" at a quarter and three quarters of its width, half way down.
std::vector<RGBA> mainOutputHalves() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 8 || p.height < 8) return {};
    return {p.at(p.width / 4, p.height / 2), p.at(p.width * 3 / 4, p.height / 2)};
}

// Whether "Main Output" shows these colours left and right (within the tolerance); `seen` keeps
// what it showed last for the failure message.
bool mainOutputShows(const RGBA& left, const RGBA& right, std::vector<RGBA>& seen, int tolerance = 40) {
    seen = mainOutputHalves();
    return seen.size() == 2 && rendertest::near(seen[0], left, tolerance) &&
           rendertest::near(seen[1], right, tolerance);
}

bool hasThumbnail(const Ref<KXFile>& file) {
    if (!file->copyLockRetainedIcon().empty()) return true;
    auto clip = std::dynamic_pointer_cast<KXFileClip>(file);
    Ref<KXFile> media = clip ? clip->mediaFile() : nullptr;
    return media && !media->copyLockRetainedIcon().empty();
}

// The grid's sprite of that cell (nullptr when it has none).
Ref<KXSprite> cellSprite(MediaBrowserTriggerView& grid, long cell) {
    grid.resizeView();
    for (const Ref<KXSprite>& s : grid.spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->userInfo().toInt(-1) == cell) return s;
    return nullptr;
}
}  // namespace

TEST(MainRoadXvfbTest, AMovieFromTheBinPlaysThroughTheWindows) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const RGBA red{254, 0, 0, 255}, blue{0, 0, 254, 255};

    // The layer the bin plays on, from the Layers tab's plus button; File > New Media Bin.
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> binWindow = bin->dragTabWindow();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid && grid->window() == binWindow.get());
    ASSERT_EQ(grid->currentLayer(), layer);

    // The movie dropped from a file manager onto the grid; its thumbnail comes.
    const std::string movie = halvesMovie();
    ASSERT_FALSE(movie.empty());
    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    drag->writeFilePaths({movie});
    ui::DraggingInfo info;
    info.pasteboard = drag;
    ASSERT_NE(grid->draggingEntered(info), ui::kDragOperationNone);
    ASSERT_TRUE(grid->performDragOperation(info));
    grid->concludeDragOperation(info);
    ASSERT_TRUE(app->runUntil([&] { return grid->nonEmptyClips().size() == 1; }, 20));
    const Ref<KXFile> clip = grid->nonEmptyClips().front();
    EXPECT_TRUE(app->runUntil([&] { return hasThumbnail(clip); }, 20)) << "no thumbnail for " << clip->fileName();
    // The screen shows the thumbnail's red and blue halves in the grid.
    Ref<KXSprite> cell = cellSprite(*grid, 0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(app->runUntil(
        [&] {
            grid->setNeedsDisplay(true);
            const std::vector<uint32_t> shown = shellxvfb::onScreen(*grid);
            auto has = [&](uint32_t rgb) {
                return std::any_of(shown.begin(), shown.end(), [&](uint32_t p) {
                    return rendertest::near(RGBA{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255},
                                            RGBA{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}, 40);
                });
            };
            return has(0xFE0000) && has(0x0000FE);
        },
        20))
        << "no red and blue thumbnail on screen";
    EXPECT_TRUE(shellxvfb::saveScreenshot(*grid, "mainroad-1-bin"));

    // A click on its cell plays it: "Main Output" shows its red and blue halves.
    shellxvfb::clickSprite(*binWindow, *grid, *cell);
    std::vector<RGBA> seen;
    EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(red, blue, seen); }, 20))
        << "Main Output " << ::testing::PrintToString(seen);
    c->tearDown();
}
