#pragma once
// The PDF renderer behind PDFDocument, in a module of its own (libplatform_pdf.so beside the
// layers) that the first document opened loads: a session that shows no PDF never loads poppler.
// The module exports kOpenPDFPagesSymbol, an OpenPDFPages.

#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/image/ImageData.h"

namespace image {

// One open document; renders are serialised inside.
class PDFPages {
public:
    virtual ~PDFPages() = default;
    virtual int pageCount() const = 0;
    virtual gfx::Size pageSize(int page) const = 0;
    virtual bool renderPage(int page, gfx::Size fit, const ReadLimits& limits, ImageData* out,
                            std::string* error) const = 0;
};

// The document in `bytes` (already known to carry a PDF signature), or nullptr with a reason.
using OpenPDFPages = PDFPages* (*)(std::string bytes, std::string* error);
inline constexpr const char* kOpenPDFPagesSymbol = "jexo_image_open_pdf_pages";
inline constexpr const char* kPDFModule = "libplatform_pdf.so";

}  // namespace image
