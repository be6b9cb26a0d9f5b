#pragma once
// The label of a mappings-window row: a click expands or collapses the row, and a drag of a
// receiver's row starts a data-source drag carrying the receiver's class name and snapshot,
// with the drag arrow following the pointer. Main thread.

#include "app/foundation/controls/KXNSTextLabel.h"
#include "platform/ui/Pasteboard.h"

class WorkspaceDSView;

class WorkspaceDSViewDragSource : public KXNSTextLabel {
public:
    static Ref<WorkspaceDSViewDragSource> initWithFrame(const gfx::Rect& frame);

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draggingSessionEnded(unsigned operation) override;
    // One movement of the drag (screen coordinates): the drag arrow follows.
    void draggingSessionMovedToPoint(gfx::Point screenPoint);

    // Clears the pasteboard and writes the row's data-source drag; false when the row has none.
    bool writeDragToPasteboard(ui::Pasteboard& pb) const;
    bool preventDrag() const { return preventDrag_; }
    void setPreventDrag(bool flag) { preventDrag_ = flag; }
    gfx::Point mouseDownLoc() const { return mouseDownLoc_; }

    WorkspaceDSView* view = nullptr;  // the row view that holds the label (a raw up link)

protected:
    using KXNSTextLabel::KXNSTextLabel;
    friend struct ::ObjectFactory;

private:
    gfx::Point mouseDownLoc_{0, 0};
    bool preventDrag_ = true;
};
