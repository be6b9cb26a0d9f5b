/*
 * Maps cursor types to Qt shapes and drives Qt's stack of application-wide override cursors, which
 * push() and hide() share. Separately, it remembers where a detached pointer is held, for the
 * event code to read through pinnedPointer().
 */
#include "platform/ui/Cursor.h"

#include <QGuiApplication>

#include "platform/ui/private/CursorPrivate.h"
#include "platform/ui/private/QtBridge.h"

namespace ui {
namespace detail {
namespace {
// Empty while the pointer is attached; otherwise the global position it is held at.
std::optional<QPointF> pinned;  // main thread
}  // namespace

std::optional<QPointF> pinnedPointer() { return pinned; }

QCursor qcursor(CursorType type) {
    switch (type) {
        case CursorType::Arrow: return QCursor(Qt::ArrowCursor);
        case CursorType::IBeam: return QCursor(Qt::IBeamCursor);
        case CursorType::PointingHand: return QCursor(Qt::PointingHandCursor);
        case CursorType::Crosshair: return QCursor(Qt::CrossCursor);
        case CursorType::ClosedHand: return QCursor(Qt::ClosedHandCursor);
        case CursorType::OpenHand: return QCursor(Qt::OpenHandCursor);
        case CursorType::ResizeLeftRight: return QCursor(Qt::SizeHorCursor);
        case CursorType::ResizeUpDown: return QCursor(Qt::SizeVerCursor);
        case CursorType::OperationNotAllowed: return QCursor(Qt::ForbiddenCursor);
        case CursorType::DragCopy: return QCursor(Qt::DragCopyCursor);
    }
    // Reached for a value outside the enumerators, such as one cast from an integer.
    return QCursor(Qt::ArrowCursor);
}
}  // namespace detail

void Cursor::push() const {
    if (detail::haveGuiApplication()) QGuiApplication::setOverrideCursor(detail::qcursor(type_));
}

void Cursor::pop() {
    // An extra pop() on an empty stack does nothing. The top entry goes whoever put it there, so
    // pop() straight after hide() shows the cursor again.
    if (detail::haveGuiApplication() && QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void Cursor::hide() {
    if (detail::haveGuiApplication()) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void Cursor::unhide() {
    // Only a blank cursor on top is removed: after hide() and then push(), unhide() leaves the
    // pushed shape in place.
    if (detail::haveGuiApplication() && QGuiApplication::overrideCursor() &&
        QGuiApplication::overrideCursor()->shape() == Qt::BlankCursor)
        QGuiApplication::restoreOverrideCursor();
}
void Cursor::setAssociatedWithMouse(bool associated) {
    if (associated)
        detail::pinned.reset();
    else if (!detail::pinned && detail::haveGuiApplication())
        detail::pinned = QPointF(QCursor::pos());
}

bool Cursor::associatedWithMouse() { return !detail::pinned; }
}  // namespace ui
