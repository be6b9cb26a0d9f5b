/*
 * Wraps a QSplitter: subviews become its panes in subview order, and its handles hand painting and
 * double clicks back to the view. Divider i lies between panes i and i + 1 and is the splitter's
 * handle i + 1, since handle 0 stands before the first pane. User drags arrive through
 * splitterMoved. Changes from code go through setSizes, which sends no such signal, so they end by
 * calling syncFrameFromWidget on the subviews. Sizes are whole pixels, and a pane of size 0 counts
 * as collapsed.
 */
#include "platform/ui/SplitView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyleOption>

#include <algorithm>
#include <numeric>

#include "platform/ui/Event.h"
#include "platform/ui/private/ContextPrivate.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// The divider being painted (for the default look).
QSplitterHandle* paintingHandle = nullptr;

// A divider painted by its split view's drawDividerInRect.
class DividerHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent* e) override {
        auto* view = dynamic_cast<SplitView*>(viewForWidget(splitter()));
        if (!view) return QSplitterHandle::paintEvent(e);
        QPainter painter(this);
        const QRect g = geometry();
        painter.translate(-g.x(), -g.y());  // the split view's pixels
        gfx::Context ctx(std::make_unique<gfx::ContextPrivate>(&painter, view->isFlipped(), splitter()->height(),
                                                               view->bounds().origin));
        // Lets drawDividerInRect find the handle it draws for. It is set just for the length of
        // this call, so outside a paint the default look draws nothing.
        paintingHandle = this;
        view->drawDividerInRect(ctx, rectInView(*view, g));
        paintingHandle = nullptr;
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        auto* view = dynamic_cast<SplitView*>(viewForWidget(splitter()));
        const int index = splitter()->indexOf(this);
        if (!view || e->button() != Qt::LeftButton || index < 1) return QSplitterHandle::mouseDoubleClickEvent(e);
        // The callbacks may drop the last outside reference to the view; this one keeps it alive
        // until they return.
        Ref<Object> keep = view->shared_from_this();
        view->dividerDoubleClicked(index - 1);
    }

public:
    // A rectangle of the splitter's pixels in its view's coordinates.
    static gfx::Rect rectInView(const SplitView& view, const QRect& g) {
        const gfx::Rect b = view.bounds();
        const double height = widgetOf(&view)->height();
        // Qt measures y down from the top. In an unflipped view 200 high, a handle at y 50 and 5
        // high gets 200 - 50 - 5 = 145 as its lower edge.
        const double y = view.isFlipped() ? g.y() : height - g.y() - g.height();
        return gfx::Rect(g.x() + b.x(), y + b.y(), g.width(), g.height());
    }
};

class Splitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new DividerHandle(orientation(), this); }
};

QSplitter* splitterOf(const SplitView* s) { return static_cast<QSplitter*>(widgetOf(s)); }
}  // namespace

Ref<SplitView> SplitView::initWithFrame(const gfx::Rect& frame) { return makeObject<SplitView>(frame); }

SplitView::SplitView(const gfx::Rect& frame)
    : View(frame, std::make_unique<ViewBacking>(makeWidget<Splitter>(Qt::Horizontal), false)) {
    QSplitter* sp = splitterOf(this);
    sp->setChildrenCollapsible(true);
    QObject::connect(sp, &QSplitter::splitterMoved, sp, [sp](int, int) {
        if (auto* s = dynamic_cast<SplitView*>(viewForWidget(sp))) s->noteSplitterMoved();
    });
}

void SplitView::setVertical(bool on) {
    vertical_ = on;
    // Qt names the axis the panes run along, not the direction of the divider, hence the swap.
    if (QSplitter* sp = splitterOf(this)) sp->setOrientation(on ? Qt::Horizontal : Qt::Vertical);
}

double SplitView::dividerThickness() const {
    QSplitter* sp = splitterOf(this);
    return sp ? sp->handleWidth() : 0;
}

void SplitView::setDividerThickness(double t) {
    if (QSplitter* sp = splitterOf(this)) sp->setHandleWidth(int(std::lround(t)));
}

void SplitView::didAddSubview(View* subview) {
    QSplitter* sp = splitterOf(this);
    QWidget* w = widgetOf(subview);
    if (!sp || !w) return;
    if (ViewBacking* b = subview->backing()) b->placedByContainer = true;
    // The splitter index has to match the position in subviews(), because dividerDoubleClicked
    // uses one index for both.
    long index = 0;
    for (const Ref<View>& v : subviews()) {
        if (v.get() == subview) break;
        ++index;
    }
    sp->insertWidget(int(index), w);
    w->show();
}

void SplitView::willRemoveSubview(View* subview) {
    if (ViewBacking* b = subview->backing()) b->placedByContainer = false;
    // The map is keyed by address, so an entry left behind could be taken for a later view at the
    // same address.
    sizesBeforeCollapse_.erase(subview);
}

// Opens a collapsed neighbour if there is one and otherwise asks shouldCollapse_ about the two
// panes. They trade space within their sum, so the other panes keep their sizes. With sizes 0 and
// 300 and 120 remembered, the result is 120 and 180; with nothing remembered it is 150 and 150.
void SplitView::dividerDoubleClicked(long index) {
    QSplitter* sp = splitterOf(this);
    const auto& panes = subviews();
    if (!sp || index < 0 || index + 1 >= sp->count() || size_t(index + 1) >= panes.size()) return;
    QList<int> sizes = sp->sizes();
    const int pair = sizes[int(index)] + sizes[int(index) + 1];
    // setSizes does not emit splitterMoved, so the subviews' frames and the resize callback are
    // brought up to date by hand.
    auto apply = [&] {
        sp->setSizes(sizes);
        for (const Ref<View>& v : subviews()) v->syncFrameFromWidget();
        noteSplitterMoved();
    };
    for (const int k : {int(index), int(index) + 1}) {
        if (sizes[k] != 0) continue;
        const View* pane = panes[size_t(k)].get();
        const auto before = sizesBeforeCollapse_.find(pane);
        const int size = std::clamp(before != sizesBeforeCollapse_.end() ? before->second : pair / 2, 0, pair);
        if (before != sizesBeforeCollapse_.end()) sizesBeforeCollapse_.erase(before);
        sizes[k] = size;
        sizes[k == int(index) ? k + 1 : k - 1] = pair - size;
        return apply();
    }
    if (!shouldCollapse_) return;
    for (const int k : {int(index), int(index) + 1}) {
        const View* pane = panes[size_t(k)].get();
        if (!sp->isCollapsible(k) || !shouldCollapse_(this, pane, index)) continue;
        sizesBeforeCollapse_[pane] = sizes[k];
        sizes[k == int(index) ? k + 1 : k - 1] = pair;
        sizes[k] = 0;
        return apply();
    }
}

gfx::Rect SplitView::dividerRect(long index) const {
    QSplitter* sp = splitterOf(this);
    if (!sp || index < 0 || index + 1 >= sp->count()) return {};
    QSplitterHandle* h = sp->handle(int(index) + 1);
    return h ? DividerHandle::rectInView(*this, h->geometry()) : gfx::Rect();
}

void SplitView::mouseDown(const Event& e) {
    if (e.clickCount == 2) {
        const gfx::Point at = convertPointFromView(e.locationInWindow, nullptr);
        for (long i = 0; i + 1 < long(subviews().size()); ++i) {
            if (!dividerRect(i).containsPoint(at)) continue;
            dividerDoubleClicked(i);
            return;
        }
    }
    View::mouseDown(e);
}

void SplitView::setPositionOfDividerAtIndex(double position, long index) {
    QSplitter* sp = splitterOf(this);
    if (!sp || index < 0 || index + 1 >= sp->count()) return;
    QList<int> sizes = sp->sizes();
    // The start of pane `index`: the panes before it plus one handle for each. With three panes of
    // 100, handles of 5, index 1 and position 160, that is 105, so the pair becomes 55 and 145.
    int before = std::accumulate(sizes.begin(), sizes.begin() + index, 0) + int(index) * sp->handleWidth();
    int pair = sizes[index] + sizes[index + 1];
    int first = std::clamp(int(std::lround(position)) - before, 0, pair);
    sizes[index] = first;
    sizes[index + 1] = pair - first;
    sp->setSizes(sizes);
    for (const Ref<View>& v : subviews()) v->syncFrameFromWidget();
}

void SplitView::adjustSubviews() {
    QSplitter* sp = splitterOf(this);
    if (!sp || sp->count() == 0) return;
    // The handles take their share first: 310 wide with three panes and handles of 5 leaves 300,
    // or 100 each.
    int total = (vertical_ ? sp->width() : sp->height()) - (sp->count() - 1) * sp->handleWidth();
    QList<int> sizes(sp->count(), std::max(0, total / sp->count()));
    sp->setSizes(sizes);
    for (const Ref<View>& v : subviews()) v->syncFrameFromWidget();
}

bool SplitView::isSubviewCollapsed(const View* view) const {
    QSplitter* sp = splitterOf(this);
    QWidget* w = widgetOf(view);
    if (!sp || !w) return false;
    int i = sp->indexOf(w);
    return i >= 0 && sp->sizes().value(i) == 0;
}

void SplitView::setSubviewCollapsible(const View* view, bool collapsible) {
    QSplitter* sp = splitterOf(this);
    QWidget* w = widgetOf(view);
    if (!sp || !w) return;
    const int i = sp->indexOf(w);
    // A view that is not yet a pane has no index and the setting is dropped, so it has to be made
    // after the subview is added.
    if (i < 0) return;
    sp->setCollapsible(i, collapsible);
    // The splitter stops a pane that may not collapse at its minimum size: keep one above 0.
    if (!collapsible) w->setMinimumSize(std::max(w->minimumWidth(), 1), std::max(w->minimumHeight(), 1));
}

void SplitView::drawDividerInRect(gfx::Context& context, const gfx::Rect&) {
    QSplitterHandle* h = paintingHandle;
    QPainter* painter = context.impl()->painter;
    if (!h || !painter) return;
    QStyleOption opt;
    opt.initFrom(h);
    opt.rect = h->rect();
    if (h->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    painter->save();
    // The option's rectangle is in the handle's own pixels, so the shift and any flip set up for
    // the split view are dropped while the style draws.
    painter->setWorldTransform(QTransform());
    h->style()->drawControl(QStyle::CE_Splitter, &opt, painter, h);
    painter->restore();
}

void SplitView::noteSplitterMoved() {
    if (didResize_) didResize_(this);
}
}  // namespace ui
