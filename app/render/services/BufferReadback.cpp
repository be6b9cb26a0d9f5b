/*
 * Hands the current RenderContext's pool to the two-argument uprightRGBA, which does the copying,
 * or gives up without a context.
 */
#include "app/render/services/BufferReadback.h"

#include "app/render/services/RenderContext.h"

namespace readback {
std::optional<RGBAFrame> uprightRGBA(const Ref<KXBuffer>& frame) {
    Ref<RenderContext> canvas = RenderContext::current();
    return canvas ? uprightRGBA(canvas->pool(), frame) : std::nullopt;
}
}  // namespace readback
