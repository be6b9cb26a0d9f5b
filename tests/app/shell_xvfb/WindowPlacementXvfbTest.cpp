// Windows placing and sizing themselves on a real X server: plug-in windows made from the
// Plugins tab's new-plug-in menu cascade inside the screen, clear of the main window's menu
// bar; a saved window comes back with its saved frame; and every window the shell opens (each
// plug-in kind, the inspectors, the preferences panes, the workspace inspector's tabs) shows
// each label and title whole, inside its window: the starting-point window too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/assets/AssetManagerView.h"
#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainMenuBarView.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/startup/StartingPointWindow.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbTexts.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {
using shellxvfb::auditWindow;
using shellxvfb::describe;
}  // namespace

TEST(WindowPlacementXvfbTest, NewPluginWindowsCascadeInsideTheScreenClearOfTheMenuBar) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Rect visible = ui::Screen::mainScreen()->visibleFrame();
    const gfx::Rect main = c->mainWindow()->frame();
    const gfx::Rect menuBar(main.x(), main.maxY() - MainMenuBarView::kHeight, main.width(), MainMenuBarView::kHeight);
    std::vector<gfx::Rect> frames;
    for (const char* kind : {"Clock", "Media Bin", "Clock", "Media Bin", "Clock"}) {
        Ref<KXPlugin> plugin = shellxvfb::newPluginFromThePluginsTab(*c, kind);
        ASSERT_TRUE(plugin) << kind;
        Ref<DragTabWindow> window = plugin->dragTabWindow();
        ASSERT_TRUE(window) << kind << " opened no window";
        ASSERT_TRUE(app->runUntil([&] { return window->isVisible(); }, 10));
        const gfx::Rect f = window->frame();
        EXPECT_TRUE(visible.containsRect(f)) << kind << " at " << describe(f) << " leaves " << describe(visible);
        EXPECT_FALSE(f.intersects(menuBar))
            << kind << " at " << describe(f) << " covers the menu bar " << describe(menuBar);
        for (const gfx::Rect& other : frames)
            EXPECT_FALSE(other.x() == f.x() && other.maxY() == f.maxY())
                << kind << " opens on another window at " << describe(f);
        frames.push_back(f);
    }
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// A bin's window moved and resized by its user comes back with that frame when the project is
// opened again, not cascaded.
TEST(WindowPlacementXvfbTest, ASavedWindowKeepsItsSavedFrame) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    const gfx::Rect moved(333, 222, 530, 360);
    bin->dragTabWindow()->setFrame(moved, true);
    const std::string path = ::testing::TempDir() + "/placement-" + std::to_string(getpid()) + ".jexo5";
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", path);
    ASSERT_TRUE(std::filesystem::exists(path));
    shellxvfb::fileMenuItem(*c, "New")->performAction();
    bin.reset();
    shellxvfb::fileMenuThroughPanel(*c, "Open...", path);
    Ref<DragTabWindow> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (const Ref<DragTabWindow>& w : DragTabWindow::openWindows())
                if (std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()) && w->isVisible()) reopened = w;
            return reopened != nullptr;
        },
        10))
        << "no bin window after the open";
    EXPECT_EQ(reopened->frame(), moved) << describe(reopened->frame());
    ProjPlugins::singleton()->deleteAllPlugins();
    std::filesystem::remove(path);
    c->tearDown();
}

// The Assets pane made wider and back by its resize handle: the buttons flow again at each
// width (fewer rows when wider), each whole, inside the pane and clear of the others, the tables
// taking the rest, and every text still fits.
TEST(WindowPlacementXvfbTest, AResizedPaneLaysItsButtonsOutAgain) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Assets"));
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible(); }, 10));
    Ref<AssetManagerView> assets = shellxvfb::findSubview<AssetManagerView>(window->contentView());
    ASSERT_TRUE(assets);
    ObjectChainObjectView* pane = nullptr;
    for (ui::View* v = assets->superview(); v && !pane; v = v->superview())
        pane = dynamic_cast<ObjectChainObjectView*>(v);
    ASSERT_TRUE(pane) << "the Assets tab is in no pane";

    // The rows of buttons, and the faults of their places.
    std::vector<std::string> faults;
    const auto rowsOfButtons = [&](const std::string& name) {
        const gfx::Rect tab = assets->bounds();
        std::vector<gfx::Rect> placed;
        std::set<double> rows;
        for (const std::string title : {"New Favorite", "Delete Favorite", "New Chain", "Duplicate", "Delete", "Remove",
                                        "Clean Missing", "Enable All", "Disable All"}) {
            Ref<ui::Button> b = assets->button(title);
            if (!b || b->isHiddenOrHasHiddenAncestor()) continue;
            const gfx::Rect f = b->convertRectToView(b->bounds(), assets.get());
            if (!tab.insetBy(-0.5, -0.5).containsRect(f))
                faults.push_back(name + ": \"" + title + "\" at " + describe(f) + " outside " + describe(tab));
            for (const gfx::Rect& other : placed)
                if (other.intersects(f.insetBy(0.5, 0.5)))
                    faults.push_back(name + ": \"" + title + "\" over another button at " + describe(f));
            placed.push_back(f);
            rows.insert(f.y());
        }
        const ui::View* scroll = assets->assetTable()->superview();
        while (scroll && !dynamic_cast<const ui::ScrollView*>(scroll)) scroll = scroll->superview();
        const gfx::Rect table = scroll ? scroll->convertRectToView(scroll->bounds(), assets.get()) : gfx::Rect();
        if (table.maxX() > tab.maxX() + 0.5 || table.width() < tab.width() / 2)
            faults.push_back(name + ": the asset table at " + describe(table) + " past " + describe(tab));
        auditWindow(*window, name, faults);
        return rows.size();
    };
    const size_t rowsAtFirst = rowsOfButtons("Assets as built");
    ASSERT_GE(rowsAtFirst, 2u) << "the buttons fit one row already";

    const auto dragHandle = [&](double dx) {
        pane->updateSpritesIfNeeded();
        Ref<KXSprite> handle = pane->resizeHandleSprite();
        ASSERT_TRUE(handle);
        const gfx::Point grip{handle->rect().midX(), handle->rect().midY()};
        ASSERT_TRUE(shellxvfb::scrollIntoReach(*window, *pane, grip));
        const gfx::Point from = pane->convertPointToView(grip, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from, 0, 1));
        for (int step = 1; step <= 4; ++step)
            window->sendEvent(
                ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {from.x + dx * step / 4, from.y}, 0, 1));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {from.x + dx, from.y}, 0, 1));
        app->processEvents(0.05);
    };
    const double builtWidth = assets->frame().width();
    dragHandle(260);
    ASSERT_GT(assets->frame().width(), builtWidth + 100) << "the drag did not widen the pane";
    EXPECT_LT(rowsOfButtons("Assets widened"), rowsAtFirst) << "the buttons kept their rows in a wider pane";
    dragHandle(-260);
    EXPECT_EQ(rowsOfButtons("Assets narrowed again"), rowsAtFirst);
    std::ostringstream all;
    for (const std::string& f : faults) all << "\n  " << f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " clipped or misplaced:" << all.str();
    c->tearDown();
}

TEST(WindowPlacementXvfbTest, EveryWindowShowsItsTextsWholeInsideIt) {
    shell::installProjectProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    std::vector<std::string> faults;
    const auto audit = [&](const Ref<ui::Window>& window, const std::string& name) {
        if (!window) {
            ADD_FAILURE() << "no window for " << name;
            return;
        }
        app->runUntil([&] { return window->isVisible(); }, 10);
        app->processEvents(0.05);
        auditWindow(*window, name, faults);
    };

    Ref<StartingPointWindow> start = StartingPointWindow::openStartingPointWindow();
    audit(start, "Welcome");
    if (start) start->close();

    // The workspace inspector on each of its tabs.
    ASSERT_TRUE(shellxvfb::openWorkspaceTab(*c, "Layers"));
    const auto& tabs = WorkspaceInspector::mainInstance()->tabView()->tabViewItems();
    for (size_t i = 0; i < tabs.size(); ++i) {
        WorkspaceInspector::mainInstance()->tabView()->selectTabViewItemAtIndex(long(i));
        audit(c->workspaceWindow(), "Workspace Inspector > " + tabs[i]->identifier());
    }
    audit(shellxvfb::openInspectorWindow(*c), "Inspector");

    // Every preferences pane.
    c->menu()->itemWithTitle("JEXO5")->submenu()->itemWithTitle("Preferences...")->performAction();
    Ref<J5PrefsController> prefs = J5PrefsController::sharedController();
    ASSERT_TRUE(prefs && prefs->window());
    for (long i = 0; prefs->paneForIndex(i); ++i) {
        prefs->displayPrefsForIndex(i);
        audit(prefs->window(), "Preferences pane " + std::to_string(i));
    }
    prefs->window()->orderOut();

    // Output > Output Setup.
    c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("Output Setup")->performAction();
    ASSERT_TRUE(ProjCanvas::mainInstance());
    audit(ProjCanvas::mainInstance()->window(), "Output Setup");

    // Every kind in the Plugins tab's new-plug-in menu, in its own window.
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    // Each is inspected in the workspace inspector too, which shows its pages at its own width.
    const double workspaceWidth = c->workspaceWindow()->frame().width();
    int kinds = 0;
    for (const std::string& kind : section->newPluginMenu()->itemTitles()) {
        if (kind.empty() || kind.find("New") == 0) continue;
        Ref<KXPlugin> plugin = shellxvfb::newPluginFromThePluginsTab(*c, kind);
        if (!plugin) continue;
        ++kinds;
        if (Ref<DragTabWindow> window = plugin->dragTabWindow()) audit(window, kind);
        WorkspaceInspector::mainInstance()->makeVisibleAndInspectPluginNamed(plugin->pluginName());
        const Ref<ObjectChain> chain = InspectorChainManager::mainInstance()->workspaceChain();
        app->runUntil(
            [&] {
                const auto items = chain->itemArray()->lockCreateArrayCopy();
                return !items.empty() && std::all_of(items.begin(), items.end(), [&](const Ref<ObjectChainObject>& o) {
                    return o->objectView() && o->objectView()->window() == c->workspaceWindow().get();
                });
            },
            5);
        audit(c->workspaceWindow(), "Workspace Inspector with " + kind);
        // At most a scroll bar wider, for pages taller than the screen.
        EXPECT_LE(c->workspaceWindow()->frame().width(), workspaceWidth + 20) << "widened by " << kind;
    }
    EXPECT_GE(kinds, 20);

    // A layer playing a movie: its source tab shows the movie's transport strip within the
    // workspace inspector's width, with no sideways scroll bar.
    const std::string movie = mediafix::make(
        "windows_movie.avi", "ffmpeg -v error -y -f lavfi -i \"testsrc2=s=64x48:r=10:d=2\" -c:v mjpeg -q:v 1");
    ASSERT_FALSE(movie.empty()) << "ffmpeg made no movie";
    Ref<Layer> layer;
    Ref<MediaBrowser> bin;
    ASSERT_TRUE(shellxvfb::newLayerWithABinPlayingOnIt(*app, *c, layer, bin));
    ASSERT_TRUE(shellxvfb::dropAndClickTheFirstClip(*app, *bin, {movie}));
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(source) << "the layer's source tab does not show";
    ASSERT_TRUE(app->runUntil([&] { return source->stripView() != nullptr; }, 30)) << "no transport strip";
    audit(c->workspaceWindow(), "Workspace Inspector with a movie layer");
    const Ref<ui::View> strip = source->stripView();
    const Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(source);
    ASSERT_TRUE(scroll);
    if (scroll->hasHorizontalScroller() || strip->frame().width() > scroll->contentSize().width + 0.5)
        faults.push_back("Source tab: the transport strip " + describe(strip->frame()) + " in " +
                         std::to_string(int(scroll->contentSize().width)) + " px, a sideways scroll bar");
    std::ostringstream all;
    for (const std::string& f : faults) all << "\n  " << f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " clipped or misplaced:" << all.str();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
