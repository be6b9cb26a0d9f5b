#pragma once
// The outline of the pop-up inspector's items page: a drag of the selected rows (user-editable
// pop-ups only) carries their row numbers, and a drop between rows moves the dragged top-level
// items there; a drop on a row's middle goes to that row. The items controller writes and
// reads the drag. Main thread.

#include "app/foundation/controls/RowDragOutlineView.h"

class PUBInspectorItemController;

class PUBItemOutlineView : public RowDragOutlineView {
    friend struct ::ObjectFactory;

public:
    static Ref<PUBItemOutlineView> make(const gfx::Rect& frame, const Ref<PUBInspectorItemController>& controller);

    bool writeDraggedItems(std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    // The drop's target at a point of the outline: the item under it (its middle half) or the
    // row index between rows (nullptr item); the end of the list below the last row.
    std::pair<Ref<Object>, long> dropTarget(gfx::Point p) const;

protected:
    explicit PUBItemOutlineView(const gfx::Rect& frame);

private:
    WeakRef<PUBInspectorItemController> controller_;
};
