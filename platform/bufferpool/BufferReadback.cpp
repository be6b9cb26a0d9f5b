/*
 * Reads GPU frames back into tightly packed pixel rows for display. uprightRGBA copies a frame
 * into a CPU buffer from the pool and orders its rows top first; sourceRectBGRA runs a copy of the
 * frame through it, then cuts out the source rectangle and swaps red with blue. samePicture lets a
 * caller tell whether a new frame would look any different.
 */
#include "platform/bufferpool/BufferReadback.h"

#include <algorithm>
#include <cstring>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"

namespace readback {
std::optional<RGBAFrame> uprightRGBA(const Ref<KXBufferPool>& pool, const Ref<KXBuffer>& frame) {
    Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
    if (!frame || !pool || !copier) return std::nullopt;
    const gfx::Size size = frame->size();
    Ref<KXBuffer> cpu = pool->allocRGBACPUBufferSized(size);
    if (!cpu || !copier->copyThisBuffer(frame, cpu) || !cpu->cpuBackingPtr()) return std::nullopt;
    RGBAFrame out;
    out.width = int(size.width);
    out.height = int(size.height);
    // Tested after truncation to int, so a width of 0.5 fails as 0. sourceRectBGRA relies on this:
    // its clamps need W - 1 and H - 1 to be at least 0.
    if (out.width <= 0 || out.height <= 0) return std::nullopt;
    // Rows in the CPU buffer are spaced by its backing width, which may differ from the picture's,
    // whereas the output has no padding.
    const size_t stride = size_t(cpu->backingSize().width) * 4;
    const auto* pixels = static_cast<const uint8_t*>(cpu->cpuBackingPtr());
    // GL rows run bottom-up unless the buffer is flipped.
    out.pixels.resize(size_t(out.width) * 4 * size_t(out.height));
    for (int row = 0; row < out.height; ++row) {
        const int from = frame->flipped() ? row : out.height - 1 - row;
        std::memcpy(out.pixels.data() + size_t(row) * size_t(out.width) * 4, pixels + size_t(from) * stride,
                    size_t(out.width) * 4);
    }
    return out;
}

std::optional<RGBAFrame> sourceRectBGRA(const Ref<KXBufferPool>& pool, const Ref<KXBuffer>& frame) {
    if (!frame) return std::nullopt;
    // The whole storage is read back, and the rectangle taken from it.
    Ref<KXBuffer> whole = frame->copy();
    if (!whole) return std::nullopt;
    whole->setSrcRect(gfx::Rect(0, 0, frame->size().width, frame->size().height));
    auto upright = uprightRGBA(pool, whole);
    if (!upright) return std::nullopt;
    const int W = upright->width, H = upright->height;
    const gfx::Rect src = frame->srcRect();
    // The origin is clamped first, so the size limits below stay at 1 or more: with W = 100, an x
    // of 120 becomes 99 and the width 1.
    const int x = std::clamp(int(src.x()), 0, W - 1), y = std::clamp(int(src.y()), 0, H - 1);
    const int w = std::clamp(int(src.width()), 1, W - x), h = std::clamp(int(src.height()), 1, H - y);
    // Storage rows run from the bottom unless the buffer is flipped; upright rows from the top.
    const int top = frame->flipped() ? y : H - (y + h);
    RGBAFrame out;
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * 4 * size_t(h));
    for (int row = 0; row < h; ++row) {
        // For an unflipped frame with H = 100, y = 10 and h = 20, top is 70, so upright rows 70 to
        // 89 are taken.
        const uint8_t* from = upright->pixels.data() + (size_t(top + row) * size_t(W) + size_t(x)) * 4;
        uint8_t* to = out.pixels.data() + size_t(row) * size_t(w) * 4;
        for (int i = 0; i < w; ++i) {
            to[4 * i] = from[4 * i + 2];
            to[4 * i + 1] = from[4 * i + 1];
            to[4 * i + 2] = from[4 * i];
            to[4 * i + 3] = from[4 * i + 3];
        }
    }
    return out;
}

bool samePicture(const Ref<KXBuffer>& shown, const Ref<KXBuffer>& next) {
    if (!shown || !next) return !shown && !next;
    return next->contentTimestamp().nanoseconds != 0 && next->isContentMatchToBuffer(shown) &&
           next->srcRect() == shown->srcRect() && next->flipped() == shown->flipped();
}
}  // namespace readback
