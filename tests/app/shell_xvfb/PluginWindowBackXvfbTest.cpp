// Windows that come back: a media bin whose window was closed shows its clip grid in the
// workspace inspector from its row in the Plugins tab, and the pane's new-window button puts it
// in a window again; Output Setup's "Windowed" is ticked only while its output window is open,
// and that window has a title of its own.

#include <gtest/gtest.h>

#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/CanvasWindowPtr.h"
#include "app/shell/startup/MainWindow.h"
#include "platform/ui/Button.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace shellxvfb;

TEST(PluginWindowBackXvfbTest, AClosedBinWindowComesBackFromItsRowInThePluginsTab) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaBrowser> bin = newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid);
    // The new bin is inspected in its window; the inspector's timer takes that in before the
    // window closes, as it does for anyone slower than a test.
    Ref<InspectorObject> inspector = bin->inspectorInstance();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(app->runUntil([&] { return !inspector->needsRefresh(); }, 10)) << "the inspector took nothing in";

    // The window's close button closes it.
    {
        Ref<DragTabWindow> window = bin->dragTabWindow();
        Ref<DragTabWindowContentView> content = window->dragTabContentView()->selfRef<DragTabWindowContentView>();
        content->updateSpritesIfNeeded();
        ASSERT_TRUE(content->closeWindowSprite());
        clickSprite(*window, *content, *content->closeWindowSprite());
        ASSERT_TRUE(app->runUntil([&] { return !bin->dragTabWindow(); }, 10)) << "the close button left the window";
    }

    // A click on its row shows the clip grid in the workspace inspector.
    Ref<ProjPluginsView> section = openPluginsTab(*c);
    ASSERT_TRUE(section);
    Ref<ui::Window> workspace = c->workspaceWindow();
    ASSERT_TRUE(app->runUntil([&] { return workspace->isExposed(); }, 10));
    const Ref<ui::TableView>& table = section->tableView();
    ASSERT_EQ(table->numberOfRows(), 1);
    const gfx::Rect row = table->rectOfRow(0);
    click(*workspace, *table, {row.midX(), row.midY()});
    ASSERT_TRUE(shownIn(*app, *inspector, workspace));
    EXPECT_EQ(inspector->firstInspectedObject(), bin);
    EXPECT_EQ(grid->window(), workspace.get()) << "the clip grid is not in the inspector";

    // The pane's new-window button puts the bin, grid and all, in a window again.
    auto pane = std::dynamic_pointer_cast<DragTabViewInspectorView>(inspector->objectView());
    ASSERT_TRUE(pane);
    pane->updateSpritesIfNeeded();
    ASSERT_TRUE(pane->openInNewWindowSprite());
    ASSERT_TRUE(
        scrollIntoReach(*workspace, *pane,
                        {pane->openInNewWindowSprite()->rect().midX(), pane->openInNewWindowSprite()->rect().midY()}));
    clickSprite(*workspace, *pane, *pane->openInNewWindowSprite());
    Ref<DragTabWindow> back = bin->dragTabWindow();
    ASSERT_TRUE(back) << "no window for the bin";
    EXPECT_EQ(back->selectedController(), bin);
    EXPECT_EQ(grid->window(), back.get());
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

namespace {
Ref<CanvasWindow> outputWindow() {
    Ref<CanvasWindow> found;
    Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (auto w = d->windowArray()->lockFirstObject())
            if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) found = win;
    });
    return found;
}
}  // namespace

TEST(PluginWindowBackXvfbTest, WindowedIsTickedOnlyWhileItsOutputWindowIsOpen) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup);
    ASSERT_FALSE(setup->showsWindowedOutput()) << "an earlier test left the windowed output open";
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    ASSERT_TRUE(setup->window() && app->runUntil([&] { return setup->window()->isVisible(); }, 10));
    Ref<ui::Button> windowed =
        findSubview<ui::Button>(setup->window()->contentView(), [](ui::Button& b) { return b.title() == "Windowed"; });
    ASSERT_TRUE(windowed);
    EXPECT_FALSE(outputWindow());
    EXPECT_EQ(windowed->state(), ui::ControlState::Off) << "ticked with no output window";

    windowed->performClick();  // a native widget: synthetic mouse events do not reach it
    Ref<CanvasWindow> window;
    ASSERT_TRUE(app->runUntil([&] { return bool(window = outputWindow()); }, 20)) << "no output window";
    EXPECT_EQ(windowed->state(), ui::ControlState::On);
    EXPECT_EQ(window->title(), "Main Output");
    EXPECT_NE(window->title(), c->mainWindow()->title());
    setup->closeWindow();
    c->tearDown();
}
