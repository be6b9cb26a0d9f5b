#pragma once
// An outline whose rows are dragged within it: a drag of the selected rows starts once the
// pointer has moved a few points from a press, and drops of its one drag type are taken.
// Subclasses write the dragged items and perform the drop. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "platform/ui/Pasteboard.h"

class RowDragOutlineView : public KXNSOutlineView {
public:
    // The rows a drag of `type` carries, sorted and without repeats; nullopt (with a log line
    // naming caller) for a drag without the type, an archive of no row numbers, more rows than
    // the outline shows or a row it does not show.
    std::optional<std::vector<long>> draggedRows(ui::Pasteboard& pasteboard, const char* caller) const;

    void mouseDown(const ui::Event& e) override {
        pressedAt_ = e.locationInWindow;
        dragged_ = false;
        KXNSOutlineView::mouseDown(e);
    }
    void mouseDragged(const ui::Event& e) override {
        const double dx = e.locationInWindow.x - pressedAt_.x, dy = e.locationInWindow.y - pressedAt_.y;
        if (dragged_ || dx * dx + dy * dy < 16) return KXNSOutlineView::mouseDragged(e);
        std::vector<Ref<Object>> items = outlineviews::selectedItems(*this);
        Ref<ui::Pasteboard> pasteboard = ui::Pasteboard::pasteboardWithUniqueName();
        if (!writeDraggedItems(items, *pasteboard)) return;
        dragged_ = true;
        dragPasteboard(pasteboard, nullptr, ui::kDragOperationGeneric);
    }
    unsigned draggingEntered(const ui::DraggingInfo& info) override {
        return info.pasteboard && info.pasteboard->hasType(dragType_) ? ui::kDragOperationGeneric
                                                                      : ui::kDragOperationNone;
    }

protected:
    RowDragOutlineView(const gfx::Rect& frame, std::string dragType)
        : KXNSOutlineView(frame), dragType_(std::move(dragType)) {}
    // What a subclass's maker calls after making the view.
    void rowDragInit() {
        outlineInit();
        registerForDraggedTypes({dragType_});
    }
    // Writes the selected items to the drag's pasteboard; false: no drag starts.
    virtual bool writeDraggedItems(std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) = 0;

private:
    std::string dragType_;
    gfx::Point pressedAt_;
    bool dragged_ = false;
};
