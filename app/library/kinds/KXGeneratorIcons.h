#pragma once
// Thumbnails of generators that render their picture: a rendered buffer read back through
// the icon-maker nodes, flattened over black and stored as JPEG bytes of at most 256 x 256.

#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Value.h"

namespace generatoricons {
constexpr int kIconSide = 256;
// Empty when the buffer cannot be read back.
Value::Data iconFromBuffer(const Ref<KXBuffer>& buffer, bool highPriority);
// One frame of an ISF shader at 256 x 256 through the one shared icon scene (loads never
// interleave on it); empty without a canvas context or when the shader does not render.
Value::Data renderISFIcon(const std::string& path, bool highPriority);
}  // namespace generatoricons
