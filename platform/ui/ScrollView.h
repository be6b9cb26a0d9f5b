#pragma once
// A scroll view showing part of its document view, with scroll bars: the system's own, or
// Scroller views set in their place. Subclasses may draw a frame or background in drawRect
// (painted below the document, around it where setContentInset leaves room).

#include "platform/ui/Color.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"

namespace ui {
class ScrollView : public View {
public:
    static Ref<ScrollView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    ~ScrollView() override;

    const Ref<View>& documentView() const { return documentView_; }
    // nullptr removes the document view.
    void setDocumentView(const Ref<View>& view);
    // The visible part of the document, in the document view's coordinates.
    gfx::Rect documentVisibleRect() const;
    gfx::Size contentSize() const;
    // Scrolls so that the document point is the visible rectangle's origin (clamped).
    void scrollToPoint(gfx::Point documentPoint);
    void scrollRectToVisible(const gfx::Rect& documentRect);

    bool hasVerticalScroller() const { return vertical_; }
    void setHasVerticalScroller(bool on);
    bool hasHorizontalScroller() const { return horizontal_; }
    void setHasHorizontalScroller(bool on);
    void setAutohidesScrollers(bool on);
    void setBorderVisible(bool on);
    void setDrawsBackground(bool on);
    void setBackgroundColor(const Color& c);

    // Scroll bars of our own in place of the system's (nullptr: the system's again). They
    // become subviews, tiled along the right and bottom edges at their scrollerWidth().
    const Ref<Scroller>& verticalScroller() const { return verticalScroller_; }
    void setVerticalScroller(const Ref<Scroller>& scroller);
    const Ref<Scroller>& horizontalScroller() const { return horizontalScroller_; }
    void setHorizontalScroller(const Ref<Scroller>& scroller);
    // Room left around the document on the sides without a scroll bar (for a drawn border).
    double contentInset() const { return contentInset_; }
    void setContentInset(double inset);
    // Places the scroll bars and the document's clip area (after size or scroller changes).
    void tile();
    // Copies the document position into the scroll bars.
    void reflectScrolledClipView();
    // Wheels over the document or our scroll bars reach here through the responder chain.
    void scrollWheel(const Event& e) override;
    // The scroll bars come before the document, which may reach under them.
    View* hitTest(gfx::Point pointInSuperview) override;

protected:
    explicit ScrollView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void applyPolicies();
    void setScroller(Ref<Scroller>& slot, const Ref<Scroller>& scroller);
    void scrollerAction(Scroller* scroller);
    Ref<View> documentView_;
    Ref<Scroller> verticalScroller_, horizontalScroller_;
    double contentInset_ = 0;
    bool tiling_ = false;
    bool vertical_ = true, horizontal_ = false, autohides_ = true;
};
}  // namespace ui
