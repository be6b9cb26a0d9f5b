#pragma once
// A scroll view showing part of its document view, with scroll bars.

#include "platform/ui/Color.h"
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

protected:
    explicit ScrollView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void applyPolicies();
    Ref<View> documentView_;
    bool vertical_ = true, horizontal_ = false, autohides_ = true;
};
}  // namespace ui
