/*
 * Feeds the section table its titles and turns a newly selected row into a pane change in the
 * preferences controller. The row number doubles as the pane index, so the title order has to
 * match the pane order there.
 */
#include "app/shell/preferences/J5PrefsListController.h"

#include "app/shell/preferences/J5PrefsController.h"

const char* J5PrefsListController::titleForRow(long row) {
    static const char* const titles[kSectionCount] = {
        "Buttons",       "Colors",    "DMX",       "Files",           "MIDI",    "Misc.",      "NDI®", "OSC",
        "Project Files", "Recording", "Rendering", "Section Presets", "Sliders", "User Paths", "Vuo"};
    return row >= 0 && row < kSectionCount ? titles[row] : "";
}

Ref<J5PrefsListController> J5PrefsListController::make(WeakRef<J5PrefsController> prefs) {
    return makeObject<J5PrefsListController>(std::move(prefs));
}

Value J5PrefsListController::objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) {
    return Value(titleForRow(row));
}

void J5PrefsListController::tableViewSelectionDidChange(ui::TableView* table) {
    const long row = table ? table->selectedRow() : -1;
    if (row < 0) return;
    // A row whose pane already shows is skipped, so a selection made by displayPrefsForIndex
    // itself starts no second pane change.
    if (auto prefs = prefs_.lock(); prefs && prefs->shownIndex() != row) prefs->displayPrefsForIndex(row);
}
