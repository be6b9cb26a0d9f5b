#pragma once
// The outline of a cue list's window: Return and keypad Enter, Shift with the left or right
// arrow and right presses go to its cue delegate (the list), which edits, moves cues in time and
// gives the row's context menu; a right press on a row that is not selected selects it first
// (Shift adds it). Every other key behaves as in the themed outline: Delete and the arrows stay
// with the view (none while hardware-learn mode is on), the rest goes to the key handler. Main
// thread. A press in the value column of a media cue opens its clip menu (with Command, its
// library item is inspected in the Files tab). Selected rows drag out as the delegate writes
// them, and a Control-drag (which neither selects nor edits) drags the row's data source to a
// control (as a right drag does; a right click gives the row's menu at its release), the
// drag-arrow window following the pointer; cues and library items drop onto a row
// (its middle half) or between rows.

#include <optional>
#include <set>
#include "app/foundation/controls/KXNSOutlineView.h"

#include "platform/foundation/Hook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

class KXNSCuesOutlineView;

class KXNSCuesOutlineViewDelegate {
public:
    virtual ~KXNSCuesOutlineViewDelegate() = default;
    virtual void cuesOutlineReturnKeyPressed(KXNSCuesOutlineView* outline, const ui::Event& e) = 0;
    // False when the delegate used the arrow (the view then does nothing with it).
    virtual bool cuesOutlineShouldArrow(KXNSCuesOutlineView* outline, const ui::Event& e, bool right) = 0;
    virtual Ref<ui::Menu> cuesOutlineContextMenu(KXNSCuesOutlineView* outline, const ui::Event& e) = 0;
    // The menu a press in the value column of a row opens (nullptr: none, the press goes on).
    virtual Ref<ui::Menu> cuesOutlineClipMenu(KXNSCuesOutlineView* outline, long row) = 0;
    // A Command-press in the value column: the row's library item is inspected (false: none).
    virtual bool cuesOutlineInspectMedia(KXNSCuesOutlineView* outline, long row) = 0;
    // Rows dragged out: what goes on the pasteboard (false: no drag), and the session's end.
    virtual bool cuesOutlineWriteRows(KXNSCuesOutlineView* outline, const std::set<long>& rows, ui::Pasteboard& pb) = 0;
    virtual void cuesOutlineDragEnded(KXNSCuesOutlineView* outline) = 0;
    // A Control-drag from a row: its cue's data source as a data-source drag (false: none).
    virtual bool cuesOutlineWriteDataSource(KXNSCuesOutlineView* outline, long row, ui::Pasteboard& pb) = 0;
    // A drop onto the item (nullptr: between rows, before childIndex); copy unless the view's own
    // rows were dragged without the copy modifier.
    virtual bool cuesOutlineAcceptDrop(KXNSCuesOutlineView* outline, const ui::Pasteboard& pb, const Ref<Object>& item,
                                       long childIndex, bool copy) = 0;
};

class KXNSCuesOutlineView : public KXNSOutlineView {
public:
    static Ref<KXNSCuesOutlineView> initWithFrame(const gfx::Rect& frame);
    void setCuesDelegate(WeakRef<KXNSCuesOutlineViewDelegate> delegate) { cuesDelegate_ = std::move(delegate); }

    void keyDown(const ui::Event& e) override;
    Ref<ui::Menu> menuForEvent(const ui::Event& e) override;
    // Rows dragged from the selection once the pointer moved a few points.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    // A right press on a row gives the context menu at its release; a right drag from a row
    // drags the row's data source instead.
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseDragged(const ui::Event& e) override;
    void rightMouseUp(const ui::Event& e) override;
    void draggingSessionEnded(unsigned operation) override;
    // Drops: onto the middle of a row, else between rows.
    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    // Where a point in the view drops: the item under it (or nullptr) and the top-level index.
    std::pair<Ref<Object>, long> dropTargetAtPoint(gfx::Point p) const;
    // Tests: a Control-drag's pasteboard goes here in place of the window system's drag.
    static Hook<void(KXNSCuesOutlineView& outline, const Ref<ui::Pasteboard>& pasteboard)> dataSourceDragStarting;

protected:
    using KXNSOutlineView::KXNSOutlineView;
    friend struct ::ObjectFactory;

private:
    WeakRef<KXNSCuesOutlineViewDelegate> cuesDelegate_;
    // A data-source drag of the row under the press, the drag arrow following the pointer.
    void dragDataSourceFrom(gfx::Point pressed);

    std::optional<gfx::Point> pressedAt_, rightPressedAt_;
    bool rightDragged_ = false;
    bool controlPress_ = false;
};
