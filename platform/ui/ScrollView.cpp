#include "platform/ui/ScrollView.h"

#include <QScrollArea>
#include <QScrollBar>

#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
QScrollArea* areaOf(const ScrollView* s) { return static_cast<QScrollArea*>(widgetOf(s)); }
}  // namespace

Ref<ScrollView> ScrollView::initWithFrame(const gfx::Rect& frame) { return makeObject<ScrollView>(frame); }

ScrollView::ScrollView(const gfx::Rect& frame) : View(frame, std::make_unique<ViewBacking>(makeWidget<QScrollArea>(), false)) {
    QScrollArea* area = areaOf(this);
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    backing()->setChildContainer(area->viewport());
    applyPolicies();
}

ScrollView::~ScrollView() { prepareToBeDeleted(); }

void ScrollView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setDocumentView(nullptr);
    View::prepareToBeDeleted();
}

void ScrollView::setDocumentView(const Ref<View>& view) {
    QScrollArea* area = areaOf(this);
    if (documentView_) {
        if (area) area->takeWidget();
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
        w->show();
    }
    view->syncFrameFromWidget();
}

gfx::Rect ScrollView::documentVisibleRect() const {
    QScrollArea* area = areaOf(this);
    QWidget* doc = widgetOf(documentView_.get());
    if (!area || !doc) return gfx::Rect();
    QWidget* viewport = area->viewport();
    QRect visible = QRect(doc->mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(doc->rect());
    if (visible.isEmpty()) return gfx::Rect();
    gfx::Rect b = documentView_->bounds();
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
    area->setVerticalScrollBarPolicy(policy(vertical_));
    area->setHorizontalScrollBarPolicy(policy(horizontal_));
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
    area->viewport()->setAutoFillBackground(true);
}
}  // namespace ui
