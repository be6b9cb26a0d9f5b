// PDF pages through poppler: the module the first PDFDocument loads (see PDFPages.h).

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/image/PDFPages.h"

namespace image {

namespace {

bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// Poppler reports damaged files on stderr; the caller gets our own reason instead.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

bool isPdfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isPdfNameChar(char c) {
    return !isPdfSpace(c) && c != '/' && c != '<' && c != '>' && c != '[' && c != ']' && c != '(' && c != ')';
}

// The bytes with every page-tree /Count above the number of page objects set to that number,
// padded with spaces so that no offset moves; "" when there is nothing to mend. A page count
// above the file's objects makes poppler open no page at all.
std::string withPageCountsBounded(const std::string& bytes) {
    size_t leaves = 0;
    for (size_t at = bytes.find("/Type"); at != std::string::npos; at = bytes.find("/Type", at + 5)) {
        size_t i = at + 5;
        while (i < bytes.size() && isPdfSpace(bytes[i])) ++i;
        if (bytes.compare(i, 5, "/Page") == 0 && (i + 5 == bytes.size() || !isPdfNameChar(bytes[i + 5]))) ++leaves;
    }
    if (leaves == 0) return "";
    std::string out = bytes;
    bool changed = false;
    const std::string count = std::to_string(leaves);
    for (size_t at = out.find("/Count"); at != std::string::npos; at = out.find("/Count", at + 6)) {
        size_t i = at + 6;
        while (i < out.size() && isPdfSpace(out[i])) ++i;
        const size_t digits = i;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
        if (i == digits || i - digits < count.size()) continue;
        if (i - digits == count.size() && out.compare(digits, count.size(), count) <= 0) continue;
        out.replace(digits, i - digits, std::string(i - digits - count.size(), ' ') + count);
        changed = true;
    }
    return changed ? out : "";
}

// Reads the unsigned integer at i (after any PDF spaces); false when there is none.
bool readNumber(const std::string& bytes, size_t& i, uint64_t& n) {
    while (i < bytes.size() && isPdfSpace(bytes[i])) ++i;
    const size_t digits = i;
    n = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        n = std::min<uint64_t>(n * 10 + uint64_t(bytes[i] - '0'), uint64_t(1) << 62);
    return i > digits;
}

// Whether every object number the file names fits in the file: an object takes bytes of its
// own, so a number past the file's size names nothing, and poppler sizes its cross-reference
// table for the highest number it meets (20 bytes an entry: a gigabyte from a few bytes). Read
// are object headers ("12 0 obj"), trailer and stream sizes (/Size), stream index ranges
// (/Index [first count ...]) and table sections ("xref" then first and count).
bool objectNumbersFit(const std::string& bytes) {
    const uint64_t limit = bytes.size();
    for (size_t at = bytes.find("obj"); at != std::string::npos; at = bytes.find("obj", at + 3)) {
        // Back over the generation and the number before the keyword.
        size_t i = at;
        auto backOverSpaces = [&] {
            while (i > 0 && isPdfSpace(bytes[i - 1])) --i;
        };
        auto backOverDigits = [&] {
            const size_t end = i;
            while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9') --i;
            return end - i;
        };
        backOverSpaces();
        if (backOverDigits() == 0) continue;
        backOverSpaces();
        const size_t end = i;
        if (backOverDigits() == 0) continue;
        size_t from = i;
        uint64_t number;
        if (end - i > 19 || (readNumber(bytes, from, number) && number > limit)) return false;
    }
    return true;
}

std::vector<int> openablePages(poppler::document& doc) {
    std::vector<int> pages;
    for (int i = 0, n = doc.pages(); i < n; ++i)
        if (std::unique_ptr<poppler::page>(doc.create_page(i))) pages.push_back(i);
    return pages;
}

class PopplerPages : public PDFPages {
public:
    std::string bytes;  // the document reads from this memory for its whole life
    std::unique_ptr<poppler::document> doc;
    std::vector<int> pages;   // poppler's numbers of the pages it can open
    mutable std::mutex lock;  // one render at a time per document

    int pageCount() const override { return int(pages.size()); }
    gfx::Size pageSize(int page) const override;
    bool renderPage(int page, gfx::Size fit, const ReadLimits& limits, ImageData* out,
                    std::string* error) const override;
};

gfx::Size PopplerPages::pageSize(int page) const {
    std::lock_guard guard(lock);
    if (page < 0 || page >= pageCount()) return {};
    std::unique_ptr<poppler::page> p(doc->create_page(pages[size_t(page)]));
    if (!p) return {};
    const poppler::rectf r = p->page_rect(poppler::media_box);
    gfx::Size size{std::fabs(r.width()), std::fabs(r.height())};
    const auto o = p->orientation();
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(size.width, size.height);
    return size;
}

bool PopplerPages::renderPage(int page, gfx::Size fit, const ReadLimits& limits, ImageData* out,
                              std::string* error) const {
    if (!out) return fail(error, "no output");
    const gfx::Size points = pageSize(page);
    if (!(points.width > 0 && points.height > 0)) return fail(error, "pdf: no page " + std::to_string(page));
    if (!(fit.width >= 1) || !(fit.height >= 1) || !std::isfinite(fit.width) || !std::isfinite(fit.height))
        return fail(error, "pdf: nothing to render into");
    const double maxSide = double(std::max(1, limits.maxDimension));
    fit.width = std::min(fit.width, maxSide);
    fit.height = std::min(fit.height, maxSide);
    const double scale = std::min(fit.width / points.width, fit.height / points.height);
    if (!(scale > 0) || !std::isfinite(scale)) return fail(error, "pdf: page cannot be scaled");
    const double dpi = 72.0 * scale;

    std::lock_guard guard(lock);
    std::unique_ptr<poppler::page> p(doc->create_page(pages[size_t(page)]));
    if (!p) return fail(error, "pdf: no page " + std::to_string(page));
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image img = renderer.render_page(p.get(), dpi, dpi);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0 || img.format() != poppler::image::format_argb32)
        return fail(error, "pdf: page " + std::to_string(page) + " did not render");
    ImageData result;
    result.width = std::min(img.width(), limits.maxDimension);
    result.height = std::min(img.height(), limits.maxDimension);
    result.rgba.resize(size_t(result.width) * size_t(result.height) * 4);
    const char* data = img.const_data();
    for (int y = 0; y < result.height; ++y) {
        const auto* src = reinterpret_cast<const uint8_t*>(data + size_t(y) * size_t(img.bytes_per_row()));
        uint8_t* dst = &result.rgba[size_t(y) * size_t(result.width) * 4];
        for (int x = 0; x < result.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, src + size_t(x) * 4, 4);
            const uint8_t a = uint8_t(pixel >> 24);
            uint8_t rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
            if (a != 0 && a != 255)  // premultiplied in the renderer's memory
                for (uint8_t& c : rgb) c = uint8_t(std::min(255, c * 255 / a));
            dst[x * 4] = rgb[0], dst[x * 4 + 1] = rgb[1], dst[x * 4 + 2] = rgb[2], dst[x * 4 + 3] = a;
        }
    }
    *out = std::move(result);
    return true;
}

}  // namespace
}  // namespace image

extern "C" __attribute__((visibility("default"))) image::PDFPages* jexo_image_open_pdf_pages(std::string bytes,
                                                                                             std::string* error) {
    image::quietPoppler();
    if (!image::objectNumbersFit(bytes)) {
        image::fail(error, "pdf: the document names objects past its own size");
        return nullptr;
    }
    auto pages = std::make_unique<image::PopplerPages>();
    pages->bytes = std::move(bytes);
    pages->doc.reset(poppler::document::load_from_raw_data(pages->bytes.data(), int(pages->bytes.size())));
    if (!pages->doc) {
        image::fail(error, "pdf: cannot read the document");
        return nullptr;
    }
    if (pages->doc->is_locked()) {
        image::fail(error, "pdf: the document is locked");
        return nullptr;
    }
    pages->pages = image::openablePages(*pages->doc);
    if (pages->pages.empty()) {
        // A page tree whose count lies: read it again with the count the page objects give.
        std::string bounded = image::withPageCountsBounded(pages->bytes);
        std::unique_ptr<poppler::document> again;
        if (!bounded.empty()) again.reset(poppler::document::load_from_raw_data(bounded.data(), int(bounded.size())));
        std::vector<int> found = again && !again->is_locked() ? image::openablePages(*again) : std::vector<int>{};
        if (!found.empty()) {
            pages->doc = std::move(again);
            pages->bytes = std::move(bounded);
            pages->pages = std::move(found);
        }
    }
    return pages.release();
}
