/*
 * Turns points in the outline into drop targets and passes both ends of a row drag to the items
 * controller. The controller is held weakly, so once it is gone drags and drops are refused.
 */
#include "app/elements/inspectors/PUBItemOutlineView.h"

#include <algorithm>

#include "app/elements/inspectors/PUBInspectorItemController.h"

Ref<PUBItemOutlineView> PUBItemOutlineView::make(const gfx::Rect& frame,
                                                 const Ref<PUBInspectorItemController>& controller) {
    Ref<PUBItemOutlineView> v = makeObject<PUBItemOutlineView>(frame);
    v->rowDragInit();
    v->controller_ = controller;
    return v;
}

PUBItemOutlineView::PUBItemOutlineView(const gfx::Rect& frame)
    : RowDragOutlineView(frame, pubinspector::kItemDragType) {}

bool PUBItemOutlineView::writeDraggedItems(std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) {
    Ref<PUBInspectorItemController> c = controller_.lock();
    return c && !items.empty() && c->writeItemsToPasteboard(items, pasteboard);
}

std::pair<Ref<Object>, long> PUBItemOutlineView::dropTarget(gfx::Point p) const {
    const long row = rowAtPoint(p);
    if (row == kNotFound) return {nullptr, numberOfRows()};
    const gfx::Rect r = rectOfRow(row);
    // Heights below 1 count as 1, which avoids a division by zero. In a row 20 high starting at y
    // 100, a drop at 103 gives 0.15 and lands before the row, 110 gives 0.5 and lands on it, 117
    // gives 0.85 and lands after it.
    const double within = (p.y - r.origin.y) / std::max(1.0, r.size.height);
    if (within >= 0.25 && within <= 0.75) return {itemAtRow(row), -1};
    return {nullptr, within < 0.25 ? row : row + 1};
}

bool PUBItemOutlineView::performDragOperation(const ui::DraggingInfo& info) {
    Ref<PUBInspectorItemController> c = controller_.lock();
    if (!c || !info.pasteboard) return false;
    auto [item, index] = dropTarget(convertPointFromView(info.locationInWindow, nullptr));
    return c->acceptDrop(*info.pasteboard, item, index);
}
