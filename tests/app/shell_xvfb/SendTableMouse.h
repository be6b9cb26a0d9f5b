#pragma once
// A send table's pop-up cells used with the mouse: a press on a cell goes to the window when
// the table is under the pointer there (else to the table, where a window clips the page), and
// the menu the cell pops up is answered by the test picker.

#include <string>
#include <vector>

#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/app/sequencers_xvfb/SourceMenuXvfb.h"

namespace sendtablemouse {
// Scrolls the inspector's chain to a rectangle of a view, as a user would; false when it does
// not come into sight.
inline bool reveal(ui::View& view, const gfx::Rect& rect) {
    InspectorChainManager::layOutChainViewsNow();
    for (ui::View* up = view.superview(); up; up = up->superview())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(up); scroll && scroll->documentView()) {
            scroll->scrollRectToVisible(view.convertRectToView(rect, scroll->documentView().get()));
            break;
        }
    return ui::Application::sharedApplication()->runUntil(
        [&] { return !view.isHiddenOrHasHiddenAncestor() && !view.visibleRect().intersection(rect).isEmpty(); }, 10);
}

// A click on a view that takes the window's mouse events, once it is in sight (the window
// system's own buttons take performClick).
inline bool click(ui::View& view) {
    if (!view.window() || !reveal(view, view.bounds())) return false;
    const gfx::Point at = view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
    view.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    view.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    return true;
}

// Presses and releases on the cell of a column and row.
inline void press(KXNSTableView& table, const ui::TableColumn& column, long row) {
    table.scrollRowToVisible(row);
    const gfx::Rect cell = table.frameOfCellAtColumn(table.columnWithIdentifier(column.identifier()), row);
    if (table.window()) reveal(table, cell);
    const gfx::Point at = table.convertPointToView({cell.midX(), cell.midY()}, nullptr);
    const ui::Event down = ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at);
    const ui::Event up = ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at);
    ui::Window* window = table.window();
    if (window && window->contentView() && window->contentView()->hitTest(at) == &table) {
        window->sendEvent(down);
        window->sendEvent(up);
    } else {
        table.mouseDown(down);
        table.mouseUp(up);
    }
}

// Picks `title` from the menu of a row's cell, as a user does: a first press selects the row
// when it is not selected, the next opens the menu. The titles the menu showed (none: no menu).
inline std::vector<std::string> choose(DataProviderSenderController& c, const Ref<ui::TableColumn>& column, long row,
                                       const std::string& title) {
    sourcemenuxvfb::Picker picker;
    picker.pick = {title};
    KXNSTableView& table = *c.tableView;
    if (table.selectedRow() != row) press(table, *column, row);
    if (picker.menus != 0) return {"<a menu on the first press>"};
    press(table, *column, row);
    return picker.menus ? picker.shown : std::vector<std::string>{};
}
}  // namespace sendtablemouse
