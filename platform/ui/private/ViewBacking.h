#pragma once
// The QWidget behind each View (private to platform/ui).

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <utility>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"

class QMouseEvent;
class QKeyEvent;
class QWheelEvent;
class QDropEvent;
class QDragMoveEvent;

namespace ui::detail {
class ViewBacking {
public:
    // custom: a widget of ours that draws through drawRect and forwards events; otherwise a Qt
    // control that handles its own input.
    ViewBacking(QWidget* widget, bool custom);
    ~ViewBacking();

    QWidget* widget() const { return widget_.data(); }
    // Where subview widgets go (the widget itself unless a container says otherwise).
    QWidget* childContainer() const { return container_ ? container_.data() : widget_.data(); }
    void setChildContainer(QWidget* w) { container_ = w; }
    bool isCustom() const { return custom_; }
    // A container (scroll area, splitter) places the widget; the view only follows.
    bool placedByContainer = false;
    // Qt is moving or resizing the widget because the view asked: don't copy it back.
    bool applyingGeometry = false;
    View* view = nullptr;

private:
    QPointer<QWidget> widget_;
    QPointer<QWidget> container_;
    bool custom_;
};

// Makes the Application first when there is none (Qt aborts on a widget without one).
void ensureApplication();
template <class W, class... Args>
W* makeWidget(Args&&... args) {
    ensureApplication();
    return new W(std::forward<Args>(args)...);
}

// Deletes the widgets of all views still alive (before the Qt application goes); the views
// stay usable without them.
void destroyAllViewWidgets();
// Backings that destroyAllViewWidgets() would visit (for tests).
size_t liveBackingCount();

// The view a widget stands for (nullptr for none).
View* viewForWidget(const QWidget* w);
// The view's widget; a call off the main thread is reported to the thread check's handler.
QWidget* widgetOf(const View* v);

extern std::atomic<bool> threadCheckOn;
void reportOffMainThread(const View* v);
inline void checkMainThread(const View* v) {
    if (threadCheckOn.load(std::memory_order_relaxed) && !dispatch::isMainThread()) [[unlikely]]
        reportOffMainThread(v);
}
void bindWidget(QWidget* w, View* v);

// Events made from Qt's, located in the window of `w`.
Event mouseEventFrom(QWidget* w, QMouseEvent* e, EventType type);
Event keyEventFrom(QWidget* w, QKeyEvent* e, EventType type);
Event wheelEventFrom(QWidget* w, QWheelEvent* e);
gfx::Point windowLocation(QWidget* w, QPointF localPos);
uint32_t modifierFlagsFrom(Qt::KeyboardModifiers m);
// The Mac key code for a Qt key (keypad keys need the keypad modifier).
uint16_t macKeyCode(int qtKey, Qt::KeyboardModifiers m);

// Routes a mouse event from a widget of `origin`'s hierarchy (press → hit test, drag/up → the
// pressed view).
void routeMouseEvent(View* origin, const Event& e);
// The root of the hierarchy holding v: the window's content view or the topmost superview.
View* rootView(View* v);

QWidget* makeViewWidget();
void setMouseTarget(View* v);
Ref<View> mouseTarget();
Qt::DropAction qtDropAction(unsigned dragOperation);
unsigned dragOperationFrom(Qt::DropActions actions);

// A key event for the responder: the main menu's key equivalents first, then the responder chain.
void deliverKeyEvent(Responder* responder, const Event& e);

// Drop support for custom widgets.
DraggingInfo draggingInfoFrom(QWidget* w, QDropEvent* e);
bool acceptsDrag(View* v, QDropEvent* e);
}  // namespace ui::detail
