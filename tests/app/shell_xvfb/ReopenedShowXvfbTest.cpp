// A saved show reopened by another process: a movie with frame codes dropped on a media bin,
// clicked, paused and saved through File > Save As...; a fresh JEXO5 process on the same home
// opens it from File > Open Recent and shows the same frame in "Main Output" without a click.
// The second process matters: a clip is known by a name that only the saving process knew.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../render/RenderTestSupport.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "platform/ui/SavePanel.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

using rendertest::RGBA;

namespace {
constexpr const char* kHome = "JEXO_REOPEN_HOME";
constexpr const char* kExpected = "JEXO_REOPEN_PIXELS";

// Its frame number as a grey level in every pixel (8 a frame, white from frame 32), on a blue
// right half; 40 s long, so a loaded run that pauses late never pauses after a loop back to the
// black first frames.
std::string frameCodeMovie() {
    return mediafix::make("reopen_framecodes_40s.avi",
                          "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=10:d=40,"
                          "geq=lum='N*8':cb=128:cr=128,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill\" "
                          "-c:v mjpeg -q:v 1");
}

// "Main Output" at five points, as "r,g,b" words.
std::string mainOutputPoints() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 8 || p.height < 8) return {};
    std::ostringstream out;
    for (auto [fx, fy] : {std::pair{0.25, 0.5}, {0.75, 0.5}, {0.1, 0.1}, {0.9, 0.9}, {0.5, 0.5}}) {
        const RGBA c = p.at(int(p.width * fx), int(p.height * fy));
        out << int(c.r) << "," << int(c.g) << "," << int(c.b) << " ";
    }
    return out.str();
}

// Within a few levels of each other, point by point.
bool samePoints(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string u, v;
    int n = 0;
    while (x >> u && y >> v) {
        int r1, g1, b1, r2, g2, b2;
        if (std::sscanf(u.c_str(), "%d,%d,%d", &r1, &g1, &b1) != 3 ||
            std::sscanf(v.c_str(), "%d,%d,%d", &r2, &g2, &b2) != 3)
            return false;
        if (std::abs(r1 - r2) > 3 || std::abs(g1 - g2) > 3 || std::abs(b1 - b2) > 3) return false;
        ++n;
    }
    return n == 5;
}

Ref<ui::MenuItem> menuItem(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    Ref<ui::MenuItem> item = top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no " << menu << " > " << title;
    return item;
}

}  // namespace

TEST(ReopenedShowXvfbTest, AnotherProcessReopensTheShowAsItWasSaved) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid);

    // The movie dropped on the bin's grid and its cell clicked.
    const std::string movie = frameCodeMovie();
    ASSERT_FALSE(movie.empty());
    ASSERT_TRUE(shellxvfb::dropAndClickTheFirstClip(*app, *bin, {movie}));
    // The layer's player is asked afresh: the click may give the layer another one.
    Ref<FilePlayer> player;
    ASSERT_TRUE(app->runUntil(
        [&] {
            player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
            return player && player->currentFile() != nullptr;
        },
        20))
        << "the click played nothing";

    // Paused from the source panel's Pause button, so the frame holds still.
    Ref<FilePlayerSourceView> sourceView = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(sourceView);
    ASSERT_TRUE(app->runUntil([&] { return sourceView->stripView() != nullptr; }, 30)) << "no transport strip";
    auto transport = std::dynamic_pointer_cast<MoviePlayerTransportView>(sourceView->stripView());
    ASSERT_TRUE(transport);
    Ref<ui::Window> workspace = c->workspaceWindow();
    const Ref<ButtonUIObjectControl>& pause = transport->playPauseButton();
    const gfx::Point onPause{pause->bounds().midX(), pause->bounds().midY()};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *pause, onPause));
    // Played past its first frames first, so the saved frame is not the one a fresh load shows;
    // on a loaded machine the first frames may take longer than any fixed wait. Frames 0 to 2 are
    // all black (their grey levels lie below video black), and the pause, read on this thread's
    // clock, may land a frame before the one shown: so the movie plays on to frame 5 (grey 28).
    std::string playing;
    ASSERT_TRUE(app->runUntil(
        [&] {
            playing = mainOutputPoints();
            return !playing.empty() && std::atoi(playing.c_str()) >= 20;
        },
        30))
        << "Main Output shows no frame past the first: " << playing;
    // Clicked until the button turns (a click while the strip is still laid out again may land
    // beside it; a turned button is never clicked again), and the frame then holds for half a
    // second, five frames of the movie: two reads a poll apart may show one frame of a movie
    // still playing.
    const Ref<ButtonUIObject> pauseModel = pause->button();
    ASSERT_TRUE(pauseModel);
    const bool playingState = pauseModel->boolValue();
    auto clickedAt = std::chrono::steady_clock::time_point();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (pauseModel->boolValue() != playingState) return true;
            if (std::chrono::steady_clock::now() - clickedAt >= std::chrono::milliseconds(500) &&
                shellxvfb::scrollIntoReach(*workspace, *pause, onPause)) {
                shellxvfb::click(*workspace, *pause, onPause);
                clickedAt = std::chrono::steady_clock::now();
            }
            return pauseModel->boolValue() != playingState;
        },
        20))
        << "the Pause button did not take the click";
    std::string before;
    auto shownSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::string now = mainOutputPoints();
            if (now != before) {
                before = now;
                shownSince = std::chrono::steady_clock::now();
                return false;
            }
            return !before.empty() && before.rfind("0,0,0 ", 0) != 0 &&
                   std::chrono::steady_clock::now() - shownSince >= std::chrono::milliseconds(500);
        },
        30))
        << "Main Output does not settle: " << before;

    // File > Save As... through its panel.
    const std::string folder = ::testing::TempDir() + "/reopen-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{folder + "/Show"}; });
    menuItem(*c, "File", "Save As...")->performAction();
    ui::SavePanel::setTestHandler({});
    ASSERT_TRUE(std::filesystem::exists(folder + "/Show.jexo5"));
    layer.reset();
    player.reset();
    bin.reset();
    grid.reset();
    sourceView.reset();
    transport.reset();
    c->tearDown();

    const int status =
        testenv::spawnSelf({std::string(kHome) + "=" + testenv::homeFolder(), std::string(kExpected) + "=" + before},
                           {"--gtest_filter=ReopenedShowXvfbTest.DISABLED_OpenRecentShowsTheSavedFrame",
                            "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopened show differs from " << before;
}

// The second process: started by the test above, on its home.
TEST(ReopenedShowXvfbTest, DISABLED_OpenRecentShowsTheSavedFrame) {
    const char* home = std::getenv(kHome);
    const char* expected = std::getenv(kExpected);
    ASSERT_TRUE(home && expected);
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, "Show"));
    std::string shown;
    EXPECT_TRUE(app->runUntil([&] { return samePoints(shown = mainOutputPoints(), expected); }, 30))
        << "Main Output shows " << shown << ", saved " << expected << "; " << [] {
               std::ostringstream out;
               for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy()) {
                   auto p = std::dynamic_pointer_cast<FilePlayer>(l->srcController()->filePlayer());
                   Ref<KXFile> f = p ? p->currentFile() : nullptr;
                   out << l->layerNameString() << " plays " << (f ? f->description() : "nothing") << "; ";
               }
               return out.str();
           }();
    c->tearDown();
}
