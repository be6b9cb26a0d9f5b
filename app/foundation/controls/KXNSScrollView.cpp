/*
 * Gives a scroll view themed scroll bars and paints its background and border in the colours of
 * the nearest format supplier. Colours are cached and fetched lazily: a change of superview or
 * supplier sets needsColors_ and asks for a redraw, and the next drawRect has
 * tableRedrawNotification fill the cache and clear the flag. Drawing then runs from
 * scrollerLayout, which measures the shown scroll bars, into the static drawFrame, which works
 * from its arguments alone. A new view has to pass through themedInit before use, and
 * prepareToBeDeleted undoes its registration.
 */
#include "app/foundation/controls/KXNSScrollView.h"

Ref<KXNSScrollView> KXNSScrollView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSScrollView> view = makeObject<KXNSScrollView>(frame);
    view->themedInit();
    return view;
}

KXNSScrollView::KXNSScrollView(const gfx::Rect& frame) : ui::ScrollView(frame) {}

void KXNSScrollView::themedInit() {
    // Handing each flag its own value back is not idle: the setters are what create the themed
    // scroll bars for flags that are already on. A flag that is off gets its scroll bar when it is
    // first switched on.
    setHasVerticalScroller(hasVerticalScroller());
    setHasHorizontalScroller(hasHorizontalScroller());
    setBorderType(borderType_);
    borderColor_.reset();
    needsColors_ = true;
    // The observer holds the view weakly; a strong reference would keep the view alive for as long
    // as the observer stays registered.
    WeakRef<KXNSScrollView> weak = weakSelf<KXNSScrollView>();
    redrawObserver_ = NotificationCenter::defaultCenter().addObserver("KXRedrawTablesNotification", nullptr,
                                                                      [weak](const Notification&) {
                                                                          if (auto self = weak.lock())
                                                                              self->tableRedrawNotification();
                                                                      });
}

void KXNSScrollView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (redrawObserver_) NotificationCenter::defaultCenter().removeObserver(redrawObserver_);
    redrawObserver_.reset();
    verticalScroller_.reset();
    horizontalScroller_.reset();
    ui::ScrollView::prepareToBeDeleted();
}

void KXNSScrollView::awakeFromNib() { tableRedrawNotification(); }

void KXNSScrollView::setHasVerticalScroller(bool on) {
    ui::ScrollView::setHasVerticalScroller(on);
    // Made once and kept when the flag goes off, so a later switch on reuses it. That is why
    // scrollerLayout tests the flag as well as the pointer.
    if (on && !verticalScroller_) {
        verticalScroller_ = KXScroller::initWithFrame(gfx::Rect(0, 0, 200, 200));
        verticalScroller_->setControlSize(KXScroller::kSmallControlSize);
        ui::ScrollView::setVerticalScroller(verticalScroller_);
    }
    setNeedsDisplay(true);  // the border and corner change with the scroll bars
}

void KXNSScrollView::setHasHorizontalScroller(bool on) {
    ui::ScrollView::setHasHorizontalScroller(on);
    if (on && !horizontalScroller_) {
        horizontalScroller_ = KXScroller::initWithFrame(gfx::Rect(0, 0, 200, 10));
        horizontalScroller_->setControlSize(KXScroller::kSmallControlSize);
        horizontalScroller_->setArrowsPosition(KXScroller::kArrowsNone);
        ui::ScrollView::setHorizontalScroller(horizontalScroller_);
    }
    setNeedsDisplay(true);
}

void KXNSScrollView::setBorderType(int type) {
    borderType_ = type;
    setContentInset(type == kNoBorder ? 0 : 1);  // room for the border line
    setNeedsDisplay(true);
}

void KXNSScrollView::tableRedrawNotification() {
    // The flag is cleared only at the very end, so a view that has no supplier yet keeps it set
    // and tries again at the next draw.
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    if (!supplier) return;
    std::optional<TableAttribs> attribs = supplier->tableAttribs();
    // A supplier without table attributes or a frame colour clears the old border colour, and
    // drawFrame then leaves the border out.
    borderColor_ = attribs ? attribs->frame : std::nullopt;
    backgroundColor_ = supplier->bgColor();
    if (backgroundColor_) setBackgroundColor(*backgroundColor_);
    setNeedsDisplay(true);
    needsColors_ = false;
}

void KXNSScrollView::viewDidMoveToSuperview() {
    needsColors_ = true;
    setNeedsDisplay(true);
}

void KXNSScrollView::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

KXNSScrollView::ScrollerLayout KXNSScrollView::scrollerLayout() const {
    ScrollerLayout layout;
    const gfx::Rect b = bounds();
    // A scroll bar counts only when it is switched on, exists and is not hidden; otherwise its
    // sizes stay 0. With bounds of 300 x 200 at the origin and both bars 11 thick,
    // verticalVisibleHeight is 189 and horizontalVisible is (0, 0, 289, 11).
    layout.vertical = hasVerticalScroller() && verticalScroller_ && !verticalScroller_->isHidden();
    layout.horizontal = hasHorizontalScroller() && horizontalScroller_ && !horizontalScroller_->isHidden();
    layout.verticalWidth = layout.vertical ? verticalScroller_->scrollerWidth() : 0;
    layout.horizontalHeight = layout.horizontal ? horizontalScroller_->scrollerWidth() : 0;
    layout.verticalVisibleHeight = layout.vertical ? b.height() - layout.horizontalHeight : 0;
    if (layout.horizontal)
        layout.horizontalVisible = gfx::Rect(b.x(), b.y(), b.width() - layout.verticalWidth, layout.horizontalHeight);
    return layout;
}

void KXNSScrollView::drawRect(const gfx::Rect& dirty, gfx::Context& context) {
    if (needsColors_) tableRedrawNotification();
    drawFrame(context, bounds(), dirty, scrollerLayout(), backgroundColor_, borderColor_, borderType_);
}

std::vector<gfx::Point> KXNSScrollView::openBorderPoints(const gfx::Rect& r, bool vertical, bool horizontal) {
    const double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    // The horizontal scroll bar runs along the bottom (minY) edge of this unflipped view.
    if (horizontal) {
        // The order of the points decides which sides are left out. Both bars: left and top only.
        // Horizontal bar alone: left, top and right. The vertical case below draws top, left and
        // bottom.
        std::vector<gfx::Point> points{{minX, minY}, {minX, maxY}, {maxX, maxY}};
        if (!vertical) points.push_back({maxX, minY});
        return points;
    }
    if (vertical) return {{maxX, maxY}, {minX, maxY}, {minX, minY}, {maxX, minY}};
    return {};
}

void KXNSScrollView::drawFrame(gfx::Context& context, const gfx::Rect& b, const gfx::Rect& dirty,
                               const ScrollerLayout& layout, const std::optional<ui::Color>& background,
                               const std::optional<ui::Color>& border, int borderType) {
    // r stops halfway across each shown scroll bar, so the border ends behind the bar's middle.
    // Bounds of 300 x 200 with both bars 11 thick give r = (0, 5.5, 294.5, 194.5).
    gfx::Rect r = b;
    if (layout.vertical) r.size.width -= layout.verticalWidth / 2;
    if (layout.horizontal) {
        r.origin.y += layout.horizontalHeight / 2;
        r.size.height -= layout.horizontalHeight / 2;
    }
    context.saveGState();
    if (background) {
        context.setFillColor(*background);
        context.setStrokeColor(*background);
    }
    context.fillRect(dirty.intersection(r));
    context.setLineWidth(1);
    context.strokeRect(b.insetBy(0.5, 0.5));
    if (layout.vertical && layout.horizontal) {
        // Fills the corner where the two bars meet. In the 300 x 200 case the height is 200 - 189
        // = 11 and the width 300 - 289 = 11, placed at (289, 0).
        const double height = b.height() - layout.verticalVisibleHeight;
        context.fillRect(
            gfx::Rect(layout.horizontalVisible.maxX(), b.minY(), b.width() - layout.horizontalVisible.width(), height));
    }
    if (borderType != kNoBorder && border) {
        context.setStrokeColor(*border);
        const std::vector<gfx::Point> points = openBorderPoints(r, layout.vertical, layout.horizontal);
        if (points.empty()) {
            context.setLineWidth(1);
            context.strokeRect(r.insetBy(0.5, 0.5));
        } else {
            gfx::Path path;
            path.moveTo(points.front());
            for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
            // The path runs exactly along r's edges, so half of the line falls outside r. A width
            // of 2 leaves 1 point inside, the same as the closed rectangle above and the content
            // inset from setBorderType.
            context.setLineWidth(2);
            context.stroke(path);
        }
    }
    context.restoreGState();
}
