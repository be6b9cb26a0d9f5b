// Small faults a performer met, each through the windows on a real X server: the output setup's
// full-screen warning and a wrong layout file imported from its Advanced tab; the output setup
// above an output window as large as the screen, and Esc there showing the main screen; a control
// surface's pop-up filled from its inspector; a composition's position input in its own range;
// the main window's title after File > Save As; a recording's clip title in a media bin; a
// test-pattern layer under a bin's clicks and across a reopen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/PUBInspectorItemController.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/position/PositionElementControls.h"
#include "app/foundation/controls/KXLinkField.h"
#include "app/library/pages/KXPageController.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/setup/ProjCanvasAdvancedController.h"
#include "app/outputs/setup/ProjCanvasWindowController.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/qc/MediaPlayerQC.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/controllers/ColorFrameSource.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
namespace fs = std::filesystem;

Ref<ui::MenuItem> menuItem(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    Ref<ui::MenuItem> item = top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
    if (!item) ADD_FAILURE() << "no " << menu << " > " << title;
    return item ? item : ui::MenuItem::separatorItem();
}

// The titles of the alerts shown while it lives (each answered with its default button).
struct Alerts {
    Alerts() {
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            titles.push_back(r.title);
            return KXAlertAnswer{};
        });
    }
    ~Alerts() { alertpanel::presenter.reset(); }
    size_t count(const std::string& title) const { return size_t(std::count(titles.begin(), titles.end(), title)); }
    std::vector<std::string> titles;
};

Ref<ui::Button> shownButton(const Ref<ui::Window>& window, const std::string& title) {
    Ref<ui::Button> b = shellxvfb::findSubview<ui::Button>(
        window->contentView(), [&](ui::Button& b) { return b.title() == title && !b.isHiddenOrHasHiddenAncestor(); });
    if (!b) ADD_FAILURE() << "no button " << title;
    return b;
}

// A press of a window-system button shown in that window (as a user's click would).
void clickButton(ui::Window& window, const Ref<ui::Button>& b) {
    if (!b) return;
    if (b->window() != &window || b->isHiddenOrHasHiddenAncestor()) {
        ADD_FAILURE() << b->title() << " does not show in " << window.title();
        return;
    }
    b->performClick();
}

// A one-second movie of one colour made by ffmpeg at that path; false when ffmpeg failed.
bool makeMovie(const std::string& path, const std::string& color) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i \"color=c=" + color + ":s=64x48:r=10:d=1\" -c:v mjpeg '" + path + "'";
    return std::system(command.c_str()) == 0;
}

size_t windowsOnCanvas() {
    size_t n = 0;
    if (Ref<RenderContext> canvas = RenderContext::current())
        canvas->displayArray()->lockForEach(
            [&](const Ref<CanvasDisplayPtr>& d) { n += d->windowArray()->lockCount(); });
    return n;
}
}  // namespace

// Where in the X server's stack (from the bottom) the first window whose line has that text
// lies; -1 for none.
long stackPlace(const std::string& stack, const std::string& text) {
    long place = 0;
    for (size_t at = 0, end; (end = stack.find('\n', at)) != std::string::npos; at = end + 1, ++place)
        if (stack.substr(at, end - at).find(text) != std::string::npos) return place;
    return -1;
}

// Output Setup stays above a windowed output that leaves it no free place (1280x720 at the
// screen's top left), and Esc, with the Advanced tab covering the main screen, shows the main
// screen instead of making the tab's output windows anew.
TEST(SmallFaultsXvfbTest, OutputSetupStaysAboveItsOutputsAndEscShowsTheMainScreen) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 60)) << "the start-up never ran";
    for (const char* key : {"ProjFullscreenAdvWindows", "fullscreenAlertString", "selectedFullscreenTab"})
        UserDefaults::standard().removeObjectForKey(key);
    Alerts alerts;
    menuItem(*c, "Output", "Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    const Ref<ui::Window>& window = setup->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    const double screenHeight = ui::Screen::mainScreen()->frame().height();
    ASSERT_GE(screenHeight, 720);
    setup->windowController()->window()->setDisplayFrame(gfx::Rect(0, screenHeight - 720, 1280, 720));
    setup->windowController()->setNeedsRecalc(true);

    clickButton(*window, shownButton(window, "Windowed"));
    ASSERT_TRUE(app->runUntil([] { return windowsOnCanvas() == 1; }, 10));
    std::string stack;
    EXPECT_TRUE(app->runUntil(
        [&] {
            stack = xshot::stacking();
            const long output = stackPlace(stack, "\" 1280x720 at 0,0"), shown = stackPlace(stack, "\"Output Setup\"");
            return output >= 0 && shown > output;
        },
        5))
        << "Output Setup under the output window:\n"
        << stack;

    // The Advanced tab with a window on the main screen, then Esc in Output Setup.
    clickButton(*window, shownButton(window, "Advanced"));
    ASSERT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kAdvancedTab);
    if (setup->advancedController()->windArray()->lockCount() == 0) clickButton(*window, shownButton(window, "+"));
    ASSERT_TRUE(app->runUntil([] { return CanvasWindowGLView::mainScreenIsFullscreen(); }, 10));
    // Esc as the warning says, in the output window that covers the main screen.
    ui::Window* cover = nullptr;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (ui::Window* w : app->windows())
                if (dynamic_cast<CanvasWindow*>(w) && w->isVisible()) cover = w;
            return cover != nullptr;
        },
        10));
    cover->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Escape, "\x1b"));
    cover->sendEvent(ui::Event::keyEvent(ui::EventType::KeyUp, ui::keycode::Escape, "\x1b"));
    EXPECT_TRUE(app->runUntil([] { return !CanvasWindowGLView::mainScreenIsFullscreen(); }, 10))
        << "the main screen stays covered after Esc";
    app->runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(CanvasWindowGLView::mainScreenIsFullscreen()) << "the output windows came back";
    EXPECT_NE(setup->selectedTabViewIndex(), ProjCanvas::kAdvancedTab);
    window->orderOut();
    c->tearDown();
}

// The Advanced tab with no window on the main screen covers nothing: no warning; a window put
// there warns. A file of other data imported from "Import CSV" is refused with a message, and
// the windows stay.
TEST(SmallFaultsXvfbTest, TheAdvancedTabWarnsOnlyOfACoverAndRefusesALayoutFileWithoutWindows) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // The end of the launch restores the launch's output tab: waited for first.
    ASSERT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 60)) << "the start-up never ran";
    for (const char* key : {"ProjFullscreenAdvWindows", "fullscreenAlertString", "selectedFullscreenTab"})
        UserDefaults::standard().removeObjectForKey(key);
    Alerts alerts;
    menuItem(*c, "Output", "Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    const Ref<ui::Window>& window = setup->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    const Ref<ProjCanvasAdvancedController>& advanced = setup->advancedController();
    advanced->windArray()->lockRemoveAllObjects();

    clickButton(*window, shownButton(window, "Advanced"));
    ASSERT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kAdvancedTab);
    EXPECT_EQ(alerts.count("Fullscreen Warning!"), 0u) << "no window covers the main screen";

    clickButton(*window, shownButton(window, "+"));
    ASSERT_EQ(advanced->windArray()->lockCount(), 1u);
    EXPECT_EQ(alerts.count("Fullscreen Warning!"), 1u) << "a window on the main screen";
    ASSERT_TRUE(app->runUntil([] { return windowsOnCanvas() == 1; }, 10));

    app->runUntil([] { return false; }, 0.5);
    ASSERT_EQ(windowsOnCanvas(), 1u) << "the output window settles";

    // A spreadsheet's CSV of other data (a contact list), written by Python's csv module.
    const std::string file = paths::temporaryFolder() + "/contacts.csv";
    const std::string script = "import csv; w = csv.writer(open('" + file +
                               "', 'w', newline='')); w.writerow(['Name', 'Email', 'Team']); "
                               "w.writerow(['Alice', 'alice@example.com', 'Lights']); "
                               "w.writerow(['Bob', 'bob@example.com', 'Sound'])";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{file}; });
    clickButton(*window, shownButton(window, "Import CSV"));
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(alerts.count("Problem loading CSV file"), 1u) << "refused with a message";
    EXPECT_EQ(advanced->windArray()->lockCount(), 1u) << "the layout is kept";
    app->runUntil([] { return false; }, 0.5);
    EXPECT_EQ(windowsOnCanvas(), 1u) << "the output window stays";
    fs::remove(file);
    // "CSV format info." beside the buttons: a click on it opens the description of the file
    // that ships with the program.
    Ref<KXLinkField> info = shellxvfb::findSubview<KXLinkField>(
        window->contentView(), [](KXLinkField& f) { return !f.isHiddenOrHasHiddenAncestor(); });
    ASSERT_TRUE(info && info->window() == window.get());
    EXPECT_EQ(info->stringValue(), "CSV format info.");
    const std::string address = ProjCanvasAdvancedController::csvFormatInfoAddress();
    EXPECT_EQ(info->linkAtPoint({4, info->bounds().midY()}), address);
    EXPECT_FALSE(info->linkAtPoint({info->bounds().width() - 1, info->bounds().midY()})) << "past the words";
    const size_t opened = desktop::openedUnderTest().size();
    shellxvfb::click(*window, *info, {4, info->bounds().midY()});
    ASSERT_TRUE(app->runUntil([&] { return desktop::openedUnderTest().size() == opened + 1; }, 10));
    EXPECT_EQ(desktop::openedUnderTest().back(), address);
    const std::string page = paths::resourcesFolder() + "/OutputLayoutCSV.html";
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    setup->window()->close();
    c->tearDown();
}

// "Pop-Up Button" from the surface's add menu: Shift-clicked on the canvas, its inspector's "+"
// adds entries, which the pop-up then offers.
TEST(SmallFaultsXvfbTest, APopUpAddedToAControlSurfaceTakesEntriesFromItsInspector) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(*c, "Control Surface"));
    ASSERT_TRUE(surface);
    Ref<DragTabWindow> window = surface->dragTabWindow();
    ASSERT_TRUE(window && app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    window->inspectSelectedController();
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    const auto titles = options->addMenu()->itemTitles();
    const auto at = std::find(titles.begin(), titles.end(), "Pop-Up Button");
    ASSERT_NE(at, titles.end());
    options->addMenu()->noteActivated(int(at - titles.begin()));
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();
    ASSERT_EQ(model->keys().size(), 1u);
    const std::string key = model->keys().front();
    Ref<PopUpButtonUIObject> popUp = model->menuForKey(key);
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->menuItemCount(), 0);

    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    ASSERT_TRUE(canvas);
    Ref<PopUpButtonUIObjectControl> control;
    ASSERT_TRUE(app->runUntil([&] { return (control = canvas->popUpForKey(key)) && control->window(); }, 10));
    Ref<PUBInspector> inspector = PUBInspector::install();
    ASSERT_TRUE(shellxvfb::shiftClickUntilInspected(
        *app, *window, *control, {control->bounds().midX(), control->bounds().midY()}, *inspector, popUp));
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            const Ref<ui::View> pane = inspector->objectView();
            return pane && pane->window() == inspectorWindow.get();
        },
        10));
    const Ref<KXButton>& add = inspector->itemController->addButton;
    ASSERT_TRUE(add && add->window() == inspectorWindow.get());
    EXPECT_TRUE(add->enabled()) << "the surface's pop-up is the user's to fill";
    // An item control: each click acts through the main queue.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(sendtablemouse::click(*add));
        ASSERT_TRUE(app->runUntil([&] { return popUp->menuItemCount() == i; }, 10));
    }
    EXPECT_EQ(inspector->itemTable->numberOfRows(), 2);
    c->tearDown();
}

// A composition whose Pos_X and Pos_Y inputs run -1...1 and 0...100: its position's sliders
// show the inputs' own values, not pixels of a scene.
TEST(SmallFaultsXvfbTest, ACompositionsPositionShowsItsInputsRange) {
    shell::installProjectProviders();
    fs::create_directories(paths::userFolder() + "/qcSources");
    const std::string file = paths::userFolder() + "/qcSources/Spot.qtz";
    const std::string script =
        "import plistlib; plistlib.dump({'name': 'Spot', 'rootPatch': {'publishedInputPorts': ["
        "{'key': 'Pos_X', 'portClass': 'QCNumberPort', 'name': 'Where', 'inputMin': -1, 'inputMax': 1, "
        "'defaultVal': 0.25}, {'key': 'Pos_Y', 'portClass': 'QCNumberPort', 'inputMin': 0, 'inputMax': 100, "
        "'defaultVal': 25}]}}, open('" +
        file + "', 'wb'))";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<ui::Window> window = c->workspaceWindow();
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source);
    Ref<UIBuilderView> view;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
            auto qc = player ? std::dynamic_pointer_cast<MediaPlayerQC>(player->currentSource()) : nullptr;
            if (!qc || !qc->playsComposition())
                builderxvfb::chooseAnywhere(*window, *source->sourcesPopUp(), "Spot.qtz");
            view = source->panelView();
            return view && view->keys() == std::vector<std::string>{"Pos"};
        },
        20));
    Ref<PositionElement> position = view->panel()->positionElementForKey("Pos");
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->xSlider()->rangedValue(), 0.25, 1e-6);
    EXPECT_NEAR(position->ySlider()->rangedValue(), 25, 1e-6);
    EXPECT_EQ(position->xSlider()->minRange(), -1);
    EXPECT_EQ(position->ySlider()->maxRange(), 100);
    // A move of the x slider reaches the composition in that range.
    position->xSlider()->setDoubleValueAndOutput(1.0, true, true);
    EXPECT_NEAR(position->xSlider()->rangedValue(), 1.0, 1e-6);
    fs::remove(file);
    c->tearDown();
}

// File > Save As names the project in the main window's title, as Open does.
TEST(SmallFaultsXvfbTest, SaveAsTitlesTheMainWindow) {
    shell::installProjectProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Alerts alerts;
    if (ProjectFileManager::mainInstance()->pathToOpenProject().empty()) {
        EXPECT_EQ(c->mainWindow()->title(), "JEXO5");
    }
    const std::string saved = paths::temporaryFolder() + "/Night Show";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{saved}; });
    menuItem(*c, "File", "Save As...")->performAction();
    ui::SavePanel::setTestHandler({});
    ASSERT_TRUE(fs::exists(saved + ".jexo5"));
    Ref<ui::Application> app = ui::Application::sharedApplication();
    EXPECT_TRUE(app->runUntil([&] { return c->mainWindow()->title() == "Night Show - JEXO5"; }, 10))
        << c->mainWindow()->title();
    fs::remove(saved + ".jexo5");
    c->tearDown();
}

// A recording's file ("yy.MM.dd-tap-HH.mm.ss") dropped on a bin made from the File menu: its
// cell's title strip shows the name on one line, cut at the cell's edge, not "27.01.01-" with
// the rest wrapped out of sight.
TEST(SmallFaultsXvfbTest, ARecordingsClipShowsItsWholeNameOnOneLine) {
    const std::string movie = paths::temporaryFolder() + "/27.01.01-Main Output-20.15.00.mov";
    ASSERT_TRUE(makeMovie(movie, "blue"));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    KXPageController::defaultController()->removeAllPages();  // the clips an earlier case dropped
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin && bin->triggerView() && bin->dragTabWindow());
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    grid->setDisplayMode(1);  // titles only: the strip is the whole of what a cell draws
    // Cells about 110 points wide: more than the date and the first word, less than the name.
    grid->setAutoSize(false);
    grid->setColumns(std::max(1, int(grid->frame().width() / 110)));
    ASSERT_TRUE(shellxvfb::dropOnGrid(*grid, {movie}));
    Ref<KXSprite> cell;
    ASSERT_TRUE(app->runUntil(
        [&] {
            grid->resizeView();
            for (const Ref<KXSprite>& s : grid->spriteManager()->spriteArray()->lockCreateArrayCopy())
                if (auto file = std::dynamic_pointer_cast<KXFile>(s->NRUserInfo()); file && !file->isEmptyFile())
                    cell = s;
            return cell != nullptr;
        },
        20));
    EXPECT_EQ(std::dynamic_pointer_cast<KXFile>(cell->NRUserInfo())->fileName(), "27.01.01-Main Output-20.15.00.mov");

    // Title pixels (bright on the strip's black) right of where "27.01.01-Main " ends: a wrap at
    // the space or the hyphen leaves nothing there.
    const gfx::Rect q(cell->rect().x() + 2, cell->rect().y() + 2, cell->rect().width() - 4, cell->rect().height() - 4);
    const ui::Font font = MediaBrowserTriggerView::titleTextAttribs().font.value_or(ui::Font::systemFont(10));
    const double after = font.sizeOfString("27.01.01-Main ").width + 3;
    ASSERT_GT(q.width(), after + 10) << "a cell too narrow to tell";
    ASSERT_LT(q.width(), font.sizeOfString("27.01.01-Main Output-20.15.00.mov").width) << "a cell too wide to tell";
    const gfx::Rect rest(q.x() + after, q.y(), q.width() - after, 12);
    const Ref<DragTabWindow>& window = bin->dragTabWindow();
    const gfx::Rect r = ui::Screen::toWindowSystem(window->convertRectToScreen(grid->convertRectToView(rest, nullptr)));
    size_t lit = 0;
    ASSERT_TRUE(app->runUntil(
        [&] {
            grid->setNeedsDisplay(true);
            lit = 0;
            for (uint32_t p : xshot::grab(int(r.x()), int(r.y()), int(r.width()), int(r.height())))
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 128) ++lit;
            return lit > 5;
        },
        10))
        << "nothing of \"Output-20.15.00\" shows: " << lit << " lit pixels";
    fs::remove(movie);
    c->tearDown();
}

// A layer from Output > New Test Pattern Layer: a click on a clip of a bin that targets it says
// in the log why nothing loads; saved with File > Save As and opened again with File > Open...
// after File > New, the layer shows its pattern again.
TEST(SmallFaultsXvfbTest, ATestPatternLayerTellsWhyAClipDoesNotLoadAndComesBackOnReopen) {
    shell::installProjectProviders();
    const std::string movie = paths::temporaryFolder() + "/pattern-clip.mov";
    ASSERT_TRUE(makeMovie(movie, "red"));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Alerts alerts;
    menuItem(*c, "Output", "New Test Pattern Layer")->performAction();
    ASSERT_EQ(Canvas::mainCanvas()->layerArray()->count(), 1);
    const Ref<Layer> made = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    const std::string name = made->layerNameString();
    KXPageController::defaultController()->removeAllPages();  // the clips an earlier case dropped
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin && bin->triggerView());
    ASSERT_TRUE(app->runUntil([&] { return bin->triggerView()->currentLayer() != nullptr; }, 10));
    ASSERT_EQ(bin->triggerView()->currentLayer()->layerNameString(), name);
    {
        logging::Capture log;
        ASSERT_TRUE(shellxvfb::dropAndClickTheFirstClip(*app, *bin, {movie}));
        EXPECT_TRUE(app->runUntil([&] { return log.contains("has no file player"); }, 10))
            << "the click on the test pattern's layer went unexplained";
    }

    const std::string saved = paths::temporaryFolder() + "/Pattern Show";
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", saved);
    ASSERT_TRUE(fs::exists(saved + ".jexo5"));
    menuItem(*c, "File", "New")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return Canvas::mainCanvas()->findLayerNamed(name) != made; }, 10));
    shellxvfb::fileMenuThroughPanel(*c, "Open...", saved + ".jexo5");
    Ref<ColorFrameSource> pattern;
    EXPECT_TRUE(app->runUntil(
        [&] {
            Ref<Layer> back = Canvas::mainCanvas()->findLayerNamed(name);
            pattern = back && back != made
                          ? std::dynamic_pointer_cast<ColorFrameSource>(back->srcController()->filePlayer())
                          : nullptr;
            return pattern != nullptr;
        },
        20));
    ASSERT_TRUE(pattern) << "the reopened layer has lost its test pattern";
    EXPECT_TRUE(pattern->createSnapshot()["pattern"].toBool());
    fs::remove(saved + ".jexo5");
    fs::remove(movie);
    c->tearDown();
}
