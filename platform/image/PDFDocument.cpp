#include "platform/image/PDFDocument.h"

#include "platform/foundation/Modules.h"
#include "platform/image/ImageReader.h"
#include "platform/image/PDFPages.h"

namespace image {

struct PDFDocument::Impl {
    std::unique_ptr<PDFPages> pages;
};

PDFDocument::PDFDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::open(const std::string& path, std::string* error) {
    std::string bytes;
    if (!ImageReader::readWholeFile(path, size_t(1) << 31, &bytes, error)) return nullptr;
    return openData(std::move(bytes), error);
}

std::unique_ptr<PDFDocument> PDFDocument::openData(std::string bytes, std::string* error) {
    if (bytes.compare(0, 5, "%PDF-") != 0 && bytes.find("%PDF-") > 1024) {
        if (error) *error = "not a PDF";
        return nullptr;
    }
    auto open = reinterpret_cast<OpenPDFPages>(modules::symbol(kPDFModule, kOpenPDFPagesSymbol));
    if (!open) {
        if (error) *error = "pdf: no PDF renderer";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->pages.reset(open(std::move(bytes), error));
    if (!impl->pages) return nullptr;
    return std::unique_ptr<PDFDocument>(new PDFDocument(std::move(impl)));
}

int PDFDocument::pageCount() const { return impl_->pages->pageCount(); }

gfx::Size PDFDocument::pageSize(int page) const { return impl_->pages->pageSize(page); }

bool PDFDocument::renderPage(int page, gfx::Size fit, const ReadLimits& limits, ImageData* out,
                             std::string* error) const {
    return impl_->pages->renderPage(page, fit, limits, out, error);
}

}  // namespace image
