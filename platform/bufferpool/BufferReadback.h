#pragma once
// Reading a frame back to memory for a window to show: the buffer copied into a CPU buffer of
// a pool and returned as upright RGBA rows (top row first). Any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Object.h"

class KXBuffer;
class KXBufferPool;

namespace readback {
struct RGBAFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width × 4 bytes a row
};
// nullopt without a pool, a copier or a frame, or when the copy fails.
std::optional<RGBAFrame> uprightRGBA(const Ref<KXBufferPool>& pool, const Ref<KXBuffer>& frame);
// The frame's source rectangle (clamped into its storage, at least 1 x 1) as upright BGRA rows,
// width x 4 bytes a row; nullopt as above.
std::optional<RGBAFrame> sourceRectBGRA(const Ref<KXBufferPool>& pool, const Ref<KXBuffer>& frame);
// Whether a view that shows `shown` would show the same picture from `next`: both none, or the
// same storage under the same content time and source rectangle; a buffer without a content
// time may have been drawn into again, so it never is.
bool samePicture(const Ref<KXBuffer>& shown, const Ref<KXBuffer>& next);
}  // namespace readback
