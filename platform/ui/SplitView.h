#pragma once
// Subviews side by side (vertical dividers) or stacked (horizontal dividers) with draggable
// dividers between them. Subclasses may draw the dividers themselves (drawDividerInRect).

#include <functional>
#include <map>

#include "platform/ui/View.h"

namespace ui {
class SplitView : public View {
public:
    static Ref<SplitView> initWithFrame(const gfx::Rect& frame);

    // True: the dividers are vertical and the panes sit side by side.
    bool isVertical() const { return vertical_; }
    void setVertical(bool on);
    double dividerThickness() const;
    void setDividerThickness(double t);
    // Moves divider `index` to `position` (from the left, or from the top when stacked).
    void setPositionOfDividerAtIndex(double position, long index);
    // Shares the space equally.
    void adjustSubviews();
    bool isSubviewCollapsed(const View* view) const;
    // Whether dragging a divider may collapse that subview (all may until told otherwise); one
    // that may not keeps at least a point.
    void setSubviewCollapsible(const View* view, bool collapsible);
    // Paints one divider; rect is in the view's coordinates. The default is the system's look.
    virtual void drawDividerInRect(gfx::Context& context, const gfx::Rect& rect);
    // Called after the user moved a divider.
    void setDidResizeSubviews(std::function<void(SplitView*)> fn) { didResize_ = std::move(fn); }
    // Asked on a double click on divider `index` for each subview beside it (the one before it,
    // then the one after) that may collapse: whether that subview collapses. Unset, a double click
    // collapses nothing.
    using ShouldCollapse = std::function<bool(SplitView*, const View* subview, long index)>;
    void setShouldCollapseOnDoubleClick(ShouldCollapse fn) { shouldCollapse_ = std::move(fn); }
    // A double click on divider `index`: a subview beside it that is collapsed comes back at the
    // size it had before it collapsed (half the pair when it never had one); otherwise the first
    // subview beside it that is answered true collapses. Then the resize is told as for a drag.
    void dividerDoubleClicked(long index);
    // Divider `index` (between subviews index and index + 1) in this view's coordinates; an empty
    // rect when there is none.
    gfx::Rect dividerRect(long index) const;
    // A double click on a divider is dividerDoubleClicked; other clicks go on as usual.
    void mouseDown(const Event& e) override;

    void didAddSubview(View* subview) override;
    void willRemoveSubview(View* subview) override;
    void noteSplitterMoved();

protected:
    explicit SplitView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    bool vertical_ = true;
    std::function<void(SplitView*)> didResize_;
    ShouldCollapse shouldCollapse_;
    std::map<const View*, int> sizesBeforeCollapse_;  // of subviews collapsed by a double click
};
}  // namespace ui
