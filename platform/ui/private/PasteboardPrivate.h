#pragma once
#include <QMimeData>

#include <string>

#include "platform/ui/Pasteboard.h"

namespace ui::detail {
// The MIME format a type travels as.
QString mimeFormatFor(const std::string& type);
bool mimeDataHasType(const QMimeData& mime, const std::string& type);
// A new QMimeData with the pasteboard's items; `local` marks it as coming from this process.
QMimeData* mimeDataFromItems(const std::vector<std::pair<std::string, Value::Data>>& items, bool local);
QMimeData* mimeDataFromPasteboard(const Pasteboard& pb, bool local);
// A private pasteboard holding a copy of the data's items.
Ref<Pasteboard> pasteboardFromMimeData(const QMimeData* mime);
bool mimeDataIsLocal(const QMimeData* mime);
}  // namespace ui::detail
