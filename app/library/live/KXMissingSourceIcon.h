#pragma once
// The icon of a live-source item whose source is gone: the stop glyph. Such items keep no
// icon of their own, so the glyph shows exactly while the item's status is missing.

#include "platform/foundation/Value.h"

class KXFile;

namespace missingsource {
// The stop glyph as PNG bytes (drawn once); empty when it cannot be drawn.
const Value::Data& icon();
// Gives the item the stop glyph while its status is missing, and no icon otherwise.
void showFor(KXFile& item);
}  // namespace missingsource
