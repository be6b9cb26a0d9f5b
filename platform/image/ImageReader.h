#pragma once
// Reads still images (PNG, JPEG, TIFF, GIF, WebP; told apart by their first bytes, not by the
// file name) into RGBA memory. The header is read first: a picture with a side of 0 or above the
// limit is refused before its pixels are decoded. Failures answer false with a reason.

#include <string>
#include <string_view>
#include <vector>

#include "platform/image/ImageData.h"

namespace image {

class ImageReader {
public:
    // The format of the bytes' signature, or "" when no reader knows it.
    static std::string formatOfBytes(std::string_view bytes);
    static bool readInfo(std::string_view bytes, ImageInfo* info, std::string* error);
    // The picture (for a GIF: its first frame).
    static bool read(std::string_view bytes, const ReadLimits& limits, ImageData* out, std::string* error);
    static bool readFile(const std::string& path, const ReadLimits& limits, ImageData* out, std::string* error);
    // Every frame of a GIF, composed as a viewer shows them, each delay at least 1/600 s.
    static bool readGIFFrames(std::string_view bytes, const ReadLimits& limits, std::vector<ImageFrame>* frames,
                              std::string* error);
    // The whole file, or false (with a reason) when it cannot be read or exceeds maxBytes.
    static bool readWholeFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error);

    // The shortest time a GIF frame stays.
    static constexpr double kMinFrameDelay = 1.0 / 600.0;
};

}  // namespace image
