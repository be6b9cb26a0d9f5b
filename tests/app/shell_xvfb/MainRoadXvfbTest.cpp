// The main road on a real X server, driven through the windows: File > New Media Bin, a movie
// made by ffmpeg dropped on the bin's grid shows its thumbnail, and a click on its cell plays it
// on the bin's layer in "Main Output"; its row in the Layers tab shows its panels, Invert from
// the effects panel's asset pop-up inverts it, the opacity slider fades it, and bound to an OSC
// address in its inspector's receive table it follows liblo's oscsend; the windowed output opened
// from Output Setup shows the same frames; File > Save, a relaunch and File > Open... bring the
// layer, its effect and opacity, the bin's clip and the output window back. Screenshots of each
// step go to JEXO_SCREENSHOT_DIR when it is set, the user guide's among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "../render/RenderTestSupport.h"
#include "app/devices/J5OSCManager.h"
#include "app/effects/core/VidFXChain.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerTabStrip.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Screen.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/devices/DevicesTestSupport.h"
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

using shellxvfb::reaches;
using shellxvfb::scrollIntoReach;
using shellxvfb::wheelUntil;

Ref<ui::MenuItem> fileItem(AppController& c, const std::string& title) {
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    Ref<ui::MenuItem> item = file && file->submenu() ? file->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no File > " << title;
    return item ? item : ui::MenuItem::separatorItem();
}

// The grid's sprite of that cell (nullptr when it has none).
Ref<KXSprite> cellSprite(MediaBrowserTriggerView& grid, long cell) {
    grid.resizeView();
    for (const Ref<KXSprite>& s : grid.spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->userInfo().toInt(-1) == cell) return s;
    return nullptr;
}

// The canvas's output window once it is on screen and has drawn a few frames.
bool outputWindowDraws(Ref<CanvasWindowGLView>& outputView) {
    outputView.reset();
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (auto w = d->windowArray()->lockFirstObject())
            if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) outputView = win->canvasView();
    });
    return outputView && outputView->window() && outputView->window()->isExposed() && outputView->framesDrawn() > 2;
}
}  // namespace

TEST(MainRoadXvfbTest, AMovieFromTheBinPlaysThroughTheWindows) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const RGBA red{254, 0, 0, 255}, blue{0, 0, 254, 255};
    // The starting-point window up first: coming up later, it would cover the bin's grid.
    ASSERT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 60));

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
    ASSERT_TRUE(shellxvfb::dropOnGrid(*grid, {movie}));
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
    shellxvfb::guideShot(*binWindow, "guide-02-bin");

    // A click on its cell plays it: "Main Output" shows its red and blue halves.
    shellxvfb::clickSprite(*binWindow, *grid, *cell);
    std::vector<RGBA> seen;
    EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(red, blue, seen); }, 20))
        << "Main Output " << ::testing::PrintToString(seen);

    // A click on the layer's row in the Layers tab, still showing since the plus button's click,
    // shows its source, effects and composition panels in the workspace window. (Windows >
    // Workspace Inspector again would hide the window.)
    Ref<ui::Window> workspaceWindow = c->workspaceWindow();
    const Ref<KXNSOutlineView>& outline = WorkspaceInspector::mainInstance()->projLayers()->outlineView();
    ASSERT_TRUE(app->runUntil(
        [&] { return outline->window() == workspaceWindow.get() && outline->rowForItem(layer) >= 0; }, 10));
    const gfx::Rect row = outline->rectOfRow(outline->rowForItem(layer));
    shellxvfb::click(*workspaceWindow, *outline, {row.midX(), row.midY()});
    Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get());
    ASSERT_TRUE(panels);
    ASSERT_TRUE(app->runUntil([&] { return shellxvfb::layerShownInWorkspace(*c, panels); }, 10));
    EXPECT_TRUE(workspaceWindow->isVisible()) << "the panels show in a hidden window";
    shellxvfb::guideShot(*workspaceWindow, "guide-03-layer-tabs",
                         LayerTabStripInspector::sharedInspector()->objectView().get());
    // Taller than the screen with the panels in it, the workspace window fits the screen and
    // scrolls: the wheel brings its last panel into reach and takes it back to the top.
    const gfx::Rect screen = ui::Screen::screens().front()->visibleFrame();
    EXPECT_TRUE(screen.containsRect(workspaceWindow->frame()));
    const Ref<ObjectChain> chain = InspectorChainManager::mainInstance()->workspaceChain();
    Ref<ui::View> last = chain->itemArray()->lockCreateArrayCopy().back()->objectView();
    ASSERT_TRUE(last);
    ASSERT_GT(chain->chainView()->frame().height(), workspaceWindow->frame().height());
    const gfx::Point inLast{last->bounds().midX(), last->bounds().midY()};
    EXPECT_FALSE(reaches(*workspaceWindow, *last, inLast)) << "the last panel shows before any scrolling";
    EXPECT_TRUE(wheelUntil(*workspaceWindow, -3, [&] { return reaches(*workspaceWindow, *last, inLast); }))
        << "the wheel does not bring the last panel into reach";
    EXPECT_TRUE(shellxvfb::saveScreenshot("mainroad-2-scrolled"));
    Ref<ui::View> first = chain->itemArray()->lockFirstObject()->objectView();
    const gfx::Point inFirst{first->bounds().midX(), first->bounds().maxY() - 4};
    EXPECT_TRUE(wheelUntil(*workspaceWindow, 3, [&] { return reaches(*workspaceWindow, *first, inFirst); }));

    // The source panel shows the movie's transport strip: a click on Pause (a button control,
    // once it is in reach) pauses the movie, a click on the time slider moves it there, and Pause
    // again plays it on.
    Ref<FilePlayerSourceView> sourceView =
        shellxvfb::findSubview<FilePlayerSourceView>(panels->srcTab()->contentView());
    ASSERT_TRUE(sourceView);
    ASSERT_TRUE(app->runUntil([&] { return sourceView->stripView() != nullptr; }, 30)) << "no transport strip";
    auto transport = std::dynamic_pointer_cast<MoviePlayerTransportView>(sourceView->stripView());
    ASSERT_TRUE(transport);
    auto moviePlayer = std::dynamic_pointer_cast<MediaPlayerAVF>(
        std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer())->currentSource());
    ASSERT_TRUE(moviePlayer);
    EXPECT_FALSE(moviePlayer->paused());
    const Ref<ButtonUIObjectControl>& pause = transport->playPauseButton();
    const gfx::Point onPause{pause->bounds().midX(), pause->bounds().midY()};
    ASSERT_TRUE(scrollIntoReach(*workspaceWindow, *pause, onPause)) << "the Pause button is out of reach";
    shellxvfb::click(*workspaceWindow, *pause, onPause);
    EXPECT_TRUE(moviePlayer->paused());
    const Ref<SliderUIObjectControl>& time = transport->timeSlider();
    const gfx::Point onTime{time->bounds().width() / 2, time->bounds().midY()};
    ASSERT_TRUE(reaches(*workspaceWindow, *time, onTime)) << "the time slider is out of reach";
    shellxvfb::click(*workspaceWindow, *time, onTime);
    EXPECT_TRUE(app->runUntil([&] { return moviePlayer->currentTime() > 0.2 * moviePlayer->duration(); }, 30))
        << moviePlayer->currentTime() << " of " << moviePlayer->duration();
    EXPECT_TRUE(app->runUntil([&] { return pause->state() == ui::ControlState::On; }, 30)) << "the strip shows it";
    ASSERT_TRUE(reaches(*workspaceWindow, *pause, onPause)) << "the Pause button is out of reach";
    shellxvfb::click(*workspaceWindow, *pause, onPause);
    EXPECT_FALSE(moviePlayer->paused());
    EXPECT_TRUE(wheelUntil(*workspaceWindow, 3, [&] { return reaches(*workspaceWindow, *first, inFirst); }));

    // Color Effect > Invert from the effects panel's asset pop-up inverts the halves.
    Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets && assets->window() == workspaceWindow.get());
    const gfx::Point onAssets{assets->bounds().width() / 3, assets->bounds().height() / 2};
    ASSERT_TRUE(scrollIntoReach(*workspaceWindow, *assets, onAssets))
        << "the wheel does not bring the effects pop-up into reach";
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("Color Effect");
        return group && group->submenu() ? group->submenu()->itemWithTitle("Invert") : nullptr;
    });
    shellxvfb::click(*workspaceWindow, *assets, onAssets);
    ui::Menu::setTestHandler(nullptr);
    ASSERT_EQ(layer->fxController()->chain()->count(), 1);
    const RGBA cyan{1, 255, 255, 255}, yellow{255, 255, 1, 255};
    EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(cyan, yellow, seen); }, 20))
        << "Main Output " << ::testing::PrintToString(seen);
    EXPECT_TRUE(shellxvfb::saveScreenshot("mainroad-2-effects"));

    // A click at a quarter of the composition panel's opacity slider fades them.
    Ref<CompositeeControllerView> comp = panels->compositeeTab()->controllerView();
    ASSERT_TRUE(comp && comp->window() == workspaceWindow.get());
    const Ref<SliderUIObjectControl>& opacity = comp->alphaSlider();
    const gfx::Point quarter{opacity->bounds().width() / 4, opacity->bounds().midY()};
    ASSERT_TRUE(scrollIntoReach(*workspaceWindow, *opacity, quarter));
    shellxvfb::click(*workspaceWindow, *opacity, quarter);
    const double alpha = layer->compController()->compositee()->opacity();
    EXPECT_GT(alpha, 0.1);
    EXPECT_LT(alpha, 0.5);
    const auto faded = [](const RGBA& p, double a) {
        return RGBA{uint8_t(p.r * a + 0.5), uint8_t(p.g * a + 0.5), uint8_t(p.b * a + 0.5), 255};
    };
    EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(faded(cyan, alpha), faded(yellow, alpha), seen, 12); }, 20))
        << "Main Output " << ::testing::PrintToString(seen) << " at opacity " << alpha;
    shellxvfb::guideShot(*workspaceWindow, "guide-04-effect",
                         LayerFXControllerInspector::sharedInspector()->objectView().get());

    // A Shift-click on the slider shows "Slider Inspector" in Windows > Inspector; a row added to
    // its receive table and given an OSC path binds the slider.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    Ref<SliderUIObject> slider = opacity->slider();
    Ref<SliderInspector> inspector = SliderInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const gfx::Point at = opacity->convertPointToView(quarter, nullptr);
            workspaceWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
            workspaceWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
            return inspector->firstInspectedObject() == slider;
        },
        10));
    EXPECT_EQ(inspector->name(), "Slider Inspector");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, inspectorWindow));
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, SliderInspector::kReceivers));
    const size_t receivers = slider->receiverArray()->lockCount();
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->valueController->addButton));
    ASSERT_EQ(slider->receiverArray()->lockCount(), receivers + 1);
    KXNSTableView& rows = *inspector->valueTable;
    ASSERT_TRUE(app->runUntil([&] { return rows.numberOfRows() == long(receivers + 1); }, 5));
    rows.editColumn(rows.columnWithIdentifier("path"), long(receivers), true);
    ASSERT_TRUE(rows.currentEditor());
    rows.currentEditor()->setStringValue("/OSC/mainroad/opacity");
    rows.textDidEndEditing({ui::kTextMovementReturn});
    EXPECT_TRUE(shellxvfb::saveScreenshot(*inspectorWindow->contentView(), "mainroad-3-receiver"));

    // liblo's oscsend to an OSC input on 127.0.0.1 moves the slider, and the pixels follow. The
    // input is made as the OSC tests make theirs (its preference pane is not driven here).
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "mainroad");
    ASSERT_TRUE(input);
    for (const char* value : {"0.5", "0.75"}) {
        ASSERT_EQ(devtest::oscsend(input->port(), "/mainroad/opacity", "f", value), 0);
        const double a = std::stod(value);
        EXPECT_TRUE(app->runUntil([&] { return std::abs(slider->value() - a) < 1e-6; }, 20))
            << "the slider is at " << slider->value() << " for " << value;
        EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(faded(cyan, a), faded(yellow, a), seen, 12); }, 20))
            << "Main Output " << ::testing::PrintToString(seen) << " at opacity " << value;
    }
    manager->prepareToBeDeleted();

    // Output > Output Setup and a click on its "Windowed" button: the output window shows the
    // same faded halves.
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window() && setup->window()->isVisible());
    Ref<ui::Button> windowed = shellxvfb::findSubview<ui::Button>(
        setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    // The button is a native widget, which the window's synthetic mouse events do not reach.
    windowed->performClick();
    ASSERT_TRUE(setup->showsWindowedOutput());
    Ref<CanvasWindowGLView> outputView;
    ASSERT_TRUE(app->runUntil([&] { return outputWindowDraws(outputView); }, 20)) << "no output window drawing";
    std::vector<uint32_t> shown;
    const auto windowShows = [&](const RGBA& left, const RGBA& right) {
        shown = shellxvfb::onScreen(*outputView);
        const int w = int(outputView->bounds().width()), h = int(outputView->bounds().height());
        if (w < 8 || h < 8 || shown.size() != size_t(w) * size_t(h)) return false;
        const auto at = [&](int x) {
            const uint32_t p = shown[size_t(h / 2) * size_t(w) + size_t(x)];
            return RGBA{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
        };
        if (rendertest::near(at(w / 4), left, 16) && rendertest::near(at(w * 3 / 4), right, 16)) return true;
        // A window the open made can lie over the output window: bring it to the front.
        if (outputView->window()) outputView->window()->orderFront();
        return false;
    };
    // Where a frame stops on its way to the screen: the view's last frame, the GL widget's own
    // framebuffer (what the window system composes) and the frames drawn so far.
    const auto pipeline = [&] {
        std::ostringstream out;
        const auto centre = [](const Ref<ui::Image>& image) {
            return image && image->width() > 0 && image->height() > 0
                       ? image->rgbaAt(image->width() / 2, image->height() / 2) >> 8
                       : 0xFFFFFFFFu;
        };
        out << std::hex << "frame 0x" << centre(outputView->lastFrame());
        for (const Ref<ui::View>& v : outputView->subviews())
            if (auto gl = std::dynamic_pointer_cast<ui::GLView>(v))
                out << ", GL widget 0x" << centre(gl->grabFramebuffer());
        out << std::dec << ", " << outputView->framesDrawn() << " frames drawn, the view at "
            << shellxvfb::describe(outputView->frame());
        for (const Ref<ui::View>& v : outputView->subviews())
            if (std::dynamic_pointer_cast<ui::GLView>(v)) out << ", its GL view at " << shellxvfb::describe(v->frame());
        // What brings the frame to the screen: a repaint of the GL widget, then of the window's
        // views, a resize of the window, then hiding and showing it.
        const auto probe = [&](const char* what, const std::function<void()>& act) {
            act();
            app->processEvents(1.0);
            shown = shellxvfb::onScreen(*outputView);
            out << "; after " << what << " 0x" << std::hex << (shown.empty() ? 0u : shown[shown.size() / 2])
                << std::dec;
        };
        probe("a GL repaint", [&] {
            for (const Ref<ui::View>& v : outputView->subviews()) v->setNeedsDisplay(true);
        });
        probe("a window repaint", [&] { outputView->window()->contentView()->setNeedsDisplay(true); });
        probe("a resize", [&] {
            gfx::Rect f = outputView->window()->frame();
            f.size.width += 2;
            outputView->window()->setFrame(f, true);
        });
        probe("a hide and show", [&] {
            outputView->window()->orderOut();
            app->processEvents(0.2);
            outputView->window()->orderFront();
        });
        return out.str();
    };
    EXPECT_TRUE(app->runUntil([&] { return windowShows(faded(cyan, 0.75), faded(yellow, 0.75)); }, 20))
        << "the output window shows other pixels: " << std::hex << (shown.empty() ? 0u : shown[shown.size() / 2])
        << std::dec << " in the window at " << shellxvfb::describe(outputView->window()->frame()) << "; " << pipeline()
        << "\n"
        << xshot::stacking();
    EXPECT_TRUE(shellxvfb::saveScreenshot(*outputView, "mainroad-4-output-window"));
    shellxvfb::guideShot({setup->window().get(), outputView->window()}, "guide-06-output-window");

    // A drag moves the output window, which keeps its frame for the next launch, and "Use on
    // launch" on the windowed tab keeps the windowed output for it.
    ui::Window& outputWindow = *outputView->window();
    const gfx::Point grab{outputView->bounds().midX(), outputView->bounds().midY()};
    const gfx::Rect before = setup->windowController()->window()->displayFrame();
    outputWindow.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, grab));
    outputWindow.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {grab.x + 40, grab.y - 30}));
    outputWindow.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {grab.x + 40, grab.y - 30}));
    const gfx::Rect moved = setup->windowController()->window()->displayFrame();
    EXPECT_EQ(moved, gfx::Rect(before.x() + 40, before.y() - 30, before.width(), before.height()));
    Ref<ui::Button> useOnLaunch = shellxvfb::findSubview<ui::Button>(setup->window()->contentView(), [](ui::Button& b) {
        return b.title() == "Use on launch" && !b.isHiddenOrHasHiddenAncestor();
    });
    ASSERT_TRUE(useOnLaunch);
    useOnLaunch->performClick();
    EXPECT_TRUE(setup->useOnLaunch(ProjCanvas::kWindowedTab));

    // File > Save through its panel, then the application torn down and launched again.
    const std::string folder = ::testing::TempDir() + "/mainroad-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string layerName = layer->layerNameString();
    ui::SavePanel::setTestHandler(
        [&](const ui::SavePanel&) { return std::vector<std::string>{folder + "/Main Road"}; });
    fileItem(*c, "Save")->performAction();
    ui::SavePanel::setTestHandler({});
    const std::string path = folder + "/Main Road.jexo5";
    ASSERT_TRUE(std::filesystem::exists(path));
    layer.reset();
    panels.reset();
    bin.reset();
    grid.reset();
    outputView.reset();
    c->tearDown();
    c = shellxvfb::launchWithNoLayers();
    // The launch ends with the starting-point window; the menus close it.
    ASSERT_TRUE(app->runUntil([&] { return c->startingPointWindow() && c->startingPointWindow()->isVisible(); }, 10));
    shellxvfb::guideShot(*c->startingPointWindow(), "guide-01-welcome");

    // File > New, then File > Open... through its panel: the layer comes back with its effect and
    // opacity, playing the clip, and the bin with the clip.
    fileItem(*c, "New")->performAction();
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{path}; });
    fileItem(*c, "Open...")->performAction();
    ui::SavePanel::setTestHandler({});
    Ref<Layer> reopened;
    for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
        if (l->layerNameString() == layerName) reopened = l;
    ASSERT_TRUE(reopened) << "no layer " << layerName;
    EXPECT_EQ(reopened->fxController()->chain()->count(), 1);
    EXPECT_NEAR(reopened->compController()->compositee()->opacity(), 0.75, 1e-6);
    std::vector<std::string> clips;
    int bins = 0, grids = 0;
    const bool binBack = app->runUntil(
        [&] {
            clips.clear();
            bins = grids = 0;
            MediaBrowser::registry()->lockForEach([&](const Ref<MediaBrowser>& b) {
                ++bins;
                if (const Ref<MediaBrowserTriggerView>& g = b->triggerView()) {
                    ++grids;
                    for (const Ref<KXFile>& f : g->nonEmptyClips()) clips.push_back(f->fileName());
                }
            });
            return std::find(clips.begin(), clips.end(), "mainroad_halves.avi") != clips.end();
        },
        10);
    EXPECT_TRUE(binBack) << bins << " bins, " << grids << " grids: " << ::testing::PrintToString(clips);
    EXPECT_TRUE(app->runUntil([&] { return mainOutputShows(faded(cyan, 0.75), faded(yellow, 0.75), seen, 12); }, 20))
        << "Main Output " << ::testing::PrintToString(seen) << " after the open";
    // The output setup lives beside the projects: the relaunch brought the windowed output back
    // where it was moved to, and the open kept it; it shows the reopened project.
    Ref<ProjCanvas> relaunched = ProjCanvas::mainInstance();
    ASSERT_NE(relaunched, setup);
    EXPECT_TRUE(relaunched->showsWindowedOutput());
    EXPECT_EQ(relaunched->windowController()->window()->displayFrame(), moved);
    ASSERT_TRUE(app->runUntil([&] { return outputWindowDraws(outputView); }, 20)) << "no output window after the open";
    EXPECT_TRUE(app->runUntil([&] { return windowShows(faded(cyan, 0.75), faded(yellow, 0.75)); }, 20))
        << "the output window shows other pixels after the open: " << std::hex
        << (shown.empty() ? 0u : shown[shown.size() / 2]) << std::dec << " in the window at "
        << shellxvfb::describe(outputView->window()->frame()) << "; " << pipeline() << "\n"
        << xshot::stacking();
    EXPECT_TRUE(shellxvfb::saveScreenshot("mainroad-5-reopened"));
    outputView.reset();
    c->tearDown();
}
