#pragma once
// Writes RGBA memory as an uncompressed TIFF file (libtiff), straight alpha kept.

#include <cstddef>
#include <cstdint>
#include <string>

namespace imagewriter {
// Rows from the top, `stride` bytes apart. False (and a log line) when the file could not be
// written completely.
bool writeTIFF(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride);
}  // namespace imagewriter
