#pragma once
// Row drags on a themed table driven with synthetic mouse events: the press and the move go
// through the table's own handlers, and the drag the move starts is taken by the table's
// drag-start seam instead of the window system (whose drag blocks until a drop).

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTableView.h"

namespace rowdrag {
// The window coordinates of a point at `within` (0 top, 1 bottom) of a row's height.
inline gfx::Point inRow(const KXNSTableView& table, long row, double within = 0.5) {
    const gfx::Rect r = table.rectOfRow(row);
    return table.convertPointToView({r.midX(), r.origin.y + within * r.size.height}, nullptr);
}

// Presses on a row and moves the pointer `distance` points down; the pasteboard of the drag
// that started, nullptr when none did.
inline Ref<ui::Pasteboard> dragRow(KXNSTableView& table, long row, double distance = 10) {
    Ref<ui::Pasteboard> started;
    KXNSTableView::rowDragStarting.install([&](KXNSTableView& t, const Ref<ui::Pasteboard>& pb) {
        EXPECT_EQ(&t, &table);
        started = pb;
        return true;
    });
    const gfx::Point at = inRow(table, row);
    table.mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    table.mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {at.x, at.y + distance / 2}));
    table.mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {at.x, at.y + distance}));
    table.mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {at.x, at.y + distance}));
    KXNSTableView::rowDragStarting.reset();
    return started;
}

// Drops a pasteboard at a window point of the table, as the window system does: entered,
// then performed when the table takes the drag.
inline bool dropAt(KXNSTableView& table, const Ref<ui::Pasteboard>& pb, gfx::Point at) {
    ui::DraggingInfo info;
    info.pasteboard = pb;
    info.locationInWindow = at;
    info.isLocal = true;
    info.source = &table;
    info.sourceOperationMask = ui::kDragOperationGeneric | ui::kDragOperationMove;
    if (table.draggingEntered(info) == ui::kDragOperationNone) return false;
    return table.performDragOperation(info);
}
// Drops above a row (the row count: below the last row).
inline bool dropAbove(KXNSTableView& table, const Ref<ui::Pasteboard>& pb, long row) {
    const long rows = table.numberOfRows();
    if (row < rows) return dropAt(table, pb, inRow(table, row, 0.1));
    return dropAt(table, pb, inRow(table, rows - 1, 0.9));
}

// Drags a row and drops it above another; false when no drag started or the drop was refused.
inline bool moveRow(KXNSTableView& table, long from, long above) {
    Ref<ui::Pasteboard> pb = dragRow(table, from);
    return pb && dropAbove(table, pb, above);
}
}  // namespace rowdrag
