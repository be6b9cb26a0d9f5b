#pragma once
// A PDF file opened for rendering its pages into RGBA memory. Pages are counted from 0; sizes are
// in points (1/72 inch). A page renders scaled to fit a size in pixels, never above the limit.

#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/image/ImageData.h"

namespace image {

class PDFDocument {
public:
    // nullptr (with a reason) when the file is not a readable, unlocked PDF.
    static std::unique_ptr<PDFDocument> open(const std::string& path, std::string* error);
    static std::unique_ptr<PDFDocument> openData(std::string bytes, std::string* error);
    ~PDFDocument();

    // The pages poppler can open (a page count in the file that lies is not taken).
    int pageCount() const;
    // The page's size in points; zero for a page that does not exist.
    gfx::Size pageSize(int page) const;
    // The page drawn on white, as large as fits in `fit` keeping its shape (sides at least 1 and
    // at most limits.maxDimension). False for a missing page or a failed render.
    bool renderPage(int page, gfx::Size fit, const ReadLimits& limits, ImageData* out, std::string* error) const;

private:
    struct Impl;
    explicit PDFDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace image
