#pragma once
// The relinker's windows: "File Relinker" lists the pages' missing clips with the run's status,
// its check box and buttons (relink the selection or all, Smart Relink, cancel, choose the
// folders searched); the conflicts panel shows one clip the run asks about, its candidates
// (preselected: the one of its own name) and Relink, Skip, Cancel, Relink All and Browse.
// Main thread.

#include <string>

#include "platform/foundation/Object.h"

class FileBrowserTableViewController;
namespace ui {
class Button;
class TableView;
class TextField;
class Window;
}  // namespace ui

namespace filerelinkwindow {
// Makes the windows on first use (and installs their panels in the relinker) and shows the
// relinking window.
void show();
// Made on first use.
Ref<ui::Window> window();
Ref<ui::Window> conflictsPanel();
Ref<ui::TableView> missingTable();
Ref<ui::TextField> statusField();
Ref<FileBrowserTableViewController> candidatesTable();
// The button of that title in the relinking window, or in the conflicts panel; nullptr for none.
Ref<ui::Button> button(const std::string& title);
Ref<ui::Button> conflictsButton(const std::string& title);
Ref<ui::TextField> conflictClipNameField();
Ref<ui::TextField> conflictHintField();
// Drops the windows (tests, quit).
void tearDown();
}  // namespace filerelinkwindow
