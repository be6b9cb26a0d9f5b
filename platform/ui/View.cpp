/*
 * Ties a tree of views to a tree of Qt widgets. Each view owns a backing that holds its widget,
 * and a property on the widget points back to the view. Frames, order, visibility and dirty areas
 * are pushed down to the widgets, while geometry that Qt changes, paint requests and input come
 * back up. Views may count y upwards, so the code mirrors y wherever a frame meets a widget. The
 * mouse target and the drag source are shared by the whole process. Widgets belong to the main
 * thread; marking a view dirty is guarded by a lock and can be done from others.
 */
#include "platform/ui/View.h"

#include <atomic>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewHiddenObserver.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ContextPrivate.h"
#include "platform/ui/private/CursorPrivate.h"
#include "platform/ui/private/EventForwarding.h"
#include "platform/ui/private/PasteboardPrivate.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WindowWidget.h"

namespace ui {
using namespace detail;

namespace detail {
namespace {
// Property under which a widget carries its View as a plain pointer; unset or null means no view.
const char* kViewProperty = "jexoView";

// Copies geometry changes that Qt makes (layouts, containers) back into the view.
class GeometryWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Resize && e->type() != QEvent::Move) return false;
        View* v = viewForWidget(static_cast<QWidget*>(obj));
        // The flag is up while the view places its own widget. Without it the rounded widget
        // geometry would overwrite the exact frame just set.
        if (v && v->backing() && !v->backing()->applyingGeometry) v->syncFrameFromWidget();
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }
};

// The widget of a plain view: draws through drawRect. It is transparent: what its superview
// drew shows where it draws nothing (no stale pixels of an earlier view).
class ViewWidget : public EventForwarding<QWidget> {
public:
    ViewWidget() { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent* e) override {
        View* v = view();
        if (!v) return;
        QPainter painter(this);
        gfx::Rect b = v->bounds();
        gfx::Context ctx(std::make_unique<gfx::ContextPrivate>(&painter, v->isFlipped(), height(), b.origin));
        QRect r = e->rect();
        // Bounds with an origin shift the result: in an unflipped view 100 high with bounds
        // starting at y = 50, a strip at row 10, 20 high, becomes y = 100 - 10 - 20 + 50 = 120.
        gfx::Rect dirty = v->isFlipped()
                              ? gfx::Rect(r.x() + b.x(), r.y() + b.y(), r.width(), r.height())
                              : gfx::Rect(r.x() + b.x(), height() - r.y() - r.height() + b.y(), r.width(), r.height());
        // The marks are cleared before drawing, so a setNeedsDisplay made inside drawRect survives
        // and leads to another pass.
        v->noteDrawn();
        v->drawRect(dirty, ctx);
    }
};

// Runs the will-draw pass of a top-level window's views before Qt paints it (an update
// request or an expose; both come before the backing store is painted).
class WillDrawFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest && e->type() != QEvent::Expose) return false;
        QWidget* top = nullptr;
        // An update request arrives at the top-level widget and an expose at its native window, so
        // both have to be traced to the same widget.
        if (obj->isWidgetType()) {
            top = static_cast<QWidget*>(obj);
        } else if (obj->isWindowType()) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == obj) top = w;
        }
        if (!top || !top->isWindow()) return false;
        Ref<View> root;
        if (auto* ww = dynamic_cast<WindowWidget*>(top)) {
            if (Window* w = ww->window()) root = w->contentView();
        } else if (View* v = viewForWidget(top)) {
            root = v->selfRef<View>();
        }
        // viewWillDraw skips hidden subviews but does not test the view it is called on, so the
        // root is tested here.
        if (root && !root->isHidden()) root->viewWillDraw();
        return false;
    }
};

void installWillDrawFilter() {
    // The pointer clears when the application takes the filter with it, so a later application
    // gets a new one. Without an application nothing is installed and the next view tries again.
    static QPointer<QObject> filter;
    if (filter || !qApp) return;
    filter = new WillDrawFilter(qApp);
    qApp->installEventFilter(filter);
}

// One state for all views: the view that took the last press and what is needed to count clicks.
// The target is weak, so a view released in mid-drag just stops getting events.
struct MouseState {
    WeakRef<View> target;
    double lastPressTime = -1;
    gfx::Point lastPressLocation;
    int lastButton = -1;
    int clickCount = 0;
};
MouseState& mouseState() {
    static MouseState s;
    return s;
}

WeakRef<View>& dragSource() {
    static WeakRef<View> source;
    return source;
}
}  // namespace

namespace {
// Every backing made on the main thread and alive, so the widgets can go before the Qt
// application does. A view's last reference can go on another thread: its backing leaves the
// set there too, under the lock.
std::mutex& liveBackingsLock() {
    static std::mutex lock;
    return lock;
}
std::set<ViewBacking*>& liveBackings() {
    static std::set<ViewBacking*> set;
    return set;
}
// Widgets whose backing went on another thread, waiting for their deferred deletion.
std::vector<QPointer<QWidget>>& orphanWidgets() {
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}
}  // namespace

ViewBacking::ViewBacking(QWidget* widget, bool custom) : widget_(widget), custom_(custom) {
    // The watcher is a child of the widget and goes with it.
    widget->installEventFilter(new GeometryWatcher(widget));
    if (dispatch::isMainThread()) {
        std::lock_guard guard(liveBackingsLock());
        liveBackings().insert(this);
    }
}

size_t liveBackingCount() {
    std::lock_guard guard(liveBackingsLock());
    return liveBackings().size();
}

void destroyAllViewWidgets() {
    // Top-level widgets first: deleting them takes their children (whose pointers then clear).
    std::vector<QPointer<QWidget>> widgets;
    {
        // The pointers are copied under the lock and the widgets deleted after it is released,
        // since a backing's destructor takes the same lock.
        std::lock_guard guard(liveBackingsLock());
        for (ViewBacking* b : liveBackings())
            if (b->widget()) widgets.emplace_back(b->widget());
        for (const QPointer<QWidget>& w : orphanWidgets())
            if (w) widgets.push_back(w);
        orphanWidgets().clear();
    }
    for (auto& w : widgets)
        if (w && !w->parentWidget()) delete w.data();
    // Takes what the first pass left, such as widgets whose parent belongs to no view. Those
    // already gone read as null, and deleting null does nothing.
    for (auto& w : widgets) delete w.data();
}

ViewBacking::~ViewBacking() {
    {
        std::lock_guard guard(liveBackingsLock());
        liveBackings().erase(this);
    }
    view = nullptr;
    QWidget* w = widget_.data();
    if (!w) return;
    // Unbound first, so events sent during the deletion find no view instead of one being
    // destroyed.
    bindWidget(w, nullptr);
    if (dispatch::isMainThread()) {
        delete w;
    } else {
        KXLog("err: view released off the main thread");
        {
            // Still deleted at shutdown should the main loop not turn again before it.
            std::lock_guard guard(liveBackingsLock());
            auto& orphans = orphanWidgets();
            orphans.erase(std::remove_if(orphans.begin(), orphans.end(), [](const auto& o) { return !o; }),
                          orphans.end());
            orphans.emplace_back(w);
        }
        w->deleteLater();
    }
}

View* viewForWidget(const QWidget* w) {
    // The pointer was stored as a View and must be read as one; callers that need a subclass apply
    // dynamic_cast to the result.
    return w ? static_cast<View*>(w->property(kViewProperty).value<void*>()) : nullptr;
}

QWidget* widgetOf(const View* v) {
    // The usual way to a view's widget, with the thread check built in. Null is a normal answer,
    // for instance after destroyAllViewWidgets, and callers have to test for it.
    QWidget* w = v && v->backing() ? v->backing()->widget() : nullptr;
    if (w) checkMainThread(v);
    return w;
}

void bindWidget(QWidget* w, View* v) { w->setProperty(kViewProperty, QVariant::fromValue(static_cast<void*>(v))); }

View* rootView(View* v) {
    if (!v) return nullptr;
    if (Window* w = v->window(); w && w->contentView()) return w->contentView().get();
    while (v->superview()) v = v->superview();
    return v;
}

void routeMouseEvent(View* origin, const Event& in) {
    Event e = in;
    MouseState& ms = mouseState();
    bool press = e.type == EventType::LeftMouseDown || e.type == EventType::RightMouseDown ||
                 e.type == EventType::OtherMouseDown;
    if (press) {
        // Count clicks ourselves: presses close in time and place with the same button.
        double interval = Event::doubleClickInterval();
        // Two presses of one button count 1 and 2 when they are close enough in time and at most 4
        // apart on each axis; a different button or a longer way starts again at 1.
        bool again = ms.lastButton == e.buttonNumber && e.timestamp - ms.lastPressTime <= interval &&
                     std::abs(e.locationInWindow.x - ms.lastPressLocation.x) <= 4 &&
                     std::abs(e.locationInWindow.y - ms.lastPressLocation.y) <= 4;
        ms.clickCount = again ? ms.clickCount + 1 : 1;
        ms.lastPressTime = e.timestamp;
        ms.lastPressLocation = e.locationInWindow;
        ms.lastButton = e.buttonNumber;
        // A count above 1 that the event already brings is kept.
        if (e.clickCount <= 1) e.clickCount = ms.clickCount;
    } else if (e.type != EventType::ScrollWheel) {
        // Drags and releases repeat the count of their press, so a handler can tell the release of
        // a double click. Scrolling is left alone.
        e.clickCount = ms.clickCount;
    }
    if (Window* w = origin->window(); w && w->contentView()) {
        w->sendEvent(e);
        return;
    }
    // A view hierarchy without a window routes as a window would.
    View* root = rootView(origin);
    if (press || e.type == EventType::ScrollWheel) {
        // The root has no superview, so the window location can serve as the superview point that
        // hitTest expects.
        View* target = root->hitTest(e.locationInWindow);
        if (!target) target = origin;
        // The pressed view is remembered: the drags and the release that follow go to it even when
        // the pointer has left it.
        if (press) ms.target = target->weakSelf<View>();
        target->dispatchEvent(e);
        return;
    }
    Ref<View> target = ms.target.lock();
    if (!target) return;
    bool release =
        e.type == EventType::LeftMouseUp || e.type == EventType::RightMouseUp || e.type == EventType::OtherMouseUp;
    // Reset before the release is dispatched, so a target set by the handler is not wiped
    // afterwards.
    if (release) ms.target.reset();
    target->dispatchEvent(e);
}

// Shared with Window::sendEvent.
void setMouseTarget(View* v) { mouseState().target = v ? v->weakSelf<View>() : WeakRef<View>(); }
Ref<View> mouseTarget() { return mouseState().target.lock(); }

Qt::DropAction qtDropAction(unsigned op) {
    // Qt wants a single action, so the first match wins: copy and move together give copy.
    if (op & kDragOperationCopy) return Qt::CopyAction;
    if (op & kDragOperationMove) return Qt::MoveAction;
    if (op & (kDragOperationLink | kDragOperationGeneric)) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

unsigned dragOperationFrom(Qt::DropActions actions) {
    unsigned op = 0;
    if (actions & Qt::CopyAction) op |= kDragOperationCopy;
    if (actions & Qt::MoveAction) op |= kDragOperationMove;
    // Link and generic share one Qt action, so a link comes back as both.
    if (actions & Qt::LinkAction) op |= kDragOperationLink | kDragOperationGeneric;
    return op;
}

bool acceptsDrag(View* v, QDropEvent* e) {
    const QMimeData* mime = e->mimeData();
    if (!mime) return false;
    // One shared type is enough; a view with no registered types refuses every drag.
    for (const std::string& type : v->registeredDraggedTypes())
        if (mimeDataHasType(*mime, type)) return true;
    return false;
}

DraggingInfo draggingInfoFrom(QWidget* w, QDropEvent* e) {
    DraggingInfo info;
    info.pasteboard = pasteboardFromMimeData(e->mimeData());
    info.locationInWindow = windowLocation(w, e->position());
    info.sourceOperationMask = dragOperationFrom(e->possibleActions());
    info.isLocal = mimeDataIsLocal(e->mimeData());
    // Only a drag that started in this process has a source view. It is a plain pointer and does
    // not keep the view alive.
    if (info.isLocal) info.source = dragSource().lock().get();
    return info;
}

QWidget* makeViewWidget() { return makeWidget<ViewWidget>(); }

void deliverKeyEvent(Responder* responder, const Event& e) {
    if (!responder) return;
    // Key equivalents come first, and a press used by one does not reach the responder.
    if (e.type == EventType::KeyDown && Application::exists() &&
        Application::sharedApplication()->performKeyEquivalent(e))
        return;
    responder->dispatchEvent(e);
}
}  // namespace detail

Ref<View> View::make() { return makeObject<View>(gfx::Rect()); }
Ref<View> View::initWithFrame(const gfx::Rect& frame) { return makeObject<View>(frame); }

View::View(const gfx::Rect& frame) : View(frame, std::make_unique<ViewBacking>(makeViewWidget(), true)) {}

View::View(const gfx::Rect& frame, std::unique_ptr<ViewBacking> backing) : backing_(std::move(backing)) {
    if (!dispatch::isMainThread()) KXLog("err: view made off the main thread");
    // The links in both directions have to stand before setFrame, which reaches the widget through
    // the backing.
    backing_->view = this;
    installWillDrawFilter();
    if (QWidget* w = backing_->widget()) {
        bindWidget(w, this);
        w->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    setFrame(frame);
}

View::~View() {
    // Deleting a Qt widget deletes its children, while a subview may still be held elsewhere. Its
    // widget is therefore taken out before the backing goes.
    detachSubviewWidgets();
    backing_.reset();
}

void View::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Responder::prepareToBeDeleted();
}

void View::detachSubviewWidgets() {
    // Subview widgets belong to their own views: take them out before this widget goes.
    for (const Ref<View>& sub : subviews_) {
        sub->superview_ = nullptr;
        if (QWidget* w = dispatch::isMainThread() ? widgetOf(sub.get()) : nullptr) {
            w->hide();
            w->setParent(nullptr);
        }
    }
}

// Geometry ------------------------------------------------------------------------------------

namespace {
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

void View::setFrame(const gfx::Rect& in) {
    // NaN and infinities become 0 and negative sizes become 0: (10, NaN, -5, 20) is stored as (10,
    // 0, 0, 20).
    gfx::Rect f(finiteOr0(in.x()), finiteOr0(in.y()), std::max(0.0, finiteOr0(in.width())),
                std::max(0.0, finiteOr0(in.height())));
    gfx::Size old = frame_.size;
    frame_ = f;
    placeWidget();
    // A plain move needs no more work, since child widgets move along with their parent.
    if (old != f.size) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(old);
        // Needed even where no subview's frame changed: in an unflipped view y is measured from
        // the bottom, so a new height shifts every subview's widget.
        placeSubviewWidgets();
    }
    // A container (a scroll view's document, a split view's pane) keeps its own place: the frame
    // takes the place the container gave, as when the container moves it.
    if (backing_ && backing_->placedByContainer) syncFrameFromWidget();
}

void View::setFrameOrigin(gfx::Point o) { setFrame(gfx::Rect(o, frame_.size)); }
void View::setFrameSize(gfx::Size s) { setFrame(gfx::Rect(frame_.origin, s)); }

void View::setBoundsOrigin(gfx::Point o) {
    boundsOrigin_ = {finiteOr0(o.x), finiteOr0(o.y)};
    // The subviews keep their frames; only their widgets move, which is how a changed bounds
    // origin scrolls them.
    placeSubviewWidgets();
    setNeedsDisplay(true);
}

namespace {
// The widget geometry a view's frame asks for; sizeOnly when the position is not the view's to set.
QRect placementOf(const View* v, bool* sizeOnly) {
    gfx::Rect f = v->frame();
    View* sv = v->superview();
    // The content view fills its window from the corner, so its frame's origin is not used.
    bool content = v->window() && v->window()->contentView().get() == v;
    *sizeOnly = !content && (v->backing()->placedByContainer || !sv);
    if (content || *sizeOnly) return QRect(0, 0, int(std::lround(f.width())), int(std::lround(f.height())));
    gfx::Rect sb = sv->bounds();
    double left = f.minX() - sb.x();
    // In an unflipped superview 100 high, a frame at y = 20 with height 30 has its upper edge at
    // 50, so the widget goes to row 50. In a flipped one it goes to row 20.
    double top = sv->isFlipped() ? f.minY() - sb.y() : (sb.y() + sb.height()) - f.maxY();
    int l = int(std::lround(left)), t = int(std::lround(top));
    // Edges are rounded, not sizes, so neighbours meet without a gap: frames from 0 to 10.4 and
    // from 10.4 to 20.8 become 0 to 10 and 10 to 21.
    return QRect(l, t, int(std::lround(left + f.width())) - l, int(std::lround(top + f.height())) - t);
}
}  // namespace

void View::placeWidget() {
    QWidget* w = widgetOf(this);
    if (!w) return;
    bool sizeOnly;
    QRect g = placementOf(this, &sizeOnly);
    backing_->applyingGeometry = true;
    if (sizeOnly)
        w->resize(g.size());
    else
        w->setGeometry(g);
    backing_->applyingGeometry = false;
}

void View::placeSubviewWidgets() {
    for (const Ref<View>& sub : subviews_) sub->placeWidget();
}

void View::syncFrameFromWidget() {
    QWidget* w = widgetOf(this);
    if (!w) return;
    // Geometry the frame itself produced (also when Qt reports it late, at show time) changes nothing.
    bool sizeOnly;
    QRect wanted = placementOf(this, &sizeOnly);
    // When the widget already has the rounded place the frame asks for, the frame keeps its
    // fractions. A view placed by a container is read back in any case.
    if (!backing_->placedByContainer && (sizeOnly ? w->size() == wanted.size() : w->geometry() == wanted)) return;
    gfx::Rect f = frame_;
    QSize size = w->size();
    f.size = {double(size.width()), double(size.height())};
    if (superview_) {
        QWidget* sw = widgetOf(superview_);
        // The widget may sit some levels below the superview's own, inside a container, so its
        // place is mapped through them when possible.
        QPoint pos = sw && sw->isAncestorOf(w) ? w->mapTo(sw, QPoint(0, 0)) : w->pos();
        gfx::Rect sb = superview_->bounds();
        f.origin.x = pos.x() + sb.x();
        // The reverse of placementOf: row 50, height 30 in a superview 100 high gives y = 20
        // again.
        f.origin.y = superview_->isFlipped() ? pos.y() + sb.y() : sb.y() + sb.height() - pos.y() - size.height();
    } else if (window_ && window_->contentView().get() == this) {
        f.origin = {0, 0};
    }
    if (f == frame_) return;
    gfx::Size old = frame_.size;
    // Assigned directly instead of through setFrame, which would place the widget once more and
    // work against Qt's own layout.
    frame_ = f;
    if (old != f.size) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(old);
        placeSubviewWidgets();
    }
}

void View::resizeSubviewsWithOldSize(gfx::Size oldSize) {
    for (const Ref<View>& sub : subviews_) sub->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(gfx::Size oldSuper) {
    if (autoresizingMask_ == kViewNotSizable || !superview_) return;
    // The superview has already stored its new size when it calls this; the old one comes as the
    // argument.
    gfx::Size now = superview_->frame().size;
    // Shares the change among the flexible parts (margins and size) in proportion to their extents.
    auto distribute = [](double delta, double lo, double size, double hi, bool loFlex, bool sizeFlex, bool hiFlex,
                         double* outLo, double* outSize) {
        double total = (loFlex ? lo : 0) + (sizeFlex ? size : 0) + (hiFlex ? hi : 0);
        int parts = int(loFlex) + int(sizeFlex) + int(hiFlex);
        *outLo = lo, *outSize = size;
        if (parts == 0 || delta == 0) return;
        // A superview growing from 200 to 300 holds a view at 50, 100 wide, with 50 to its right.
        // If width and right margin are flexible, the width takes 100 * 100 / 150, about 67, and
        // the margin the rest. When the flexible parts are all 0 the change is split equally.
        auto share = [&](double extent) { return total > 0 ? delta * extent / total : delta / parts; };
        if (loFlex) *outLo = lo + share(lo);
        if (sizeFlex) *outSize = std::max(0.0, size + share(size));
    };
    double x, w, y, h;
    distribute(now.width - oldSuper.width, frame_.minX(), frame_.width(), oldSuper.width - frame_.maxX(),
               autoresizingMask_ & kViewMinXMargin, autoresizingMask_ & kViewWidthSizable,
               autoresizingMask_ & kViewMaxXMargin, &x, &w);
    distribute(now.height - oldSuper.height, frame_.minY(), frame_.height(), oldSuper.height - frame_.maxY(),
               autoresizingMask_ & kViewMinYMargin, autoresizingMask_ & kViewHeightSizable,
               autoresizingMask_ & kViewMaxYMargin, &y, &h);
    setFrame(gfx::Rect(x, y, w, h));
}

gfx::Rect View::visibleRect() const {
    if (isHiddenOrHasHiddenAncestor()) return gfx::Rect();
    // Works in window coordinates, which a null view stands for, so that the bounds of every
    // ancestor can be cut off in one common system. The result is turned back into this view's own
    // coordinates.
    gfx::Rect r = convertRectToView(bounds(), nullptr);
    for (const View* a = superview_; a; a = a->superview_)
        r = r.intersection(a->convertRectToView(a->bounds(), nullptr));
    if (r.isEmpty()) return gfx::Rect();
    return convertRectFromView(r, nullptr);
}

// Hierarchy -----------------------------------------------------------------------------------

void View::addSubview(const Ref<View>& view) {
    // A view that is already here is taken out before it is inserted, hence one less: adding the
    // first of three again gives index 2, the top.
    if (view) attachSubview(view, subviews_.size() - (view->superview_ == this ? 1 : 0));
}

void View::addSubview(const Ref<View>& view, Order order, const View* relativeTo) {
    if (!view || view.get() == relativeTo) return;
    // The argument may be a reference to the very element erased below, so a reference of its own
    // is held and passed on.
    Ref<View> keep = view;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        view->superview_ = nullptr;
    }
    // Searched after the erase, so the index fits the list without the moved view. If relativeTo
    // is null or not a subview, the view goes above or below all the others.
    auto rel =
        std::find_if(subviews_.begin(), subviews_.end(), [&](const Ref<View>& v) { return v.get() == relativeTo; });
    size_t index;
    if (rel == subviews_.end())
        index = order == Order::Above ? subviews_.size() : 0;
    else
        index = size_t(rel - subviews_.begin()) + (order == Order::Above ? 1 : 0);
    attachSubview(keep, index);
}

void View::attachSubview(const Ref<View>& view, size_t index) {
    // A cycle would keep every walk along superview_ from ending.
    if (view.get() == this || isDescendantOf(view.get())) {
        KXLog("err: a view cannot become its own subview");
        return;
    }
    Ref<View> keep = view;
    // Reordering within one superview only edits the list; coming from another superview goes
    // through the full removal with its hooks.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
    } else if (view->superview_) {
        view->removeFromSuperview();
    } else if (view->window_ && view->window_->contentView() == view) {
        view->window_->setContentView(nullptr);
    }
    // The removal above can shorten the list, so the index is limited again.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), keep);
    view->superview_ = this;
    QWidget* parent = backing_->childContainer();
    if (QWidget* cw = widgetOf(view.get()); cw && parent) {
        // setParent hides the widget, which is why setVisible follows below. An unchanged parent
        // is left alone.
        if (cw->parentWidget() != parent) cw->setParent(parent);
        // Qt stacks later siblings on top, as the subview order does.
        if (index + 1 < subviews_.size()) {
            // stackUnder works only between siblings, so the widget above must have the same
            // parent.
            if (QWidget* above = widgetOf(subviews_[index + 1].get()); above && above->parentWidget() == parent)
                cw->stackUnder(above);
        } else {
            cw->raise();
        }
        view->placeWidget();
        cw->setVisible(!view->hidden_);
    }
    // The window is passed on once the view is linked in, so the hooks it calls already see the
    // new superview.
    view->setWindowInternal(window_);
    view->viewDidMoveToSuperview();
    didAddSubview(view.get());
}

void View::removeFromSuperview() {
    View* sv = superview_;
    if (!sv) return;
    // The list may hold the last reference to this view, and erasing it would destroy the view in
    // the middle of its own method.
    Ref<View> keep = selfRef<View>();
    // Called while the view is still in the list and linked to its superview.
    sv->willRemoveSubview(this);
    auto it =
        std::find_if(sv->subviews_.begin(), sv->subviews_.end(), [&](const Ref<View>& v) { return v.get() == this; });
    if (it != sv->subviews_.end()) sv->subviews_.erase(it);
    superview_ = nullptr;
    if (QWidget* w = widgetOf(this)) {
        w->hide();
        w->setParent(nullptr);
    }
    // Later drags and the release must not go to a view that has left the tree. The views below
    // still link up to this one, so the test also finds a target inside it.
    if (Ref<View> t = mouseTarget(); t && (t.get() == this || t->isDescendantOf(this))) setMouseTarget(nullptr);
    setWindowInternal(nullptr);
    viewDidMoveToSuperview();
}

void View::replaceSubview(const Ref<View>& oldView, const Ref<View>& newView) {
    if (!oldView || oldView->superview_ != this) return;
    if (!newView) {
        oldView->removeFromSuperview();
        return;
    }
    // The new view goes in directly above the old one and so ends up in its place once the old one
    // is gone.
    addSubview(newView, Order::Above, oldView.get());
    oldView->removeFromSuperview();
}

bool View::isDescendantOf(const View* other) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == other) return true;
    return false;
}

View* View::viewWithTag(long tag) {
    // Depth first, starting with the view itself, so the first match wins when tags repeat.
    if (tag_ == tag) return this;
    for (const Ref<View>& sub : subviews_)
        if (View* v = sub->viewWithTag(tag)) return v;
    return nullptr;
}

void View::setWindowInternal(Window* window) {
    if (window_ == window) return;
    viewWillMoveToWindow(window);
    window_ = window;
    // The views below finish their move first: each hears viewDidMoveToWindow before its superview
    // does, while viewWillMoveToWindow runs from the top down.
    for (const Ref<View>& sub : subviews_) sub->setWindowInternal(window);
    viewDidMoveToWindow();
}

Responder* View::nextResponder() const {
    // An explicitly set responder comes first, then the superview, then the window, which may be
    // null.
    if (Responder* r = Responder::nextResponder()) return r;
    if (superview_) return superview_;
    return window_;
}

namespace {
std::atomic<HiddenStateObserver> hiddenStateObserver{nullptr};

void tellHiddenStateChanged(View& view, HiddenStateObserver observer) {
    observer(view);
    // A copy, because the observer may add or remove subviews.
    const std::vector<Ref<View>> subviews = view.subviews();
    for (const Ref<View>& v : subviews) tellHiddenStateChanged(*v, observer);
}
}  // namespace

void setHiddenStateObserver(HiddenStateObserver observer) { hiddenStateObserver.store(observer); }

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    // A widget without a parent would open as a window of its own when shown, so a view outside a
    // hierarchy only remembers the flag.
    if (QWidget* w = widgetOf(this); w && (superview_ || (window_ && window_->contentView().get() == this)))
        w->setVisible(!hidden);
    if (hidden && window_) {
        // Keyboard input must not keep going to a view nobody sees.
        if (auto* fr = dynamic_cast<View*>(window_->firstResponder()); fr && fr->isDescendantOf(this))
            window_->makeFirstResponder(nullptr);
    }
    if (HiddenStateObserver observer = hiddenStateObserver.load()) tellHiddenStateChanged(*this, observer);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void View::setToolTip(const std::string& tip) {
    toolTip_ = tip;
    if (QWidget* w = widgetOf(this)) w->setToolTip(qs(tip));
}

// Drawing -------------------------------------------------------------------------------------

void View::setNeedsDisplay(bool flag) {
    if (!flag) {
        // dirtyScheduled_ stays as it is: a flush already queued will run, find nothing dirty and
        // return.
        std::lock_guard<std::mutex> lock(dirtyLock_);
        dirty_ = false;
        dirtyAll_ = false;
        return;
    }
    markDirty(nullptr);
}

void View::setNeedsDisplayInRect(const gfx::Rect& rect) {
    if (rect.isEmpty()) return;
    markDirty(&rect);
}

void View::markDirty(const gfx::Rect* rect) {
    {
        std::lock_guard<std::mutex> lock(dirtyLock_);
        if (rect)
            dirtyRect_ = dirty_ ? dirtyRect_.unionWith(*rect) : *rect;
        else
            dirtyAll_ = true;
        dirty_ = true;
        // One pending flush serves all marks made before it runs, since it reads the collected
        // area only then.
        if (dirtyScheduled_) return;
        dirtyScheduled_ = true;
    }
    if (dispatch::isMainThread()) {
        flushNeedsDisplay();
        return;
    }
    // Weak, so a queued flush does not keep the view alive and is dropped if the view goes first.
    WeakRef<View> weak = weakSelf<View>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<View> v = weak.lock()) v->flushNeedsDisplay();
    });
}

bool View::needsDisplay() const {
    std::lock_guard<std::mutex> lock(dirtyLock_);
    return dirty_;
}

void View::flushNeedsDisplay() {
    gfx::Rect r;
    bool all;
    {
        std::lock_guard<std::mutex> lock(dirtyLock_);
        // Lowered before the area is read and under the same lock, so a mark made afterwards
        // schedules a flush of its own. dirty_ stays set until the view is drawn.
        dirtyScheduled_ = false;
        if (!dirty_) return;
        r = dirtyRect_;
        all = dirtyAll_;
    }
    QWidget* w = widgetOf(this);
    if (!w) return;
    if (all) {
        w->update();
        return;
    }
    gfx::Rect b = bounds();
    double top = isFlipped() ? r.minY() - b.y() : b.y() + b.height() - r.maxY();
    // Rounded outwards, so pixels only partly covered are repainted too.
    w->update(QRectF(r.minX() - b.x(), top, r.width(), r.height()).toAlignedRect());
}

void View::noteDrawn() {
    std::lock_guard<std::mutex> lock(dirtyLock_);
    dirty_ = false;
    dirtyAll_ = false;
    dirtyRect_ = gfx::Rect();
}

void View::display() {
    // Paints at once, where update would wait for the event loop.
    if (QWidget* w = widgetOf(this)) w->repaint();
}

void View::viewWillDraw() {
    // By index: an override may change the subviews.
    for (size_t i = 0; i < subviews_.size(); ++i) {
        Ref<View> sub = subviews_[i];
        if (!sub->hidden_) sub->viewWillDraw();
    }
}

Ref<Image> View::grab() {
    QWidget* w = widgetOf(this);
    if (!w) return nullptr;
    // Rendering into a pixmap raises no update request, so the filter that normally runs this pass
    // would not see it.
    viewWillDraw();
    w->ensurePolished();
    QPixmap pm(w->size());
    pm.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's background, so places where nothing is drawn stay
    // transparent.
    w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return imageFromQImage(pm.toImage());
}

// Events --------------------------------------------------------------------------------------

View* View::hitTest(gfx::Point p) {
    if (hidden_ || !frame_.containsPoint(p)) return nullptr;
    // The point comes in superview coordinates and goes on in this view's own, which are the
    // superview coordinates of the next level.
    gfx::Point local = fromSuperview(p);
    // Backwards, because the last subview is on top. Parts of a subview outside this view's frame
    // are not reached, since the test above fails first.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

bool View::mouseInRect(gfx::Point p, const gfx::Rect& r) const { return r.containsPoint(p); }

void View::setTrackingOptions(unsigned options) {
    trackingOptions_ = options;
    // Without tracking, Qt reports moves only while a button is held.
    if (QWidget* w = widgetOf(this)) w->setMouseTracking(options & kTrackingMouseMoved);
}

void View::setCursor(CursorType cursor) {
    if (QWidget* w = widgetOf(this)) w->setCursor(qcursor(cursor));
}

void View::rightMouseDown(const Event& e) {
    // With no menu for the event the press goes on to the responder's default handling.
    if (Ref<Menu> m = menuForEvent(e)) {
        m->popUpContextMenu(e, this);
        return;
    }
    Responder::rightMouseDown(e);
}

// Conversions ---------------------------------------------------------------------------------

gfx::Point View::toSuperview(gfx::Point p) const {
    bool superFlipped = superview_ && superview_->isFlipped();
    double ly = p.y - boundsOrigin_.y;
    // When the two directions differ, y is mirrored within the frame: with the frame at y = 20 and
    // 30 high, a local y of 5 becomes 20 + 30 - 5 = 45. fromSuperview undoes this with 20 + 30 -
    // 45 = 5. A missing superview counts as unflipped.
    return {frame_.x() + (p.x - boundsOrigin_.x),
            isFlipped() == superFlipped ? frame_.y() + ly : frame_.y() + frame_.height() - ly};
}

gfx::Point View::fromSuperview(gfx::Point p) const {
    bool superFlipped = superview_ && superview_->isFlipped();
    double ly = isFlipped() == superFlipped ? p.y - frame_.y() : frame_.y() + frame_.height() - p.y;
    return {p.x - frame_.x() + boundsOrigin_.x, ly + boundsOrigin_.y};
}

gfx::Point View::toWindow(gfx::Point p) const {
    for (const View* v = this; v; v = v->superview_) p = v->toSuperview(p);
    return p;
}

gfx::Point View::fromWindow(gfx::Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    // Starts at the root, since each step needs the point in its superview's coordinates.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

gfx::Point View::convertPointFromView(gfx::Point p, const View* from) const {
    gfx::Point w = from ? from->toWindow(p) : p;
    // Two windows have only the screen in common. If either view has no window, their coordinates
    // are taken as the same system.
    if (from && from->window_ && window_ && from->window_ != window_)
        w = window_->convertPointFromScreen(from->window_->convertPointToScreen(w));
    return fromWindow(w);
}

gfx::Point View::convertPointToView(gfx::Point p, const View* to) const {
    if (!to) return toWindow(p);
    return to->convertPointFromView(p, this);
}

namespace {
gfx::Rect rectFromCorners(gfx::Point a, gfx::Point b) {
    // Converting between flipped and unflipped views swaps the lower and upper corner, so the
    // rectangle is rebuilt from the smaller values and the distances.
    return gfx::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}
}  // namespace

gfx::Rect View::convertRectFromView(const gfx::Rect& r, const View* from) const {
    return rectFromCorners(convertPointFromView({r.minX(), r.minY()}, from),
                           convertPointFromView({r.maxX(), r.maxY()}, from));
}

gfx::Rect View::convertRectToView(const gfx::Rect& r, const View* to) const {
    return rectFromCorners(convertPointToView({r.minX(), r.minY()}, to), convertPointToView({r.maxX(), r.maxY()}, to));
}

gfx::Point View::convertPointToScreen(gfx::Point p) const {
    gfx::Point w = toWindow(p);
    return window_ ? window_->convertPointToScreen(w) : w;
}

// Drag and drop -------------------------------------------------------------------------------

void View::registerForDraggedTypes(const std::vector<std::string>& types) {
    // Adds to the types registered earlier and skips those already there.
    for (const std::string& t : types)
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), t) == draggedTypes_.end()) draggedTypes_.push_back(t);
    if (QWidget* w = widgetOf(this)) w->setAcceptDrops(!draggedTypes_.empty());
}

void View::unregisterDraggedTypes() {
    draggedTypes_.clear();
    if (QWidget* w = widgetOf(this)) w->setAcceptDrops(false);
}

unsigned View::dragPasteboard(const Ref<Pasteboard>& pasteboard, const Ref<Image>& image, unsigned allowedOperations) {
    QWidget* w = widgetOf(this);
    if (!w || !pasteboard) return kDragOperationNone;
    auto* drag = new QDrag(w);
    drag->setMimeData(mimeDataFromPasteboard(*pasteboard, true));
    if (image) drag->setPixmap(QPixmap::fromImage(qimage(*image)));
    Qt::DropActions actions;
    if (allowedOperations & kDragOperationCopy) actions |= Qt::CopyAction;
    if (allowedOperations & kDragOperationMove) actions |= Qt::MoveAction;
    if (allowedOperations & (kDragOperationLink | kDragOperationGeneric)) actions |= Qt::LinkAction;
    // If no known operation is allowed, the drag is offered as a copy, since exec needs some
    // action.
    if (!actions) actions = Qt::CopyAction;
    // exec returns only when the drag is over and handles other events meanwhile, which may
    // release this view.
    Ref<View> keep = selfRef<View>();
    // Set for the length of the drag only, so a drop inside this process can name its source
    // through draggingInfoFrom.
    dragSource() = weakSelf<View>();
    draggingSessionWillBegin();
    Qt::DropAction result = drag->exec(actions);
    dragSource().reset();
    unsigned op = dragOperationFrom(result);
    draggingSessionEnded(op);
    return op;
}
}  // namespace ui
