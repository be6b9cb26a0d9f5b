#pragma once
// Decoded pictures as the readers hand them out: 8-bit RGBA, straight alpha, rows from the top,
// tightly packed (width * 4 bytes a row).

#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool valid() const { return width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4; }
};

// One frame of an animation: the whole picture at that frame (earlier frames composed under it)
// and how long it stays, in seconds.
struct ImageFrame {
    ImageData image;
    double delay = 0;
};

// What the header says, before any pixel is decoded.
struct ImageInfo {
    std::string format;  // "png", "jpeg", "tiff", "gif", "webp"
    int width = 0;
    int height = 0;
};

// Bounds a reader checks before it decodes: each side at most maxDimension pixels (the largest
// texture the GL can make), and all frames of an animation together at most maxTotalBytes.
struct ReadLimits {
    int maxDimension = 16384;
    size_t maxTotalBytes = size_t(1) << 30;
};

}  // namespace image
