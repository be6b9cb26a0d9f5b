#include "platform/ui/SplitView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyleOption>

#include <algorithm>
#include <numeric>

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
        const gfx::Rect b = view->bounds();
        const double height = splitter()->height();
        gfx::Context ctx(std::make_unique<gfx::ContextPrivate>(&painter, view->isFlipped(), height, b.origin));
        const double y = view->isFlipped() ? g.y() : height - g.y() - g.height();
        paintingHandle = this;
        view->drawDividerInRect(ctx, gfx::Rect(g.x() + b.x(), y + b.y(), g.width(), g.height()));
        paintingHandle = nullptr;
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
}

void SplitView::setPositionOfDividerAtIndex(double position, long index) {
    QSplitter* sp = splitterOf(this);
    if (!sp || index < 0 || index + 1 >= sp->count()) return;
    QList<int> sizes = sp->sizes();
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
    painter->setWorldTransform(QTransform());
    h->style()->drawControl(QStyle::CE_Splitter, &opt, painter, h);
    painter->restore();
}

void SplitView::noteSplitterMoved() {
    if (didResize_) didResize_(this);
}
}  // namespace ui
