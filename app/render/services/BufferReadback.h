#pragma once
// Reading a frame back to memory for a window to show, through the canvas's pool (see
// platform/bufferpool/BufferReadback.h). Any thread.

#include "platform/bufferpool/BufferReadback.h"

namespace readback {
// nullopt without a canvas, a copier or a frame, or when the copy fails.
std::optional<RGBAFrame> uprightRGBA(const Ref<KXBuffer>& frame);
}  // namespace readback
