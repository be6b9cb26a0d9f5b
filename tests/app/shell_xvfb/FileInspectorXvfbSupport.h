#pragma once
// The file inspector reached as a user does, for the shell's xvfb tests.

#include <gtest/gtest.h>

#include "app/filebrowser/FileBrowser.h"
#include "app/filebrowser/FileBrowserTableViewController.h"
#include "app/filebrowser/FileInspector.h"
#include "app/library/items/KXFileManager.h"
#include "app/shell/startup/AppController.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace shellxvfb {
// File > File Browser at the folder, its one row clicked: the file inspector shows that item in
// the inspector window.
inline void inspectTheOnlyItem(AppController& c, const std::string& folder, Ref<KXFile>& item,
                               Ref<ui::Window>& window) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> file = c.menu()->itemWithTitle("File");
    ASSERT_TRUE(file && file->submenu());
    file->submenu()->itemWithTitle("File Browser")->performAction();
    Ref<FileBrowser> browser = FileBrowser::shared();
    ASSERT_TRUE(app->runUntil([&] { return browser->window()->isExposed(); }, 30));
    ASSERT_TRUE(browser->goToPath(folder));
    Ref<ui::TableView> table = browser->table()->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->numberOfRows() == 1; }, 30));
    shellxvfb::click(*browser->window(), *table, {20, table->rectOfRow(0).midY()});
    window = shellxvfb::openInspectorWindow(c);
    ASSERT_TRUE(window);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *FileInspector::shared(), window));
    item = browser->table()->fileAtRow(0);
    ASSERT_EQ(FileInspector::shared()->files(), (std::vector<Ref<KXFile>>{item}));
}
}  // namespace shellxvfb
