#pragma once
// JPEG bytes of an RGBA image (alpha flattened over black), for thumbnails.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxjpeg {
// Empty when the sizes are not positive or the pixels are fewer than width × height × 4.
std::vector<uint8_t> encodeRGBA(const uint8_t* rgba, size_t size, int width, int height, int quality = 75);
}  // namespace kxjpeg
