/*
 * Turns a widget's Qt input handlers into calls on the View it stands for, which is looked up
 * again for each event. Presses, releases, drags and the wheel go through routeMouseEvent and keys
 * through deliverKeyEvent, while plain moves, enter and exit call the view directly, and only if
 * its tracking options ask for them. During a drag, dragMove asks the view for an operation; a
 * drop then runs prepare, perform and conclude in that order.
 */
#pragma once
// Input forwarding shared by the widgets of custom views (private to platform/ui).

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/View.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui::detail {
// Hands a widget's input to its view's responder chain (presses hit-tested, keys to the view
// with focus, drops to views registered for the dragged types).
template <class Base>
class EventForwarding : public Base {
public:
    using Base::Base;
    View* view() const { return viewForWidget(this); }

protected:
    void mousePressEvent(QMouseEvent* e) override { press(e); }
    // Qt sends a double click in place of the second press, so without this the view would get a
    // release with no mouse-down before it.
    void mouseDoubleClickEvent(QMouseEvent* e) override { press(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // On a release, buttons() no longer holds the released button; only button() names it.
        EventType t = e->button() == Qt::LeftButton    ? EventType::LeftMouseUp
                      : e->button() == Qt::RightButton ? EventType::RightMouseUp
                                                       : EventType::OtherMouseUp;
        route(e, t);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        Qt::MouseButtons b = e->buttons();
        // A move has no button() of its own, so the held buttons decide. With several held, left
        // wins over right and right over the others.
        if (b & Qt::LeftButton)
            route(e, EventType::LeftMouseDragged);
        else if (b & Qt::RightButton)
            route(e, EventType::RightMouseDragged);
        else if (b)
            route(e, EventType::OtherMouseDragged);
        else if (View* v = view(); v && (v->trackingOptions() & kTrackingMouseMoved))
            v->mouseMoved(mouseEventFrom(this, e, EventType::MouseMoved));
        e->accept();
    }
    void wheelEvent(QWheelEvent* e) override {
        if (View* v = view()) routeMouseEvent(v, wheelEventFrom(this, e));
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override { key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
    void enterEvent(QEnterEvent* e) override {
        View* v = view();
        if (v && (v->trackingOptions() & kTrackingMouseEnteredAndExited)) {
            Event ev = Event::mouseEvent(EventType::MouseEntered, windowLocation(this, e->position()));
            v->mouseEntered(ev);
        }
    }
    void leaveEvent(QEvent*) override {
        View* v = view();
        if (v && (v->trackingOptions() & kTrackingMouseEnteredAndExited)) {
            // Qt's leave event carries no position, so the pointer's global position is read and
            // mapped into the widget.
            Event ev = Event::mouseEvent(EventType::MouseExited,
                                         windowLocation(this, QPointF(this->mapFromGlobal(QCursor::pos()))));
            v->mouseExited(ev);
        }
    }
    void dragEnterEvent(QDragEnterEvent* e) override { dragMove(e, true); }
    void dragMoveEvent(QDragMoveEvent* e) override { dragMove(e, false); }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        if (View* v = view()) v->draggingExited();
    }
    void dropEvent(QDropEvent* e) override {
        View* v = view();
        if (!v || !acceptsDrag(v, e)) return e->ignore();
        DraggingInfo info = draggingInfoFrom(this, e);
        // The && keeps performDragOperation from running when the view declines in
        // prepareForDragOperation; concludeDragOperation follows only when both agreed.
        if (v->prepareForDragOperation(info) && v->performDragOperation(info)) {
            e->acceptProposedAction();
            v->concludeDragOperation(info);
        } else {
            e->ignore();
        }
    }

private:
    void press(QMouseEvent* e) {
        EventType t = e->button() == Qt::LeftButton    ? EventType::LeftMouseDown
                      : e->button() == Qt::RightButton ? EventType::RightMouseDown
                                                       : EventType::OtherMouseDown;
        route(e, t);
    }
    void route(QMouseEvent* e, EventType t) {
        if (View* v = view()) routeMouseEvent(v, mouseEventFrom(this, e, t));
        // Accepted even without a view, so the event does not go on to the parent widget; a key
        // without a view is ignored and does go on.
        e->accept();
    }
    void key(QKeyEvent* e, bool down) {
        View* v = view();
        if (!v) return e->ignore();
        deliverKeyEvent(v, keyEventFrom(this, e, down ? EventType::KeyDown : EventType::KeyUp));
        e->accept();
    }
    void dragMove(QDragMoveEvent* e, bool enter) {
        View* v = view();
        if (!v || !acceptsDrag(v, e)) return e->ignore();
        DraggingInfo info = draggingInfoFrom(this, e);
        unsigned op = enter ? v->draggingEntered(info) : v->draggingUpdated(info);
        // Operations the source does not offer are masked out first. If that leaves no action, the
        // drag is refused at this position.
        Qt::DropAction action = qtDropAction(op & info.sourceOperationMask);
        if (action == Qt::IgnoreAction) return e->ignore();
        // The view's choice may differ from the action Qt proposed, so it is set explicitly before
        // accepting.
        e->setDropAction(action);
        e->accept();
    }
};

}  // namespace ui::detail
