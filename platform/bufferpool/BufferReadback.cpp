#include "platform/bufferpool/BufferReadback.h"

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
    if (out.width <= 0 || out.height <= 0) return std::nullopt;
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
}  // namespace readback
