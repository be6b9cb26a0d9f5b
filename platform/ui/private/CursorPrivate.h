#pragma once
#include <QCursor>

#include "platform/ui/Cursor.h"

#include <optional>

#include <QPointF>

namespace ui::detail {
QCursor qcursor(CursorType type);
// Where a detached pointer is held, in global coordinates; nothing while it is attached.
std::optional<QPointF> pinnedPointer();
}  // namespace ui::detail
