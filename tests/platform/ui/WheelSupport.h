#pragma once
// Mouse-wheel notches delivered to a view's widget the way Qt delivers the window system's wheel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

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
}  // namespace wheelsupport
