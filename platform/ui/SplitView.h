#pragma once
// Subviews side by side (vertical dividers) or stacked (horizontal dividers) with draggable
// dividers between them. Subclasses may draw the dividers themselves (drawDividerInRect).

#include <functional>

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

    void didAddSubview(View* subview) override;
    void willRemoveSubview(View* subview) override;
    void noteSplitterMoved();

protected:
    explicit SplitView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    bool vertical_ = true;
    std::function<void(SplitView*)> didResize_;
};
}  // namespace ui
