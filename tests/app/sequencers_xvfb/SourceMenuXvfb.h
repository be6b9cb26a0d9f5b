#pragma once
// The record and receiver source columns of the sequencer inspectors on the X server: a click
// on a path cell's image pops the node menu up, and the test handler picks an item by its
// path of titles (the top items' titles are kept).

#include <string>
#include <vector>

#include "app/control/receivers/ReceiverSourceColumn.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace sourcemenuxvfb {
struct Picker {
    std::vector<std::string> pick, shown;
    int menus = 0;
    Picker() {
        ui::Menu::setTestHandler([this](ui::Menu& menu) -> Ref<ui::MenuItem> {
            ++menus;
            shown.clear();
            for (const auto& item : menu.items()) shown.push_back(item->isSeparatorItem() ? "-" : item->title());
            Ref<ui::MenuItem> item;
            ui::Menu* level = &menu;
            for (const std::string& title : pick) {
                item = level ? level->itemWithTitle(title) : nullptr;
                level = item ? item->submenu().get() : nullptr;
            }
            return item;
        });
    }
    ~Picker() { ui::Menu::setTestHandler(nullptr); }
};

// Clicks the image of the source cell of a row and waits until the menu was shown.
inline bool clickSourceImage(ui::TableView& table, const ReceiverSourceColumn& column, const std::string& identifier,
                             long row, Picker& picker) {
    const gfx::Rect cell = table.frameOfCellAtColumn(table.columnWithIdentifier(identifier), row);
    const gfx::Rect image = column.cell()->imageDstRectForCellFrame(cell);
    if (image.isEmpty() || !table.window()) return false;
    const gfx::Point at = table.convertPointToView({image.midX(), image.midY()}, nullptr);
    const int before = picker.menus;
    table.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    table.window()->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    return dispatch::runMainQueueUntil([&] { return picker.menus > before; }, 10);
}
}  // namespace sourcemenuxvfb
