/*
 * Reads row numbers back from a drag's archive and checks them against the rows the outline has
 * now; one bad row refuses the whole drag, while an empty array gives an empty list.
 */
#include "app/foundation/controls/RowDragOutlineView.h"

#include <algorithm>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"

std::optional<std::vector<long>> RowDragOutlineView::draggedRows(ui::Pasteboard& pasteboard, const char* caller) const {
    if (!pasteboard.hasType(dragType_)) return std::nullopt;
    std::optional<Value::Data> data = pasteboard.dataForType(dragType_);
    std::optional<Value> rows = data ? keyedarchive::unarchive(*data) : std::nullopt;
    if (!rows || !rows->isArray()) {
        KXLog("\t\terr: %s, the drag holds no rows", caller);
        return std::nullopt;
    }
    const long count = numberOfRows();
    std::vector<long> indexes;
    for (const Value& row : rows->asArray()) {
        // Anything but an integer becomes -1 and fails the range check below.
        const int64_t at = row.isInteger() ? row.toInt(-1) : -1;
        if (at < 0 || at >= count || rows->size() > size_t(count)) {
            KXLog("\t\terr: %s, refused a drag of row %s of %ld", caller, row.toString("?").c_str(), count);
            return std::nullopt;
        }
        indexes.push_back(long(at));
    }
    // Sorted first, since unique drops only neighbouring repeats: 4, 2, 4 becomes 2, 4.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}
