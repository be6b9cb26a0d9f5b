// PDF documents on arbitrary bytes: opening, counting and rendering small pages never fails
// silently and never exceeds the bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/PDFDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto doc = image::PDFDocument::openData(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!doc) {
        if (error.empty()) std::abort();
        return 0;
    }
    const image::ReadLimits limits{64, size_t(16) << 20};
    for (int page = 0; page < doc->pageCount() && page < 3; ++page) {
        image::ImageData img;
        if (doc->renderPage(page, {48, 48}, limits, &img, &error) &&
            (!img.valid() || img.width > 64 || img.height > 64))
            std::abort();
    }
    return 0;
}
