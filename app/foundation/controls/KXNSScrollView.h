#pragma once
// The scroll view of the panels: themed scroll bars, a background in the supplier's colour
// and an open border in its table frame colour that leaves out the sides along the scroll
// bars. Main thread.

#include <optional>
#include <vector>

#include "app/foundation/controls/KXScroller.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"

class KXNSScrollView : public ui::ScrollView, public FormatSupplierConsumer {
public:
    enum BorderType { kNoBorder = 0, kLineBorder = 1, kBezelBorder = 2, kGrooveBorder = 3 };

    // What the border drawing needs to know of the scroll bars.
    struct ScrollerLayout {
        bool vertical = false;  // shown, with a visible width above 0
        bool horizontal = false;
        double verticalWidth = 0;     // frame width of the vertical scroll bar
        double horizontalHeight = 0;  // frame height of the horizontal one
        double verticalVisibleHeight = 0;
        gfx::Rect horizontalVisible;  // in the scroll view's coordinates
    };

    // The form panels use (an interface file's scroll view): themed scroll bars in place of
    // the plain ones (the horizontal one without arrows), colours from the supplier.
    static Ref<KXNSScrollView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    void awakeFromNib();

    bool isOpaque() const override { return true; }
    bool acceptsFirstMouse() const { return true; }
    void setHasVerticalScroller(bool on);
    void setHasHorizontalScroller(bool on);
    const Ref<KXScroller>& verticalScroller() const { return verticalScroller_; }
    const Ref<KXScroller>& horizontalScroller() const { return horizontalScroller_; }
    int borderType() const { return borderType_; }
    void setBorderType(int type);
    std::optional<ui::Color> borderColor() const { return borderColor_; }
    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }

    void tableRedrawNotification();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    bool needsColors() const { return needsColors_; }
    void setNeedsColors(bool flag) { needsColors_ = flag; }

    void drawRect(const gfx::Rect& dirty, gfx::Context& context) override;
    ScrollerLayout scrollerLayout() const;
    // Background, corner square and border for the given scroll-bar layout.
    static void drawFrame(gfx::Context& context, const gfx::Rect& bounds, const gfx::Rect& dirty,
                          const ScrollerLayout& layout, const std::optional<ui::Color>& background,
                          const std::optional<ui::Color>& border, int borderType);
    // The open border through the corners of r (empty when both scroll bars are hidden: then
    // the whole rectangle is framed).
    static std::vector<gfx::Point> openBorderPoints(const gfx::Rect& r, bool vertical, bool horizontal);

protected:
    explicit KXNSScrollView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void themedInit();

    bool needsColors_ = true;
    int borderType_ = kLineBorder;
    std::optional<ui::Color> borderColor_;
    std::optional<ui::Color> backgroundColor_;
    Ref<KXScroller> verticalScroller_;
    Ref<KXScroller> horizontalScroller_;
    NotificationToken redrawObserver_;
};
