// Windows opening and coming back where they neither cover other windows nor hide under them:
// plug-in windows open in the room the inspector windows leave; saved frames come back on the
// screen with their title bars, clear of the main window's menu bar; the output-setup window
// leaves the output window it opens in sight; the quad editor and the Vertex Inspector a corner
// press opens come up clear of the inspector windows; and the Inspector grows down to the
// screen's foot and scrolls rather than covering the window above it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/filebrowser/FileInspector.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/outputs/editors/QuadVertexInspectorPane.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/quads/CompositeeQuadVertex.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WindowPlacement.h"
#include "tests/app/shell_xvfb/FileInspectorXvfbSupport.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace shellxvfb;

namespace {
// A window's frame with its title bar.
gfx::Rect outer(const ui::Window& w) { return ui::placement::withTitleBar(w.frame()); }

gfx::Rect visibleFrame() { return ui::Screen::mainScreen()->visibleFrame(); }

gfx::Rect menuBarOf(AppController& c) {
    const gfx::Rect main = c.mainWindow()->frame();
    return gfx::Rect(main.x(), main.maxY() - MainMenuBarView::kHeight, main.width(), MainMenuBarView::kHeight);
}

// What is wrong with where a window sits: its title bar off the screen, or over the menu bar.
std::string misplaced(AppController& c, const ui::Window& w) {
    std::string faults;
    if (!visibleFrame().containsRect(outer(w))) faults += " leaves the screen " + describe(visibleFrame());
    if (outer(w).intersects(menuBarOf(c))) faults += " covers the menu bar " + describe(menuBarOf(c));
    return faults.empty() ? faults : describe(w.frame()) + faults;
}

void showWindow(AppController& c, const Ref<ui::Window>& window, const std::string& title) {
    Ref<ui::MenuItem> windows = c.menu()->itemWithTitle("Windows");
    ASSERT_TRUE(windows && windows->submenu());
    if (!window->isVisible()) windows->submenu()->itemWithTitle(title)->performAction();
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 10)) << title;
}

// The workspace inspector's Plugins tab, the window shown.
Ref<ProjPluginsView> pluginsTab(AppController& c) {
    showWindow(c, c.workspaceWindow(), "Workspace Inspector");
    const auto& items = WorkspaceInspector::mainInstance()->tabView()->tabViewItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->identifier() == "Plugins") {
            WorkspaceInspector::mainInstance()->tabView()->selectTabViewItemAtIndex(long(i));
            return std::dynamic_pointer_cast<ProjPluginsView>(items[i]->view());
        }
    return nullptr;
}

Ref<DragTabWindow> binWindow() {
    for (const Ref<DragTabWindow>& w : DragTabWindow::openWindows())
        if (std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()) && w->isVisible()) return w;
    return nullptr;
}
}  // namespace

// Each new plug-in window opens clear of the workspace inspector and the Inspector, which float
// above it, and of the menu bar, with its title bar on the screen.
TEST(WindowsApartXvfbTest, PluginWindowsOpenInTheRoomTheInspectorsLeave) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjPluginsView> section = pluginsTab(*c);
    ASSERT_TRUE(section);
    ASSERT_TRUE(openInspectorWindow(*c));
    const auto plugins = ProjPlugins::singleton()->pluginArray();
    for (const char* kind : {"LFO", "Cue List", "Clock", "Media Bin", "LFO"}) {
        SCOPED_TRACE(kind);
        // The inspectors where the new window was placed.
        const gfx::Rect workspace = outer(*c->workspaceWindow()), inspector = outer(*c->inspectorWindow());
        const size_t before = plugins->lockCreateArrayCopy().size();
        ASSERT_TRUE(chooseNewPlugin(*section, kind));
        const auto all = plugins->lockCreateArrayCopy();
        ASSERT_EQ(all.size(), before + 1);
        Ref<DragTabWindow> window = all.back()->dragTabWindow();
        ASSERT_TRUE(window);
        EXPECT_FALSE(outer(*window).intersects(workspace))
            << describe(window->frame()) << " under the workspace inspector at " << describe(workspace);
        EXPECT_FALSE(outer(*window).intersects(inspector))
            << describe(window->frame()) << " under the Inspector at " << describe(inspector);
        EXPECT_EQ(misplaced(*c, *window), "");
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10));
        // The Plugins tab stays where it was chosen from.
        ASSERT_TRUE(c->workspaceWindow()->isVisible());
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// A bin's window saved over the main window's menu bar, or with its title bar above the
// screen's top, comes back below the menu bar and with its title bar on the screen; one saved
// clear of both keeps its frame. The demo's bin, opened beside a main window moved under it,
// leaves the menus free too.
TEST(WindowsApartXvfbTest, ASavedFrameComesBackOnTheScreenClearOfTheMenuBar) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Rect bar = menuBarOf(*c), screen = visibleFrame();
    struct Case {
        const char* name;
        gfx::Rect saved;
        bool kept;
    };
    const Case cases[] = {
        {"over the menu bar", gfx::Rect(bar.x() + 20, bar.maxY() - 300, 530, 360), false},
        {"at the screen's top", gfx::Rect(screen.maxX() - 600, screen.maxY() - 360, 530, 360), false},
        {"clear of both", gfx::Rect(333, 222, 530, 360), true},
    };
    const std::string path = ::testing::TempDir() + "/apart-" + std::to_string(getpid()) + ".jexo5";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ProjPlugins::singleton()->deleteAllPlugins();
        Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(*app, *c);
        ASSERT_TRUE(bin);
        bin->dragTabWindow()->setFrame(k.saved, true);
        ASSERT_EQ(bin->dragTabWindow()->frame(), k.saved);
        bin.reset();
        fileMenuThroughPanel(*c, "Save As...", path);
        fileMenuItem(*c, "New")->performAction();
        fileMenuThroughPanel(*c, "Open...", path);
        Ref<DragTabWindow> reopened;
        ASSERT_TRUE(app->runUntil([&] { return bool(reopened = binWindow()); }, 10)) << "no bin window";
        if (k.kept) {
            EXPECT_EQ(reopened->frame(), k.saved) << describe(reopened->frame());
        }
        EXPECT_EQ(misplaced(*c, *reopened), "");
    }

    // File > Open Demo with the main window's menu bar moved across where the demo's bin opens.
    fileMenuItem(*c, "Open Demo")->performAction();
    Ref<DragTabWindow> demoBin;
    ASSERT_TRUE(app->runUntil([&] { return bool(demoBin = binWindow()); }, 20)) << "no demo bin";
    const gfx::Rect demoFrame = demoBin->frame();
    demoBin.reset();
    const gfx::Rect main = c->mainWindow()->frame();
    c->mainWindow()->setFrame(
        gfx::Rect(demoFrame.x(), demoFrame.maxY() - 40 - main.height(), main.width(), main.height()), true);
    ASSERT_TRUE(menuBarOf(*c).intersects(demoFrame));
    fileMenuItem(*c, "Open Demo")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return bool(demoBin = binWindow()); }, 20)) << "no demo bin";
    EXPECT_EQ(misplaced(*c, *demoBin), "") << "the demo's bin";
    demoBin.reset();

    clearAlertTestAnswer();
    ProjPlugins::singleton()->deleteAllPlugins();
    // The second save kept the first as a backup beside it.
    for (const std::string& file : {path, path + ".bak"}) std::filesystem::remove(file);
    c->tearDown();
}

// Inspector windows saved at the screen's top come back with their title bars on it, where a
// user can drag them, and apart; the Inspector dragged half off the screen comes back on it,
// clear of the workspace inspector in the top-left corner, when shown again. A corner pressed in a layer's composition tab opens the Vertex
// Inspector on the screen, clear of the workspace inspector moved to the screen's foot and of
// the Inspector.
TEST(WindowsApartXvfbTest, TheInspectorsComeBackOnTheScreenAndTheVertexInspectorOpensApart) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject("workspaceInspectorWindow", Value("{{20, 0}, {320, 480}}"));
    defaults.setObject("inspectorWindow", Value("{{360, 0}, {280, 120}}"));
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    showWindow(*c, c->workspaceWindow(), "Workspace Inspector");
    ASSERT_TRUE(openInspectorWindow(*c));
    const Ref<ui::Window> workspace = c->workspaceWindow(), inspector = c->inspectorWindow();
    EXPECT_EQ(misplaced(*c, *workspace), "") << "the workspace inspector";
    EXPECT_EQ(misplaced(*c, *inspector), "") << "the Inspector";
    EXPECT_FALSE(outer(*inspector).intersects(outer(*workspace)));
    // Dragged half off the screen, closed, and shown again from the Windows menu, with the
    // workspace inspector dragged to the screen's top-left corner.
    const gfx::Rect screen = visibleFrame();
    workspace->setFrame(gfx::Rect(screen.minX(), screen.maxY() - ui::placement::kTitleBarRoom - 421, 320, 421));
    inspector->setFrame(gfx::Rect(screen.maxX() - 100, 300, inspector->frame().width(), inspector->frame().height()));
    inspector->performClose();
    ASSERT_FALSE(inspector->isVisible());
    showWindow(*c, inspector, "Inspector");
    EXPECT_EQ(misplaced(*c, *inspector), "") << "the Inspector shown again";
    EXPECT_FALSE(outer(*inspector).intersects(outer(*workspace)))
        << "the Inspector at " << describe(inspector->frame()) << " over the workspace inspector at "
        << describe(workspace->frame());

    // The layer's composition tab, its "Edit Quad..." button and a press on a corner.
    workspace->setFrame(gfx::Rect(screen.minX() + 20, screen.minY() + 40, 320, 480));
    CompositionTab tab = openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    tab.view->sizeQuadTabView()->selectTabViewWithTitle("Quad");
    Ref<ui::Button> edit = tab.view->quadEditorButton();
    ASSERT_TRUE(edit && edit->title() == "Edit Quad...");
    edit->performClick();  // a native widget: synthetic mouse events do not reach it
    auto editor =
        std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(tab.layer->compController()->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    const Ref<ui::Window> quadWindow = editor->window();
    ASSERT_TRUE(app->runUntil([&] { return quadWindow->isExposed(); }, 20));
    Ref<CompositeeQuadSpriteView> quad = editor->view();
    quad->updateSprites();
    const Ref<KXSprite> corner = quad->handleSprites()[0];
    ASSERT_TRUE(scrollIntoReach(*quadWindow, *quad, {corner->rect().midX(), corner->rect().midY()}));
    clickSprite(*quadWindow, *quad, *corner);
    Ref<QuadVertexInspectorPane> pane;
    ASSERT_TRUE(app->runUntil([&] { return (pane = QuadVertexInspectorPane::current()) && pane->window(); }, 20))
        << "the corner press opened no Vertex Inspector";
    for (const Ref<ui::Window>& opened : {quadWindow, pane->window()}) {
        EXPECT_EQ(misplaced(*c, *opened), "") << opened->title();
        for (const Ref<ui::Window>& other : {workspace, inspector})
            EXPECT_FALSE(outer(*opened).intersects(outer(*other)))
                << opened->title() << " at " << describe(opened->frame()) << " under " << other->title() << " at "
                << describe(other->frame());
    }
    // Its learning controls are item controls: the button's right press gives the item menu, the
    // pop-up's inspects its model; both keep clicks from inspecting them.
    auto* detect = dynamic_cast<KXButton*>(pane->detectButton().get());
    auto* kind = dynamic_cast<KXPopUpButton*>(pane->detectKind().get());
    ASSERT_TRUE(detect && kind) << "plain learning controls in the Vertex Inspector";
    for (const KXUIObjectControl* control :
         {static_cast<KXUIObjectControl*>(detect), static_cast<KXUIObjectControl*>(kind)})
        EXPECT_TRUE(control->preventClickInspect());
    EXPECT_TRUE(itemtable::rightPressShowsItsMenu(*app, *detect, *detect->buttonUIObject()));
    EXPECT_TRUE(itemtable::rightPressShowsItsMenu(*app, *kind, *kind->popUpButtonUIObject()));
    CompositeeQuadVertex::uninspectAll();
    pane.reset();
    quadWindow->close();
    c->tearDown();
    defaults.removeObjectForKey("workspaceInspectorWindow");
    defaults.removeObjectForKey("inspectorWindow");
}

// Output > Output Setup, Windowed: the output window it opens is not under the setup window.
TEST(WindowsApartXvfbTest, OutputSetupLeavesItsOutputWindowInSight) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup && setup->window());
    ASSERT_TRUE(app->runUntil([&] { return setup->window()->isExposed(); }, 10));
    Ref<ui::Button> windowed =
        findSubview<ui::Button>(setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    windowed->performClick();  // a native widget: synthetic mouse events do not reach it
    Ref<ui::Window> output;
    ASSERT_TRUE(app->runUntil(
        [&] {
            Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
                if (auto w = d->windowArray()->lockFirstObject())
                    if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window()); win && win->isExposed())
                        output = win;
            });
            return output != nullptr;
        },
        20))
        << "no output window";
    EXPECT_FALSE(outer(*setup->window()).intersects(outer(*output)))
        << "the setup at " << describe(setup->window()->frame()) << " covers the output at "
        << describe(output->frame());
    EXPECT_EQ(misplaced(*c, *setup->window()), "");
    output.reset();
    setup->closeWindow();
    c->tearDown();
}

// The Inspector showing a tall pane keeps its top edge and title bar on the screen and scrolls
// past the screen's foot, rather than moving up over the bin's layer pop-up above it.
TEST(WindowsApartXvfbTest, TheInspectorGrowsDownAndScrollsRatherThanCoverTheBinAboveIt) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspector = openInspectorWindow(*c);
    ASSERT_TRUE(inspector);
    const gfx::Rect screen = visibleFrame();
    inspector->setFrame(gfx::Rect(screen.maxX() - 300, screen.minY() + 140, 280, 120));
    const double top = inspector->frame().maxY();
    Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<KXPopUpButton> layers = bin->windowPopUp(MediaBrowser::kLayerPopUp);
    ASSERT_TRUE(layers && layers->window() == bin->dragTabWindow().get());
    // The bin just above the Inspector, its layer pop-up over the Inspector's column.
    const gfx::Rect inBin = layers->convertRectToView(layers->bounds(), nullptr);
    const gfx::Size binSize = bin->dragTabWindow()->frame().size;
    bin->dragTabWindow()->setFrame(gfx::Rect(inspector->frame().midX() - inBin.midX(),
                                             top + ui::placement::kTitleBarRoom + 4, binSize.width, binSize.height),
                                   true);
    const gfx::Rect popUp = bin->dragTabWindow()->convertRectToScreen(inBin);

    // A movie chosen in the File Browser: the file inspector's tall pane in the Inspector.
    const std::string folder = testenv::makeTempFolder("apart");
    std::filesystem::copy_file(paths::resourcesFolder() + "/Demo Media/Test Card.mp4", folder + "/card.mp4");
    Ref<KXFile> item;
    Ref<ui::Window> shown;
    ASSERT_NO_FATAL_FAILURE(inspectTheOnlyItem(*c, folder, item, shown));
    ASSERT_EQ(shown, inspector);
    const Ref<ui::View> chain = InspectorChainManager::mainInstance()->inspectorChain()->chainView();
    ASSERT_TRUE(app->runUntil([&] { return chain->frame().height() > top - screen.minY(); }, 20))
        << "the pane is " << chain->frame().height() << " tall, no taller than the room under the Inspector";
    ASSERT_TRUE(app->runUntil([&] { return inspector->frame().height() > 200; }, 20));
    EXPECT_EQ(misplaced(*c, *inspector), "");
    EXPECT_FALSE(outer(*inspector).intersects(popUp)) << "the Inspector at " << describe(inspector->frame())
                                                      << " covers the bin's layer pop-up at " << describe(popUp);
    EXPECT_LE(inspector->frame().maxY(), top) << "the Inspector moved up";
    // What does not fit scrolls.
    ui::ScrollView* scroll = nullptr;
    for (ui::View* v = chain->superview(); v && !scroll; v = v->superview()) scroll = dynamic_cast<ui::ScrollView*>(v);
    ASSERT_TRUE(scroll);
    const gfx::Rect seen = scroll->documentVisibleRect();
    EXPECT_TRUE(wheelUntil(*inspector, -3, [&] { return scroll->documentVisibleRect() != seen; }))
        << "the pane does not scroll";
    item.reset();
    bin.reset();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
