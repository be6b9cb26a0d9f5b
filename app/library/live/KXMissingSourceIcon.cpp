/*
 * Renders the stop glyph to PNG bytes once per process and matches an item's icon to its status.
 */
#include "app/library/live/KXMissingSourceIcon.h"

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXControlArtwork.h"
#include "app/library/items/KXFile.h"

namespace missingsource {

const Value::Data& icon() {
    static const Value::Data png =
        images::PNGRepresentation(controlart::imageNamed("StopProgressTemplate")).value_or(Value::Data());
    return png;
}

void showFor(KXFile& item, int64_t status) {
    const Value::Data wanted = status == kxfilestatus::Missing ? icon() : Value::Data();
    // Only a differing icon is set, so repeated calls with one status change nothing.
    if (item.copyLockRetainedIcon() != wanted) item.setIcon(wanted);
}

}  // namespace missingsource
