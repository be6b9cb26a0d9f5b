// Windows placing and sizing themselves on a real X server: plug-in windows made from the
// Plugins tab's new-plug-in menu cascade inside the screen, clear of the main window's menu
// bar, in the free part a bin or an output window leaves; a saved window comes back with its
// saved frame, under the output; and every window the shell opens (each plug-in kind, the
// inspectors, the preferences panes, the workspace inspector's tabs) shows each label and title
// whole, inside its window: the starting-point window too.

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
#include "app/outputs/windows/CanvasWindow.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/render/canvas/Canvas.h"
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
#include "platform/ui/WindowPlacement.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbTexts.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {
using shellxvfb::auditWindow;
using shellxvfb::describe;

// The window of a new plug-in of that kind made from the Plugins tab, once shown; null (the
// failure reported) when none opens.
Ref<DragTabWindow> newPluginWindow(ui::Application& app, AppController& c, const std::string& kind) {
    Ref<KXPlugin> plugin = shellxvfb::newPluginFromThePluginsTab(c, kind);
    Ref<DragTabWindow> window = plugin ? plugin->dragTabWindow() : nullptr;
    if (!window || !app.runUntil([&] { return window->isVisible(); }, 10)) {
        ADD_FAILURE() << kind << " opened no window";
        return nullptr;
    }
    return window;
}

// Plug-in windows of several kinds made from the menus, each checked to leave `kept` uncovered.
void newPluginWindowsLeaveUncovered(ui::Application& app, AppController& c, const gfx::Rect& kept,
                                    const std::string& what) {
    for (const char* kind : {"LFO", "DMX Fixtures", "Movie Recorder", "Control Surface", "Audio Analysis"}) {
        Ref<DragTabWindow> window = newPluginWindow(app, c, kind);
        if (!window) return;
        const gfx::Rect f = ui::placement::withTitleBar(window->frame());
        EXPECT_FALSE(f.intersects(kept)) << kind << " at " << describe(f) << " covers " << what << " at "
                                         << describe(kept);
    }
}

// The canvas's first output window that is exposed, else null.
Ref<ui::Window> exposedOutputWindow() {
    Ref<ui::Window> found;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        const Ref<CanvasWindowPtr> model = d->windowArray()->lockFirstObject();
        Ref<CanvasWindow> window = model ? std::dynamic_pointer_cast<CanvasWindow>(model->window()) : nullptr;
        if (!found && window && window->isExposed()) found = window;
    });
    return found;
}

// The output window Output > Output Setup > Windowed opens, once exposed, the setup closed; null
// (the failure reported) when none opens.
Ref<ui::Window> windowedOutputFromTheMenus(ui::Application& app, AppController& c) {
    c.menu()->itemWithTitle("Output")->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    const Ref<ui::View> content = setup && setup->window() ? setup->window()->contentView() : nullptr;
    Ref<ui::Button> windowed =
        content ? shellxvfb::findSubview<ui::Button>(content, [](ui::Button& b) { return b.title() == "Windowed"; })
                : nullptr;
    if (!windowed) {
        ADD_FAILURE() << "no Windowed button in the output setup";
        return nullptr;
    }
    windowed->performClick();  // a native widget: synthetic mouse events do not reach it
    Ref<ui::Window> output;
    if (!app.runUntil([&] { return (output = exposedOutputWindow()) != nullptr; }, 20))
        ADD_FAILURE() << "no output window";
    setup->closeWindow();
    return output;
}
}  // namespace

TEST(WindowPlacementXvfbTest, NewPluginWindowsCascadeInsideTheScreenClearOfTheMenuBar) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const gfx::Rect visible = ui::Screen::mainScreen()->visibleFrame();
    const gfx::Rect main = c->mainWindow()->frame();
    const gfx::Rect menuBar(main.x(), main.maxY() - MainMenuBarView::kHeight, main.width(), MainMenuBarView::kHeight);
    std::vector<gfx::Rect> frames;
    for (const char* kind : {"Clock", "Media Bin", "Clock", "Media Bin", "Clock"}) {
        Ref<DragTabWindow> window = newPluginWindow(*app, *c, kind);
        ASSERT_TRUE(window) << kind;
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

// A media bin opened first, then plug-in windows of several kinds from the menus: each new
// window takes the free part of the screen, leaving the bin (and its title bar) uncovered.
TEST(WindowPlacementXvfbTest, NewWindowsTakeTheFreePartAndLeaveTheBinUncovered) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> binWindow = bin->dragTabWindow();
    ASSERT_TRUE(binWindow && app->runUntil([&] { return binWindow->isVisible(); }, 10));
    const gfx::Rect binFrame = ui::placement::withTitleBar(binWindow->frame());
    newPluginWindowsLeaveUncovered(*app, *c, binFrame, "the bin");
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// A windowed output moved where the next new window would open, then plug-in windows of several
// kinds from the menus: each new window takes the free part beside it, leaving the output
// uncovered.
TEST(WindowPlacementXvfbTest, NewWindowsLeaveTheOutputWindowUncovered) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> output = windowedOutputFromTheMenus(*app, *c);
    ASSERT_TRUE(output);
    const gfx::Rect placed = DragTabWindow::cascadedFrame({400, 300});
    output->setFrame(placed, true);  // as its user dragged it
    ASSERT_TRUE(app->runUntil([&] { return output->frame() == placed; }, 10)) << describe(output->frame());
    newPluginWindowsLeaveUncovered(*app, *c, placed, "the output");
    output.reset();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// Whether the X stack has the mapped window of the first name over that of the second.
bool stackedOver(const std::string& upper, const std::string& lower) {
    const std::string stack = xshot::stacking();
    const std::string mapped = stack.substr(0, stack.find("unmapped named"));
    const size_t u = mapped.find('"' + upper + '"'), l = mapped.find('"' + lower + '"');
    return u != std::string::npos && l != std::string::npos && u > l;
}

// A bin's window moved and resized by its user over the windowed output comes back with that
// frame when the project is opened again, not cascaded, and under the output, as it was saved.
TEST(WindowPlacementXvfbTest, ASavedWindowKeepsItsSavedFrameUnderTheOutput) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<ui::Window> output = windowedOutputFromTheMenus(*app, *c);
    ASSERT_TRUE(output);
    const gfx::Rect out(400, 300, 320, 240), moved(380, 280, 530, 300);  // clear of the menu bar
    output->setFrame(out, true);
    ASSERT_TRUE(app->runUntil([&] { return output->frame() == out; }, 10)) << describe(output->frame());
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
                if (std::dynamic_pointer_cast<MediaBrowser>(w->selectedController()) && w->isExposed()) reopened = w;
            return reopened != nullptr;
        },
        10))
        << "no bin window after the open";
    EXPECT_EQ(reopened->frame(), moved) << describe(reopened->frame());
    EXPECT_TRUE(app->runUntil([&] { return stackedOver(output->title(), reopened->title()); }, 5))
        << "the bin came back over the output: " << xshot::stacking();
    reopened.reset();
    output.reset();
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
