#pragma once
// The icon of a live-source item whose source is gone: the stop glyph. Such items keep no
// icon of their own, so the glyph shows exactly while the item's status is missing, and the
// kind's default icon otherwise.

#include <cstdint>

#include "platform/foundation/Value.h"

class KXFile;

namespace missingsource {
// The stop glyph as PNG bytes.
const Value::Data& icon();
// Gives the item the stop glyph for a missing status, and `otherwise` for any other. Called
// before the status is stored, so whoever reads the status finds the icon that goes with it.
void showFor(KXFile& item, int64_t status, const Value::Data& otherwise);
}  // namespace missingsource
