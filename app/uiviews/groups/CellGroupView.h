#pragma once
// The view of a button or slider grid: one control per cell of the group, laid out by the
// group's cell frames and rebuilt on the main thread whenever the group's grid changes. A
// press anywhere on it inspects the group first (Shift toggles the group's inspection and
// edits nothing); while the group is inspected the gaps between the cells show the theme's
// highlight. Main thread, except what the group asks through its link (any thread).

#include <mutex>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiviews/groups/CellGroup.h"
#include "platform/ui/View.h"

class CellGroupView : public ui::View {
public:
    static Ref<CellGroupView> make(const gfx::Rect& frame, const Ref<CellGroup>& group);
    void prepareToBeDeleted() override;

    Ref<CellGroup> group() const { return group_.lock(); }
    const std::vector<Ref<KXUIObjectControl>>& cellControls() const { return controls_; }
    void setFrame(const gfx::Rect& frame) override;
    void repositionCells();
    // One control per cell, in grid order (controls of cells that stay are kept).
    void rebuildCells();

    // A press on the view or a cell: true when it went no further (Shift or no group).
    bool cellPressed(const ui::Event& e);
    void mouseDown(const ui::Event& e) override { cellPressed(e); }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void viewDidMoveToWindow() override;

    // For the link (any thread).
    bool recordedInWindow() const;
    gfx::Rect recordedVisibleRect() const;

protected:
    CellGroupView(const gfx::Rect& frame, const Ref<CellGroup>& group);
    friend struct ::ObjectFactory;

private:
    void recordGeometry();

    WeakRef<CellGroup> group_;
    Ref<UIObjectViewProtocol> link_;
    std::vector<Ref<KXUIObjectControl>> controls_;
    std::vector<Ref<KXUIObject>> shown_;  // the cell each control shows
    mutable std::mutex geometryLock_;
    bool inWindow_ = false;
    gfx::Rect visible_;
};
