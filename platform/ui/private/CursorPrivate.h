#pragma once
#include <QCursor>

#include "platform/ui/Cursor.h"

namespace ui::detail {
QCursor qcursor(CursorType type);
}
