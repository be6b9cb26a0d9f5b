#pragma once
// Mouse-wheel notches delivered to a view's widget the way Qt delivers the window system's wheel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/ui/View.h"
#include "platform/ui/private/ViewBacking.h"

namespace wheelsupport {
// One notch over the middle of the view's widget, toward the user (down) or away from them: an
// event the widget leaves goes on to its parents, up to the window. (An event sent by a program
// goes to its receiver only, so the propagation is done here.)
inline void wheelOver(ui::View& view, bool towardTheUser = true) {
    QWidget* w = ui::detail::widgetOf(&view);
    ASSERT_TRUE(w);
    const QPointF global = w->mapToGlobal(QPointF(w->width() / 2.0, w->height() / 2.0));
    for (; w; w = w->parentWidget()) {
        const QPointF at = w->mapFromGlobal(global);
        QWheelEvent e(at, global, QPoint(), QPoint(0, towardTheUser ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(w, &e);
        if (e.isAccepted() || w->isWindow()) return;
    }
}

// One notch at that point of the view (its own coordinates), handed to its top-level window as
// the window system hands it: the window picks the widget under the point, and the wheel goes
// up from there through the widgets that leave it.
inline void wheelAt(ui::View& view, gfx::Point inView, bool towardTheUser = true) {
    QWidget* w = ui::detail::widgetOf(&view);
    ASSERT_TRUE(w && w->window()->windowHandle());
    const gfx::Rect b = view.bounds();
    const double y = view.isFlipped() ? inView.y - b.y() : b.height() - (inView.y - b.y());
    const QPointF global = w->mapToGlobal(QPointF(inView.x - b.x(), y));
    QWindow* window = w->window()->windowHandle();
    QWheelEvent e(window->mapFromGlobal(global), global, QPoint(), QPoint(0, towardTheUser ? -120 : 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &e);
}
}  // namespace wheelsupport
