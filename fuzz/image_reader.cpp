// Still-image and GIF readers on arbitrary bytes: a decoded picture is whole, every refusal says
// why, and nothing exceeds the limits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/image/ImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const image::ReadLimits limits{1024, size_t(64) << 20};
    std::string error;
    image::ImageData img;
    if (image::ImageReader::read(bytes, limits, &img, &error)) {
        if (!img.valid() || img.width > limits.maxDimension || img.height > limits.maxDimension) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    std::vector<image::ImageFrame> frames;
    if (image::ImageReader::readGIFFrames(bytes, limits, &frames, &error)) {
        for (const auto& f : frames)
            if (!f.image.valid() || !(f.delay >= image::ImageReader::kMinFrameDelay)) std::abort();
    }
    return 0;
}
