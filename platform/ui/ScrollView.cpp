/*
 * Shows a movable part of a document view by wrapping a Qt scroll area. Qt's two scroll bars hold
 * the scroll position even while hidden: wheels, Scroller actions and the scroll methods move
 * them, and their valueChanged signal copies the position into the Scroller views. Range changes,
 * resizes and new settings lead to tile, which sets the viewport margins and places the Scrollers.
 * Views that are not flipped measure y upward, so their coordinates are turned over against the
 * widget's downward ones.
 */
#include "platform/ui/ScrollView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "platform/ui/private/ContextPrivate.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// The scroll area behind a ScrollView: the view's drawRect paints below the viewport and the
// scroll bars, and size changes re-tile the view's own scroll bars.
class ScrollArea : public QScrollArea {
public:
    // The bars are separate widgets that receive their own wheel events, so the area has to filter
    // them to see those events first.
    ScrollArea() {
        verticalScrollBar()->installEventFilter(this);
        horizontalScrollBar()->installEventFilter(this);
    }
    using QScrollArea::setViewportMargins;
    // The bars' ranges for the present document and viewport sizes: Qt sets them on resize
    // events, which a widget not yet shown receives only when it shows.
    void updateScrollRanges() {
        QResizeEvent e(size(), size());
        // The qualified call bypasses the override below, which would call tile again. Old and new
        // size are equal because only the range calculation is wanted.
        QScrollArea::resizeEvent(&e);
    }

protected:
    // A wheel over a bar (or over the viewport, which hands it to the vertical bar) scrolls as
    // one over the document: a vertical wheel never turns the horizontal bar, and at the end
    // of its range the wheel goes on to the views around.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Wheel || (watched != verticalScrollBar() && watched != horizontalScrollBar()))
            return QScrollArea::eventFilter(watched, e);
        auto* s = dynamic_cast<ScrollView*>(viewForWidget(this));
        if (!s) return QScrollArea::eventFilter(watched, e);
        auto* wheel = static_cast<QWheelEvent*>(e);
        s->scrollWheel(wheelEventFrom(static_cast<QWidget*>(watched), wheel));
        // Accepting the event and returning true keep both the bar and Qt's parent widgets from
        // handling the same wheel again; scrollWheel has already passed it on if nothing moved.
        wheel->accept();
        return true;
    }
    bool event(QEvent* e) override {
        // Qt handles the paint event first, so drawRect paints over the area's own frame. The
        // viewport is a child widget and therefore appears on top of both.
        const bool handled = QScrollArea::event(e);
        if (e->type() == QEvent::Paint) paintView(static_cast<QPaintEvent*>(e));
        return handled;
    }
    void resizeEvent(QResizeEvent* e) override {
        // Qt updates its layout and ranges first, since tile decides from them which scroll bars
        // are needed.
        QScrollArea::resizeEvent(e);
        if (auto* s = dynamic_cast<ScrollView*>(viewForWidget(this))) s->tile();
    }

private:
    void paintView(QPaintEvent* e) {
        View* v = viewForWidget(this);
        if (!v) return;
        QPainter painter(this);
        const gfx::Rect b = v->bounds();
        gfx::Context ctx(std::make_unique<gfx::ContextPrivate>(&painter, v->isFlipped(), height(), b.origin));
        const QRect r = e->rect();
        // Turns Qt's exposed rectangle into view coordinates. In an unflipped view 100 high, an
        // exposed strip at y 10 with height 20 starts at 100 - 10 - 20 = 70, plus the bounds
        // origin.
        const gfx::Rect dirty =
            v->isFlipped() ? gfx::Rect(r.x() + b.x(), r.y() + b.y(), r.width(), r.height())
                           : gfx::Rect(r.x() + b.x(), height() - r.y() - r.height() + b.y(), r.width(), r.height());
        v->drawRect(dirty, ctx);
    }
};

// The cast relies on the constructor having made the widget a ScrollArea. Callers check for null,
// when there is no widget.
ScrollArea* areaOf(const ScrollView* s) { return static_cast<ScrollArea*>(widgetOf(s)); }
}  // namespace

Ref<ScrollView> ScrollView::initWithFrame(const gfx::Rect& frame) { return makeObject<ScrollView>(frame); }

ScrollView::ScrollView(const gfx::Rect& frame)
    : View(frame, std::make_unique<ViewBacking>(makeWidget<ScrollArea>(), false)) {
    QScrollArea* area = areaOf(this);
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The viewport is named as the container for child widgets, so that they are clipped to it.
    // Scrollers are moved out of it in setScroller.
    backing()->setChildContainer(area->viewport());
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        // The area is the context object, so Qt drops these connections when it is destroyed. The
        // view is looked up at each signal instead of being captured, and a failed lookup does
        // nothing.
        QObject::connect(bar, &QScrollBar::valueChanged, area, [area](int) {
            if (auto* s = dynamic_cast<ScrollView*>(viewForWidget(area))) s->reflectScrolledClipView();
        });
        QObject::connect(bar, &QScrollBar::rangeChanged, area, [area](int, int) {
            if (auto* s = dynamic_cast<ScrollView*>(viewForWidget(area))) s->tile();
        });
    }
    applyPolicies();
}

ScrollView::~ScrollView() { prepareToBeDeleted(); }

// Detaches the document and Scrollers while the scroll area can still be reached, and only then
// runs the base teardown. The guard makes a second call, such as the destructor's, return once the
// object is marked deleted.
void ScrollView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setDocumentView(nullptr);
    setVerticalScroller(nullptr);
    setHorizontalScroller(nullptr);
    View::prepareToBeDeleted();
}

void ScrollView::setDocumentView(const Ref<View>& view) {
    QScrollArea* area = areaOf(this);
    if (documentView_) {
        // takeWidget gives up the area's ownership of the document widget; otherwise a later
        // setWidget would delete a widget that the old view still uses.
        if (area) area->takeWidget();
        // The local reference keeps the old view alive until it has left the superview, after
        // documentView_ is already empty.
        Ref<View> old = documentView_;
        documentView_.reset();
        if (ViewBacking* b = old->backing()) b->placedByContainer = false;
        old->removeFromSuperview();
    }
    if (!view) return;
    documentView_ = view;
    addSubview(view);
    if (ViewBacking* b = view->backing()) b->placedByContainer = true;
    if (QWidget* w = widgetOf(view.get()); w && area) {
        area->setWidget(w);
        // Qt does not show a widget added to an area that is already visible, so this is done
        // explicitly.
        w->show();
    }
    view->syncFrameFromWidget();
}

gfx::Rect ScrollView::documentVisibleRect() const {
    QScrollArea* area = areaOf(this);
    QWidget* doc = widgetOf(documentView_.get());
    if (!area || !doc) return gfx::Rect();
    QWidget* viewport = area->viewport();
    // The viewport's rectangle in document widget coordinates, cut to the document, which may be
    // smaller than the viewport.
    QRect visible = QRect(doc->mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(doc->rect());
    if (visible.isEmpty()) return gfx::Rect();
    gfx::Rect b = documentView_->bounds();
    // For an unflipped document 500 high in a viewport 200 high, scrolled to the top, this gives
    // 500 - 0 - 200 = 300.
    double y = documentView_->isFlipped() ? visible.y() : doc->height() - visible.y() - visible.height();
    return gfx::Rect(visible.x() + b.x(), y + b.y(), visible.width(), visible.height());
}

gfx::Size ScrollView::contentSize() const {
    QScrollArea* area = areaOf(this);
    if (!area) return {};
    QSize s = area->viewport()->size();
    return {double(s.width()), double(s.height())};
}

void ScrollView::scrollToPoint(gfx::Point p) {
    QScrollArea* area = areaOf(this);
    QWidget* doc = widgetOf(documentView_.get());
    if (!area || !doc) return;
    gfx::Rect b = documentView_->bounds();
    double x = p.x - b.x();
    // The inverse of the conversion in documentVisibleRect: y 300 in a document 500 high with a
    // viewport of 200 gives 500 - 300 - 200 = 0, the top. setValue does the clamping to the bar's
    // range.
    double top = documentView_->isFlipped() ? p.y - b.y() : doc->height() - (p.y - b.y()) - area->viewport()->height();
    area->horizontalScrollBar()->setValue(int(std::lround(x)));
    area->verticalScrollBar()->setValue(int(std::lround(top)));
    documentView_->syncFrameFromWidget();
}

void ScrollView::scrollRectToVisible(const gfx::Rect& r) {
    QScrollArea* area = areaOf(this);
    QWidget* doc = widgetOf(documentView_.get());
    if (!area || !doc || r.isEmpty()) return;
    gfx::Rect b = documentView_->bounds();
    double top = documentView_->isFlipped() ? r.minY() - b.y() : doc->height() - (r.maxY() - b.y());
    QRect target(int(r.minX() - b.x()), int(top), int(std::ceil(r.width())), int(std::ceil(r.height())));
    // ensureVisible takes a point and margins, so the rectangle is given as its centre and half
    // its size. A target from y 350 with height 50 has centre 374 and margin 26, which covers 348
    // to 400.
    area->ensureVisible(target.center().x(), target.center().y(), target.width() / 2 + 1, target.height() / 2 + 1);
    documentView_->syncFrameFromWidget();
}

void ScrollView::setHasVerticalScroller(bool on) {
    vertical_ = on;
    applyPolicies();
}

void ScrollView::setHasHorizontalScroller(bool on) {
    horizontal_ = on;
    applyPolicies();
}

void ScrollView::setAutohidesScrollers(bool on) {
    autohides_ = on;
    applyPolicies();
}

void ScrollView::applyPolicies() {
    QScrollArea* area = areaOf(this);
    if (!area) return;
    auto policy = [&](bool has) {
        return !has ? Qt::ScrollBarAlwaysOff : autohides_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    };
    // Our own Scroller replaces the system bar on screen, but the hidden QScrollBar goes on
    // holding range and value.
    area->setVerticalScrollBarPolicy(verticalScroller_ ? Qt::ScrollBarAlwaysOff : policy(vertical_));
    area->setHorizontalScrollBarPolicy(horizontalScroller_ ? Qt::ScrollBarAlwaysOff : policy(horizontal_));
    tile();
}

void ScrollView::setVerticalScroller(const Ref<Scroller>& scroller) { setScroller(verticalScroller_, scroller); }

void ScrollView::setHorizontalScroller(const Ref<Scroller>& scroller) { setScroller(horizontalScroller_, scroller); }

void ScrollView::setScroller(Ref<Scroller>& slot, const Ref<Scroller>& scroller) {
    if (slot == scroller) return;
    if (slot) {
        Ref<Scroller> old = std::move(slot);
        slot.reset();
        // Without its action, a removed Scroller that is still held elsewhere can no longer move
        // this view.
        old->setAction(nullptr);
        if (ViewBacking* b = old->backing()) b->placedByContainer = false;
        // The old Scroller may have been moved to another superview meanwhile, and must then stay
        // there.
        if (old->superview() == this) old->removeFromSuperview();
    }
    if (scroller) {
        slot = scroller;
        addSubview(scroller);
        if (ViewBacking* b = scroller->backing()) b->placedByContainer = true;
        if (QWidget* w = widgetOf(scroller.get()); w && areaOf(this)) {
            // A child of the area rather than of the viewport can sit in the margin beside the
            // document and does not get clipped; raise puts it above the viewport.
            w->setParent(areaOf(this));
            w->raise();
        }
        // The view owns the Scroller and the Scroller holds this action, so a strong reference
        // here would keep both alive forever.
        WeakRef<ScrollView> weak = weakSelf<ScrollView>();
        scroller->setAction([weak](Scroller* s) {
            if (auto self = weak.lock()) self->scrollerAction(s);
        });
    }
    applyPolicies();
    reflectScrolledClipView();
}

void ScrollView::setContentInset(double inset) {
    // Negative and non-finite values become 0, which keeps the margins computed in tile valid.
    contentInset_ = std::isfinite(inset) ? std::max(0.0, inset) : 0.0;
    tile();
}

void ScrollView::tile() {
    ScrollArea* area = areaOf(this);
    // Changing margins and ranges below fires rangeChanged and resize events that call tile again;
    // the flag turns those nested calls into no-ops.
    if (!area || tiling_) return;
    tiling_ = true;
    const int inset = int(std::lround(contentInset_));
    auto shown = [&](const Ref<Scroller>& s, bool has, QScrollBar* bar) {
        // With autohiding, a Scroller shows only if there is somewhere to scroll; a maximum of 0
        // means that the document fits.
        return s && has && (!autohides_ || bar->maximum() > 0);
    };
    // Showing a bar narrows the viewport, which can make the other one needed: settle in a few rounds.
    bool v = false, h = false;
    for (int round = 0; round < 3; ++round) {
        area->updateScrollRanges();
        v = shown(verticalScroller_, vertical_, area->verticalScrollBar());
        h = shown(horizontalScroller_, horizontal_, area->horizontalScrollBar());
        const int vw = v ? int(std::lround(verticalScroller_->scrollerWidth())) : inset;
        const int hh = h ? int(std::lround(horizontalScroller_->scrollerWidth())) : inset;
        area->setViewportMargins(inset, inset, vw, hh);
        // Stops once the new margins leave both decisions unchanged. The limit of three rounds
        // ends cases where showing and hiding would alternate.
        if (v == shown(verticalScroller_, vertical_, area->verticalScrollBar()) &&
            h == shown(horizontalScroller_, horizontal_, area->horizontalScrollBar()))
            break;
    }
    area->updateScrollRanges();
    const QRect c = area->contentsRect();
    auto place = [&](const Ref<Scroller>& s, bool on, QRect g) {
        if (!s) return;
        s->setHidden(!on);
        QWidget* w = widgetOf(s.get());
        if (!on || !w) return;
        w->setGeometry(g);
        s->syncFrameFromWidget();
        s->setNeedsDisplay(true);
    };
    const int vw = v ? int(std::lround(verticalScroller_->scrollerWidth())) : 0;
    const int hh = h ? int(std::lround(horizontalScroller_->scrollerWidth())) : 0;
    // QRect::right() is the last pixel inside, hence the + 1: for contents 200 wide and a Scroller
    // of 15, x is 199 + 1 - 15 = 185. When both show, each is shortened by the other's thickness,
    // leaving the corner free.
    place(verticalScroller_, v, QRect(c.right() + 1 - vw, c.top(), vw, c.height() - hh));
    place(horizontalScroller_, h, QRect(c.left(), c.bottom() + 1 - hh, c.width() - vw, hh));
    // Cleared before the final updates, so that later range changes can tile again.
    tiling_ = false;
    reflectScrolledClipView();
    if (documentView_) documentView_->syncFrameFromWidget();
    setNeedsDisplay(true);
}

void ScrollView::reflectScrolledClipView() {
    QScrollArea* area = areaOf(this);
    if (!area) return;
    auto reflect = [](const Ref<Scroller>& s, QScrollBar* bar) {
        if (!s) return;
        const double max = bar->maximum() - bar->minimum();
        const double total = max + bar->pageStep();
        // The knob's share is the page over the whole length: a range of 300 with a page of 100
        // gives 100 / 400 = 0.25, and a value of 150 gives position 0.5. Without a range the knob
        // fills the track, which also avoids dividing by zero.
        s->setKnobProportion(max > 0 && total > 0 ? bar->pageStep() / total : 1.0);
        s->setDoubleValue(max > 0 ? (bar->value() - bar->minimum()) / max : 0.0);
    };
    reflect(verticalScroller_, area->verticalScrollBar());
    reflect(horizontalScroller_, area->horizontalScrollBar());
}

void ScrollView::scrollerAction(Scroller* s) {
    QScrollArea* area = areaOf(this);
    if (!area || !s) return;
    QScrollBar* bar = s == verticalScroller_.get() ? area->verticalScrollBar() : area->horizontalScrollBar();
    switch (s->hitPart()) {
        case Scroller::kKnob:
            // Maps the knob's 0 to 1 position back to the bar's range, the reverse of
            // reflectScrolledClipView: 0.5 over 0 to 300 gives 150.
            bar->setValue(bar->minimum() + int(std::lround(s->doubleValue() * (bar->maximum() - bar->minimum()))));
            break;
        case Scroller::kDecrementLine: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Scroller::kIncrementLine: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Scroller::kDecrementPage: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Scroller::kIncrementPage: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        default: break;
    }
    if (documentView_) documentView_->syncFrameFromWidget();
}

void ScrollView::scrollWheel(const Event& e) {
    QScrollArea* area = areaOf(this);
    if (!area || !documentView_) return View::scrollWheel(e);
    // Positive deltas scroll toward the top or left; line deltas move three lines a notch.
    auto move = [&](QScrollBar* bar, double points, double lines) {
        // One notch with a singleStep of 20 moves 1 * 3 * 20 = 60 pixels; precise deltas are used
        // as they are.
        const double step = e.hasPreciseScrollingDeltas ? points : lines * 3 * bar->singleStep();
        const int before = bar->value();
        bar->setValue(before - int(std::lround(step)));
        // setValue clamps, so an unchanged value means that the bar was at its end or the rounded
        // step was 0.
        return bar->value() != before;
    };
    const bool vertical = move(area->verticalScrollBar(), e.scrollingDeltaY, e.deltaY);
    const bool horizontal = move(area->horizontalScrollBar(), e.scrollingDeltaX, e.deltaX);
    documentView_->syncFrameFromWidget();
    // At its end (or with nothing to scroll) the wheel goes on to the views around it.
    if (!vertical && !horizontal) View::scrollWheel(e);
}

View* ScrollView::hitTest(gfx::Point p) {
    if (isHidden() || !frame().containsPoint(p)) return nullptr;
    // The point arrives in superview coordinates, while the Scrollers, being subviews, expect this
    // view's own: with a frame at x 10 and bounds at 0, x 25 becomes 15.
    const gfx::Point local{p.x - frame().x() + bounds().x(), p.y - frame().y() + bounds().y()};
    for (const Ref<Scroller>& s : {verticalScroller_, horizontalScroller_})
        if (s)
            if (View* hit = s->hitTest(local)) return hit;
    return View::hitTest(p);
}

void ScrollView::setBorderVisible(bool on) {
    if (QScrollArea* area = areaOf(this)) area->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void ScrollView::setDrawsBackground(bool on) {
    if (QScrollArea* area = areaOf(this)) area->viewport()->setAutoFillBackground(on);
}

void ScrollView::setBackgroundColor(const Color& c) {
    QScrollArea* area = areaOf(this);
    if (!area) return;
    QPalette pal = area->viewport()->palette();
    pal.setColor(QPalette::Window, qcolor(c));
    area->viewport()->setPalette(pal);
    // The palette colour shows only while the viewport fills its background, so setting a colour
    // also turns that on, even after setDrawsBackground(false).
    area->viewport()->setAutoFillBackground(true);
}
}  // namespace ui
