// The performer's whole road on a real X server, from an empty home, with mouse and key events:
// File > New, a movie with frame codes dropped on a media bin and its cell clicked, Invert from
// the effects panel at a quarter mix, the opacity slider moved, its receiver learnt with Detect
// from liblo's oscsend and moved by it, the windowed output opened with "Use on launch", File >
// Save As..., and a quit by closing the main window (answering its question). A second process
// on the same home opens the show from File > Open Recent: the output window is back, and it and
// "Main Output" show the saved frame without a click.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../render/RenderTestSupport.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/SavePanel.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

using rendertest::RGBA;
using shellxvfb::describe;

namespace {
constexpr const char* kHome = "JEXO_ROAD_HOME";
constexpr const char* kMainPoints = "JEXO_ROAD_MAIN";
constexpr const char* kWindowPoints = "JEXO_ROAD_WINDOW";
// Inside the movie's halves and away from the edges, where an output window of another shape
// than the canvas shows bars.
const std::pair<double, double> kPoints[] = {{0.25, 0.5}, {0.75, 0.5}, {0.3, 0.42}, {0.7, 0.58}, {0.2, 0.55}};

// Its frame number as a grey level in every pixel (8 a frame), on a blue right half.
std::string frameCodeMovie() {
    return mediafix::make("road_framecodes.avi",
                          "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=10:d=4,"
                          "geq=lum='N*8':cb=128:cr=128,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill\" "
                          "-c:v mjpeg -q:v 1");
}

std::string words(const std::vector<RGBA>& points) {
    std::ostringstream out;
    for (const RGBA& c : points) out << int(c.r) << "," << int(c.g) << "," << int(c.b) << " ";
    return out.str();
}

// "Main Output" at five points.
std::string mainOutputPoints() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    if (p.width < 8 || p.height < 8) return {};
    std::vector<RGBA> out;
    for (auto [fx, fy] : kPoints) out.push_back(p.at(int(p.width * fx), int(p.height * fy)));
    return words(out);
}

// The canvas's output window once it is on screen and has drawn a few frames.
Ref<CanvasWindowGLView> drawingOutputView() {
    Ref<CanvasWindowGLView> view;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (auto w = d->windowArray()->lockFirstObject())
            if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) view = win->canvasView();
    });
    if (!view || !view->window() || !view->window()->isExposed() || view->framesDrawn() <= 2) return nullptr;
    return view;
}

// Every output window of the canvas: its frame, whether it is exposed, frames drawn and the
// centre of the view's last frame, then the X stacking, for a failure's message.
std::string describeOutputWindows() {
    std::ostringstream out;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        d->windowArray()->lockForEach([&](const Ref<CanvasWindowPtr>& w) {
            auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window());
            Ref<CanvasWindowGLView> view = win ? win->canvasView() : nullptr;
            out << "window";
            if (!view || !view->window()) {
                out << " without a view; ";
                return;
            }
            const Ref<ui::Image> frame = view->lastFrame();
            out << " at " << shellxvfb::describe(view->window()->frame())
                << (view->window()->isExposed() ? " exposed, " : " not exposed, ") << view->framesDrawn()
                << " frames drawn, " << view->framesShown() << " shown, last frame centre 0x" << std::hex
                << (frame && frame->width() > 0 ? frame->rgbaAt(frame->width() / 2, frame->height() / 2) >> 8 : 0u)
                << std::dec << "; ";
        });
    });
    return out.str() + "\n" + xshot::stacking();
}

// The output window on screen at the same five points (rows counted from the top).
std::string outputWindowPoints() {
    Ref<CanvasWindowGLView> view = drawingOutputView();
    if (!view) return {};
    const std::vector<uint32_t> shown = shellxvfb::onScreen(*view);
    const int w = int(view->bounds().width()), h = int(view->bounds().height());
    if (w < 8 || h < 8 || shown.size() != size_t(w) * size_t(h)) return {};
    std::vector<RGBA> out;
    for (auto [fx, fy] : kPoints) {
        const uint32_t p = shown[size_t(int(h * (1 - fy)) % h) * size_t(w) + size_t(int(w * fx))];
        out.push_back(RGBA{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
    }
    return words(out);
}

// Within `tolerance` levels of each other, point by point.
bool samePoints(const std::string& a, const std::string& b, int tolerance) {
    std::istringstream x(a), y(b);
    std::string u, v;
    int n = 0;
    while (x >> u && y >> v) {
        int r1, g1, b1, r2, g2, b2;
        if (std::sscanf(u.c_str(), "%d,%d,%d", &r1, &g1, &b1) != 3 ||
            std::sscanf(v.c_str(), "%d,%d,%d", &r2, &g2, &b2) != 3)
            return false;
        if (std::abs(r1 - r2) > tolerance || std::abs(g1 - g2) > tolerance || std::abs(b1 - b2) > tolerance)
            return false;
        ++n;
    }
    return n == 5;
}

// Points read until two readings in a row agree and are not black.
bool settled(const std::function<std::string()>& read, std::string& points) {
    std::string previous;
    return ui::Application::sharedApplication()->runUntil(
        [&] {
            previous = points;
            points = read();
            return !points.empty() && points == previous && points.rfind("0,0,0 ", 0) != 0;
        },
        20);
}

// Main Output and the output window, each read until it settles, again while they differ: on a
// loaded machine the canvas may still show a frame from before the pause when it is first read.
bool settledAlike(std::string& main, std::string& window) {
    for (int reading = 0; reading < 5; ++reading) {
        if (!settled(mainOutputPoints, main) || !settled(outputWindowPoints, window)) return false;
        if (samePoints(main, window, 8)) return true;
    }
    return false;
}

Ref<ui::MenuItem> menuItem(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    Ref<ui::MenuItem> item = top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no " << menu << " > " << title;
    return item;
}
}  // namespace

TEST(PerformerRoadXvfbTest, TheWholeShowComesBackInAnotherProcessWithoutAClick) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    menuItem(*c, "File", "New")->performAction();

    // A layer from the Layers tab's plus button, a bin playing on it (chosen in the bin's layer
    // pop-up), the movie dropped on its grid and its cell clicked.
    Ref<Layer> layer;
    Ref<MediaBrowser> bin;
    ASSERT_TRUE(shellxvfb::newLayerWithABinPlayingOnIt(*app, *c, layer, bin));
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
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
        << "the click played nothing; the grid plays on "
        << (grid->currentLayer() ? grid->currentLayer()->layerNameString() : "no layer");

    // The layer's panels in the workspace inspector.
    Ref<FilePlayerSourceView> sourceView = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(sourceView);
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    Ref<ui::Window> workspace = c->workspaceWindow();

    // Color Effect > Invert from the effects panel's pop-up, its Wet/Dry slider clicked at a quarter.
    Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets && assets->window() == workspace.get());
    const gfx::Point onAssets{assets->bounds().width() / 3, assets->bounds().height() / 2};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *assets, onAssets));
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("Color Effect");
        return group && group->submenu() ? group->submenu()->itemWithTitle("Invert") : nullptr;
    });
    shellxvfb::click(*workspace, *assets, onAssets);
    ui::Menu::setTestHandler(nullptr);
    ASSERT_EQ(layer->fxController()->chain()->count(), 1);
    Ref<VidFXObjectView> effectView;
    ASSERT_TRUE(app->runUntil(
        [&] {
            return (effectView = shellxvfb::findSubview<VidFXObjectView>(panels->fxTab()->contentView())) != nullptr;
        },
        10))
        << "no effect view";
    const Ref<SliderUIObjectControl>& mix = effectView->wetDrySlider();
    ASSERT_TRUE(mix);
    ASSERT_TRUE(app->runUntil([&] { return mix->bounds().width() > 40 && mix->window() == workspace.get(); }, 10))
        << "the Wet/Dry slider is not laid out: " << describe(mix->frame());
    const gfx::Point quarterMix{mix->bounds().width() / 4, mix->bounds().midY()};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *mix, quarterMix));
    shellxvfb::click(*workspace, *mix, quarterMix);
    const double wetDry = mix->slider()->value();
    EXPECT_GT(wetDry, 0.1);
    EXPECT_LT(wetDry, 0.45);

    // The opacity slider clicked at three quarters, then Shift-clicked: its inspector learns the
    // address oscsend sends with Detect, and the next value moves it.
    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    ASSERT_TRUE(comp);
    const Ref<SliderUIObjectControl>& opacity = comp->alphaSlider();
    const gfx::Point threeQuarters{opacity->bounds().width() * 3 / 4, opacity->bounds().midY()};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *opacity, threeQuarters));
    shellxvfb::click(*workspace, *opacity, threeQuarters);
    EXPECT_GT(layer->compController()->compositee()->opacity(), 0.5);
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    Ref<SliderUIObject> slider = opacity->slider();
    Ref<SliderInspector> inspector = SliderInspector::install();
    ASSERT_TRUE(shellxvfb::shiftClickUntilInspected(*app, *workspace, *opacity, threeQuarters, *inspector, slider));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, inspectorWindow));
    // JEXO5 > Preferences... > OSC: "+" adds an input (a native button: synthetic mouse events do
    // not reach it, nor the Detect button below).
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc);
    constexpr long kOSC = 7;
    Ref<J5OSCPrefsController> oscPane = shellxvfb::openPreferencesPane<J5OSCPrefsController>(*c, kOSC);
    ASSERT_TRUE(oscPane);
    Ref<ui::Button> plus = shellxvfb::findSubview<ui::Button>(oscPane->view(), [](ui::Button& b) {
        return b.title() == "+" && b.frame().origin == gfx::Point{10, 374};
    });
    ASSERT_TRUE(plus);
    const size_t inputs = osc->inputs().size();
    plus->performClick();
    ASSERT_EQ(osc->inputs().size(), inputs + 1);
    const uint16_t port = osc->inputs().back()->port();
    J5PrefsController::sharedController()->window()->orderOut();
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, SliderInspector::kReceivers));
    inspector->valueController->detectButton->toggle();
    ASSERT_TRUE(app->runUntil([&] { return slider->receiverArray()->lockCount() == 1u; }, 10));
    const Ref<KXNodeReceiver> learner = slider->receiverArray()->lockFirstObject();
    ASSERT_EQ(devtest::oscsend(port, "/road/opacity", "f", "0.9"), 0);
    // The flag drops on the input's thread just before the source is set.
    EXPECT_TRUE(app->runUntil(
        [&] { return !learner->detectFlag() && learner->srcString().find("road/opacity") != std::string::npos; }, 20))
        << "Detect learnt \"" << learner->srcString() << "\"";
    ASSERT_EQ(devtest::oscsend(port, "/road/opacity", "f", "0.6"), 0);
    EXPECT_TRUE(app->runUntil([&] { return std::abs(slider->value() - 0.6) < 1e-6; }, 20))
        << "the slider is at " << slider->value();
    shellxvfb::guideShot(*inspectorWindow, "guide-05-detect");

    // Output > Output Setup: "Windowed" and "Use on launch".
    menuItem(*c, "Output", "Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    for (const char* title : {"Windowed", "Use on launch"}) {
        Ref<ui::Button> b = shellxvfb::findSubview<ui::Button>(setup->window()->contentView(), [&](ui::Button& b) {
            return b.title() == title && !b.isHiddenOrHasHiddenAncestor();
        });
        ASSERT_TRUE(b) << "no " << title;
        b->performClick();
    }
    ASSERT_TRUE(setup->showsWindowedOutput());
    EXPECT_TRUE(setup->useOnLaunch(ProjCanvas::kWindowedTab));
    ASSERT_TRUE(app->runUntil([&] { return drawingOutputView() != nullptr; }, 20)) << "no output window drawing";

    // Paused from the source panel's Pause button after a while, so the saved frame is not the
    // first one and holds still.
    ASSERT_TRUE(app->runUntil([&] { return sourceView->stripView() != nullptr; }, 30)) << "no transport strip";
    auto transport = std::dynamic_pointer_cast<MoviePlayerTransportView>(sourceView->stripView());
    ASSERT_TRUE(transport);
    const Ref<ButtonUIObjectControl>& pause = transport->playPauseButton();
    const gfx::Point onPause{pause->bounds().midX(), pause->bounds().midY()};
    ASSERT_TRUE(shellxvfb::scrollIntoReach(*workspace, *pause, onPause));
    shellxvfb::click(*workspace, *pause, onPause);
    std::string mainBefore, windowBefore;
    ASSERT_TRUE(settledAlike(mainBefore, windowBefore)) << mainBefore << "/ " << windowBefore;

    // File > Save As... through its panel.
    const std::string folder = ::testing::TempDir() + "/road-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{folder + "/Road"}; });
    menuItem(*c, "File", "Save As...")->performAction();
    ui::SavePanel::setTestHandler({});
    ASSERT_TRUE(std::filesystem::exists(folder + "/Road.jexo5"));

    // Closing the main window asks; "Yep" (or "Don't Save") quits, saving the window set.
    {
        logging::Capture log;
        setAlertTestAnswer(kAlertOtherReturn);
        c->mainWindow()->performClose();
        app->processEvents(0.05);
        EXPECT_TRUE(log.contains("JEXO ready to quit")) << "the close did not quit";
        EXPECT_TRUE(log.contains("JEXO5 saved its window set and settings"));
        setAlertTestAnswer(kAlertDefaultReturn);
    }
    layer.reset();
    player.reset();
    bin.reset();
    grid.reset();
    panels.reset();
    sourceView.reset();
    transport.reset();
    effectView.reset();
    c->tearDown();

    const int status = testenv::spawnSelf(
        {std::string(kHome) + "=" + testenv::homeFolder(), std::string(kMainPoints) + "=" + mainBefore,
         std::string(kWindowPoints) + "=" + windowBefore},
        {"--gtest_filter=PerformerRoadXvfbTest.DISABLED_OpenRecentShowsTheSavedShow",
         "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the reopened show differs from " << mainBefore << "/ " << windowBefore;
}

// The second process: started by the test above, on its home.
TEST(PerformerRoadXvfbTest, DISABLED_OpenRecentShowsTheSavedShow) {
    const char* home = std::getenv(kHome);
    const char* mainExpected = std::getenv(kMainPoints);
    const char* windowExpected = std::getenv(kWindowPoints);
    ASSERT_TRUE(home && mainExpected && windowExpected);
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, "Road"));
    EXPECT_TRUE(app->runUntil([&] { return drawingOutputView() != nullptr; }, 20)) << "the output window is not back";
    std::string shown;
    EXPECT_TRUE(app->runUntil([&] { return samePoints(shown = mainOutputPoints(), mainExpected, 3); }, 30))
        << "Main Output shows " << shown << ", saved " << mainExpected;
    EXPECT_TRUE(app->runUntil([&] { return samePoints(shown = outputWindowPoints(), windowExpected, 8); }, 30))
        << "the output window shows " << shown << ", saved " << windowExpected << "; " << describeOutputWindows();
    c->tearDown();
}
