/*
 * Turns a GIF or PDF file into a table of back-to-back time ranges and makes the picture for a
 * requested time. doPreload() lets the subclass fill the table; frameForTime() then finds the
 * index, gets the picture from the subclass and wraps it in a buffer together with its range. GIF
 * frames are decoded up front and kept, while PDF pages are rendered on each request. One
 * non-recursive lock guards the table and decoder state, and the subclass hooks run under it, so
 * they must not call the public methods that lock.
 */
#include "app/players/holders/PictureSequenceItem.h"

#include <algorithm>
#include <cmath>

#include "app/players/holders/TimeBasedMediaPlayerProtocol.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/image/ImageReader.h"
#include "platform/image/PDFDocument.h"

namespace {

// Keeps a picture's pixels alive while a buffer wraps them.
class PicturePixels : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<PicturePixels> make(image::ImageData data) { return makeObject<PicturePixels>(std::move(data)); }
    const image::ImageData& data() const { return data_; }

protected:
    explicit PicturePixels(image::ImageData data) : data_(std::move(data)) {}

private:
    image::ImageData data_;
};

// 2 to the power of 30, or 1,073,741,824 bytes; the limit given to the reader for a whole GIF
// file.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

}  // namespace

KXBitmapData bitmapOwningPicture(image::ImageData picture) {
    KXBitmapData bitmap;
    if (!picture.valid()) return bitmap;
    // The picture is empty after this move, so size and pixels are read from the new holder below.
    Ref<PicturePixels> pixels = PicturePixels::make(std::move(picture));
    bitmap.width = pixels->data().width;
    bitmap.height = pixels->data().height;
    bitmap.pixelFormat = GL_RGBA;
    bitmap.topRowFirst = true;
    // A bare pointer into the held picture, valid as long as the owner set on the next line lives.
    bitmap.pixels = pixels->data().rgba.data();
    bitmap.owner = pixels;
    return bitmap;
}

Ref<KXPictureFrame> KXPictureFrame::make(Ref<KXBuffer> buffer, PictureTimeRange range) {
    Ref<KXPictureFrame> frame = makeObject<KXPictureFrame>();
    frame->buffer_ = std::move(buffer);
    frame->range_ = range;
    return frame;
}

bool KXPictureSequenceItem::doPreload() {
    std::lock_guard lock(lock_);
    if (deleted_) return false;
    // Loading is tried once. After a failure the table stays empty, and later calls answer false
    // without reading the file again.
    if (preloaded_) return !ranges_.empty();
    preloaded_ = true;
    ranges_.clear();
    std::string error;
    // A subclass that succeeds without adding a range counts as a failure too; ranges added before
    // an error are dropped, so no partial table is played.
    if (!_preload(&error) || ranges_.empty()) {
        ranges_.clear();
        lastError_ = error.empty() ? "no frames" : error;
        KXLog("\t\terr: %s in -[%s _preloadFramesFromData:] (%s)", lastError_.c_str(), itemName(), path_.c_str());
        return false;
    }
    return true;
}

// Takes no lock itself; frameForTime() calls it with lock_ held.
int64_t KXPictureSequenceItem::indexForTime(int64_t t) {
    if (ranges_.empty()) return -1;
    // The last range starting at or before t; the first for earlier times.
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), t,
                                  [](int64_t v, const PictureTimeRange& r) { return v < r.start; });
    // With starts 0, 75 and 150, t = 80 finds the entry at 150 and steps back to index 1. A time
    // of 75 also gives 1, -5 gives 0, and 900 gives 2.
    return after == ranges_.begin() ? 0 : int64_t(after - ranges_.begin()) - 1;
}

Ref<KXPictureFrame> KXPictureSequenceItem::frameForTime(double seconds) {
    // Must come before the lock below, because it takes the same non-recursive lock.
    doPreload();
    std::lock_guard lock(lock_);
    if (deleted_ || ranges_.empty()) {
        KXLog("\t\terr: bailing, precondition not met, -[%s frameForTime:]", itemName());
        return nullptr;
    }
    const double scaled = seconds * double(kTimescale);
    // Casting NaN or a double outside the int64_t range is undefined, so those cases are settled
    // first. Otherwise the time is rounded down: 0.1875 s is 112.5 ticks, becomes 112, and falls
    // in the second PDF page.
    const int64_t t = std::isnan(scaled)                ? ranges_.back().start
                      : scaled >= double(INT64_MAX / 2) ? INT64_MAX / 2
                      : scaled <= double(INT64_MIN / 2) ? INT64_MIN / 2
                                                        : int64_t(std::floor(scaled));
    const int64_t index = indexForTime(t);
    image::ImageData picture;
    std::string error;
    // A picture wider or higher than the bound is refused here, not scaled.
    if (!_picture(index, &picture, &error) || !picture.valid() || double(picture.width) > maxPictureSize_.width ||
        double(picture.height) > maxPictureSize_.height) {
        KXLog("\t\terr: couldn't retrieve img at index %ld in -[%s frameForTime:] %s", long(index), itemName(),
              error.c_str());
        return nullptr;
    }
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // Without a pool the frame still carries its range but no buffer; PictureSequenceHolder takes
    // that as a reason to ask again.
    if (!pool) return KXPictureFrame::make(nullptr, ranges_[size_t(index)]);
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmapOwningPicture(std::move(picture)));
    if (!buffer) {
        KXLog("\t\terr: couldnt make buffer in -[%s frameForTime:]", itemName());
        return nullptr;
    }
    return KXPictureFrame::make(std::move(buffer), ranges_[size_t(index)]);
}

double KXPictureSequenceItem::durationInSeconds() {
    std::lock_guard lock(lock_);
    if (ranges_.empty()) return 0;
    // The ranges start at 0 and leave no gaps, so the end of the last one is the whole length: 16
    // PDF pages give 1200 ticks, or 2 s.
    return double(ranges_.back().start + ranges_.back().duration) / double(kTimescale);
}

double KXPictureSequenceItem::fps() {
    const double length = durationInSeconds();
    // An average, since GIF delays may differ: two frames of 0.1 s and 0.3 s give 5. Both calls
    // lock on their own, so lock_ must not be held here.
    return length > 0 ? double(frameCount()) / length : 0;
}

gfx::Size KXPictureSequenceItem::presentationSize() {
    std::lock_guard lock(lock_);
    return presentationSize_;
}

size_t KXPictureSequenceItem::frameCount() {
    std::lock_guard lock(lock_);
    return ranges_.size();
}

std::string KXPictureSequenceItem::lastError() {
    std::lock_guard lock(lock_);
    return lastError_;
}

void KXPictureSequenceItem::setMaxPictureSize(gfx::Size size) {
    std::lock_guard lock(lock_);
    // A size with a zero or negative side is ignored and the earlier bound stays.
    if (size.width > 0 && size.height > 0) maxPictureSize_ = size;
}

void KXPictureSequenceItem::prepareToBeDeleted() {
    {
        std::lock_guard lock(lock_);
        // Set together with clearing the table, so a later frameForTime() returns nullptr and
        // doPreload() cannot fill it again.
        deleted_ = true;
        ranges_.clear();
    }
    Object::prepareToBeDeleted();
}

// ---- GIF

Ref<KXGIFPlayerItem> KXGIFPlayerItem::playerItemWithURL(const std::string& url, gfx::Size bound) {
    if (url.empty()) return nullptr;
    Ref<KXGIFPlayerItem> item = makeObject<KXGIFPlayerItem>(pathFromFileURL(url));
    item->setMaxPictureSize(bound);
    // The result is not checked: a file that fails still gives an item, whose frameCount() is 0
    // and whose lastError() tells why.
    item->doPreload();
    return item;
}

bool KXGIFPlayerItem::_preload(std::string* error) {
    std::string bytes;
    if (!image::ImageReader::readWholeFile(path_, kMaxFileBytes, &bytes, error)) return false;
    // The limit is one number for both sides, so the smaller side of the bound is used: 1920 by
    // 1080 gives 1080.
    const int side = int(std::min(maxPictureSize_.width, maxPictureSize_.height));
    const image::ReadLimits limits{side, size_t(1) << 30};
    if (!image::ImageReader::readGIFFrames(bytes, limits, &frames_, error)) return false;
    int64_t start = 0;
    for (const image::ImageFrame& frame : frames_) {
        // A GIF counts delays in 1/100 s; anything shorter is a delay of 0, shown for 0.1 s.
        const double delay = frame.delay < 0.005 || !std::isfinite(frame.delay) ? 0.1 : frame.delay;
        // Whole milliseconds, then at least one tick: no frame is ever zero long.
        const double ms = std::round(delay * 1000.0);
        // A delay of 0.033 s is 33 ms, or 19.8 ticks, and becomes 20; a delay of 0 becomes 100 ms,
        // or 60 ticks.
        const int64_t ticks = std::max<int64_t>(1, int64_t(std::llround(ms * double(kTimescale) / 1000.0)));
        ranges_.push_back({start, ticks});
        // Adds the rounded ticks, not the delays, so each range begins exactly where the one
        // before it ends.
        start += ticks;
    }
    if (!frames_.empty()) presentationSize_ = {double(frames_[0].image.width), double(frames_[0].image.height)};
    return true;
}

// The frame is assigned to the caller, not moved out, because a looping clock asks for the same
// index again.
bool KXGIFPlayerItem::_picture(int64_t index, image::ImageData* out, std::string* error) {
    if (index < 0 || size_t(index) >= frames_.size()) {
        *error = "no such frame";
        return false;
    }
    *out = frames_[size_t(index)].image;
    return true;
}

// ---- PDF

Ref<KXPDFPlayerItem> KXPDFPlayerItem::playerItemWithURL(const std::string& url, gfx::Size bound) {
    if (url.empty()) return nullptr;
    Ref<KXPDFPlayerItem> item = makeObject<KXPDFPlayerItem>(pathFromFileURL(url));
    // Set before the preload, which renders page 0 within this bound.
    item->setMaxPictureSize(bound);
    item->doPreload();
    return item;
}

// Defined here, where PDFDocument is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
KXPDFPlayerItem::~KXPDFPlayerItem() = default;

bool KXPDFPlayerItem::_preload(std::string* error) {
    document_ = image::PDFDocument::open(path_, error);
    if (!document_) return false;
    const int pages = document_->pageCount();
    if (pages <= 0) {
        *error = "frameCount was 0";
        return false;
    }
    // Page 0 at its rendered size tells the presentation size; it must render at all.
    image::ImageData first;
    // Needs document_ to be set already, as _picture() reads it. Only the size of this picture is
    // used.
    if (!_picture(0, &first, error)) return false;
    presentationSize_ = {double(first.width), double(first.height)};
    // Page n starts at 75 n: three pages start at 0, 75 and 150 and end at 225 ticks, or 0.375 s.
    for (int64_t page = 0; page < pages; ++page) ranges_.push_back({page * kPageDuration, kPageDuration});
    return true;
}

bool KXPDFPlayerItem::_picture(int64_t index, image::ImageData* out, std::string* error) {
    if (!document_) return false;
    // For a bound of 1920 by 1080, a page of 611.5 by 792 points fits as 612 by 792, and one of
    // 2400 by 1000 as 1920 by 1000.
    const gfx::Size points = document_->pageSize(int(index));
    // Rendered as large as the page in points allows, but never above the render size.
    const gfx::Size fit{std::min(std::max(1.0, std::ceil(points.width)), maxPictureSize_.width),
                        std::min(std::max(1.0, std::ceil(points.height)), maxPictureSize_.height)};
    // The larger side serves as the limit here, unlike for GIFs, because the fit above already
    // bounds each side; the smaller one could fall below a side that fits.
    const int side = int(std::max(maxPictureSize_.width, maxPictureSize_.height));
    return document_->renderPage(int(index), fit, image::ReadLimits{side, size_t(1) << 30}, out, error);
}
