// The plug-ins road on a real X server, from a fresh home folder: File > New Media Bin opens
// a media bin whose window shows its (empty) clip grid; the workspace inspector's Plugins tab
// lists it; a double click on its name in the table renames it and the minus button of the
// bottom bar deletes it, window and all; the tab's new-plug-in menu makes a clock, which the
// bar duplicates, copies and pastes as a new one.

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
void click(ui::View& view, gfx::Point inView, int count = 1) {
    ui::Window* window = view.window();
    ASSERT_TRUE(window);
    ui::Event e =
        ui::Event::mouseEvent(ui::EventType::LeftMouseDown, view.convertPointToView(inView, nullptr), 0, count);
    window->sendEvent(e);
    e.type = ui::EventType::LeftMouseUp;
    window->sendEvent(e);
}
}  // namespace

TEST(PluginsTabXvfbTest, NewMediaBinFromTheMenuThenRenameAndDeleteFromTheTable) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    Ref<ui::MenuItem> file = c->menu()->itemWithTitle("File");
    ASSERT_TRUE(file && file->submenu());
    Ref<ui::MenuItem> newBin = file->submenu()->itemWithTitle("New Media Bin");
    ASSERT_TRUE(newBin && newBin->isEnabled());
    newBin->performAction();

    // The bin's window is on screen and shows the clip grid.
    std::vector<std::string> bins = MediaBrowser::mediaBrowsersNamesArray();
    ASSERT_EQ(bins, (std::vector<std::string>{"Media Bin 1"}));
    Ref<MediaBrowser> bin;
    for (const auto& w : DragTabWindow::openWindows())
        if (auto b = std::dynamic_pointer_cast<MediaBrowser>(w->selectedController())) bin = b;
    ASSERT_TRUE(bin);
    Ref<DragTabWindow> binWindow = bin->dragTabWindow();
    ASSERT_TRUE(binWindow);
    ASSERT_TRUE(app->runUntil([&] { return binWindow->isVisible() && binWindow->isExposed(); }, 10));
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid);
    KXPlugin::sharedInspector()->refresh();  // inspected with a window: it stays there
    EXPECT_EQ(grid->window(), binWindow.get());
    EXPECT_GT(grid->frame().width(), 50);
    EXPECT_GT(grid->frame().height(), 50);

    // Windows > Workspace Inspector, on the Plugins tab: one row, the bin.
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    const Ref<ui::TableView>& table = section->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->window() && table->window()->isExposed(); }, 10));
    app->processEvents(0.2);
    ASSERT_EQ(table->numberOfRows(), 1);
    const long nameColumn = table->columnWithIdentifier(ProjPlugins::kNameColumn);
    const long typeColumn = table->columnWithIdentifier(ProjPlugins::kTypeColumn);
    EXPECT_EQ(table->dataSourceValueForColumnRow(table->tableColumns()[size_t(nameColumn)].get(), 0).toString(),
              "Media Bin 1");
    EXPECT_EQ(table->dataSourceValueForColumnRow(table->tableColumns()[size_t(typeColumn)].get(), 0).toString(),
              "Media Bin");
    const std::vector<std::string> menu = section->newPluginMenu()->itemTitles();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Media Bin"), menu.end());
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Clock"), menu.end());

    // A double click on the name edits it; Return commits the new name.
    const gfx::Rect cell = table->frameOfCellAtColumn(nameColumn, 0);
    click(*table, {cell.midX(), cell.midY()}, 1);
    click(*table, {cell.midX(), cell.midY()}, 2);
    ASSERT_EQ(table->editedRow(), 0);
    Ref<ui::TextField> editor = table->currentEditor();
    ASSERT_TRUE(editor);
    editor->setStringValue("Clips");
    table->window()->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 36, "\r"));
    EXPECT_EQ(table->editedRow(), kNotFound);
    EXPECT_EQ(bin->pluginName(), "Clips");
    EXPECT_EQ(MediaBrowser::mediaBrowsersNamesArray(), (std::vector<std::string>{"Clips"}));
    EXPECT_EQ(table->dataSourceValueForColumnRow(table->tableColumns()[size_t(nameColumn)].get(), 0).toString(),
              "Clips");

    // Selected, the minus button deletes it and its window closes.
    click(*table, {cell.midX(), cell.midY()}, 1);
    ASSERT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    Ref<ui::Button> minus = section->barButton("-");
    ASSERT_TRUE(minus);
    minus->performClick();  // a native button: clicked as the window system would
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_TRUE(bin->deleted());
    EXPECT_TRUE(MediaBrowser::mediaBrowsersNamesArray().empty());
    EXPECT_TRUE(app->runUntil([&] { return !binWindow->isVisible(); }, 10)) << "the bin's window stays open";

    // The new-plug-in menu makes a clock, listed and selected.
    const Ref<ui::PopUpButton>& newPlugin = section->newPluginMenu();
    ASSERT_TRUE(shellxvfb::chooseNewPlugin(*section, "Clock"));
    ASSERT_EQ(table->numberOfRows(), 1);
    EXPECT_EQ(table->dataSourceValueForColumnRow(table->tableColumns()[size_t(nameColumn)].get(), 0).toString(),
              "Clock 1");
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    EXPECT_EQ(newPlugin->titleOfSelectedItem(), ProjPluginsView::kNewPluginTitle);

    // Duplicated, then copied and pasted as a new plug-in: three clocks, uniquely named; the
    // inspector's pane confirms the copy.
    section->barButton("Duplicate")->performClick();
    ASSERT_EQ(table->numberOfRows(), 2);
    click(*table, {cell.midX(), cell.midY()}, 1);
    section->barButton("Copy")->performClick();
    auto pane = std::dynamic_pointer_cast<InspectorObjectView>(inspector->objectView());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->needsCopyFlashRedraw());
    section->barButton("Paste New")->performClick();
    ASSERT_EQ(table->numberOfRows(), 3);
    std::vector<std::string> names;
    for (long row = 0; row < 3; ++row)
        names.push_back(
            table->dataSourceValueForColumnRow(table->tableColumns()[size_t(nameColumn)].get(), row).toString());
    EXPECT_EQ(names, (std::vector<std::string>{"Clock 1", "Clock 2", "Clock 3"}));
    c->tearDown();
}
