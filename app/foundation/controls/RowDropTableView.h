#pragma once
// A themed table taking drops of library items: a drop over the middle half of a row that
// takes drops goes onto that row; any other drop goes between rows (KXNSTableView's row
// drags). While a drop is accepted the table keeps the drag's source operation mask and
// whether the drag began in this process. Main thread.

#include <functional>

#include "app/foundation/controls/KXNSTableView.h"

class RowDropTableView : public KXNSTableView {
    friend struct ::ObjectFactory;

public:
    using RowTest = std::function<bool(long row)>;
    using RowDrop = std::function<bool(const ui::Pasteboard& pasteboard, long row, unsigned mask)>;

    static Ref<RowDropTableView> initWithFrame(const gfx::Rect& frame) {
        Ref<RowDropTableView> table = makeObject<RowDropTableView>(frame);
        table->generalInit();
        return table;
    }
    void setRowDrops(RowTest takesDrops, RowDrop drop) {
        rowTakesDrops_ = std::move(takesDrops);
        dropOnRow_ = std::move(drop);
    }
    // The row a drop at p goes onto, or -1 for a drop between rows.
    long dropOntoRowAtPoint(gfx::Point p) const {
        const long row = rowAtPoint(p);
        if (row < 0 || row >= numberOfRows() || !rowTakesDrops_) return -1;
        const gfx::Rect r = rectOfRow(row);
        const double f = r.size.height > 0 ? (p.y - r.origin.y) / r.size.height : 0;
        return f >= 0.25 && f < 0.75 && rowTakesDrops_(row) ? row : -1;
    }
    bool performDragOperation(const ui::DraggingInfo& info) override {
        mask_ = info.sourceOperationMask;
        local_ = info.isLocal;
        bool taken = false;
        const long row = info.pasteboard && dropOnRow_ && draggingEntered(info) != ui::kDragOperationNone
                             ? dropOntoRowAtPoint(convertPointFromView(info.locationInWindow, nullptr))
                             : -1;
        Ref<Object> keep = shared_from_this();
        if (row >= 0) {
            const RowDrop drop = dropOnRow_;
            taken = drop(*info.pasteboard, row, info.sourceOperationMask);
        } else {
            taken = KXNSTableView::performDragOperation(info);
        }
        mask_ = ui::kDragOperationNone;
        local_ = false;
        return taken;
    }
    unsigned dropSourceOperationMask() const { return mask_; }
    bool dropIsLocal() const { return local_; }

protected:
    explicit RowDropTableView(const gfx::Rect& frame) : KXNSTableView(frame) {}

private:
    unsigned mask_ = ui::kDragOperationNone;
    bool local_ = false;
    RowTest rowTakesDrops_;
    RowDrop dropOnRow_;
};
