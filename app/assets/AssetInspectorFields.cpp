/*
 * Shows or hides an inspector's path row and turns a per-pixel drawing callback into a pooled
 * image buffer.
 */
#include "app/assets/AssetInspectorFields.h"

#include <vector>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Paths.h"

namespace asset_inspector {
void showPath(ui::TextField* label, ui::TextField* field, const AssetRef::Name& resource, bool shown) {
    // An unset resource hides the row too, and this test guards the dereference below.
    shown = shown && resource;
    if (label) label->setHidden(!shown);
    if (!field) return;
    field->setHidden(!shown);
    field->setStringValue(shown ? paths::abbreviateWithTilde(*resource) : "");
}

Ref<KXBuffer> drawnBuffer(int w, int h, const std::function<void(int, int, uint8_t*)>& pixel) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool || w <= 0 || h <= 0) return nullptr;
    // Four bytes a pixel, rows unpadded: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4
    // = 92.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixel(x, y, pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4);
    KXBitmapData bitmap;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.pixels = pixels.data();
    return pool->allocBufferForBitmapRep(bitmap);
}
}  // namespace asset_inspector
