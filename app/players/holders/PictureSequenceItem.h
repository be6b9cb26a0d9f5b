#pragma once
// Player items that turn an animated GIF or the pages of a PDF into a table of timed frames
// (timescale 600) and make the buffer of the frame for a media time on request. A GIF's frames
// last their own delays (at least 1/600 s); a PDF page lasts 1/8 s. Pictures are bounded: every
// side at most the largest texture, PDF pages rendered at most at the render size.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/image/ImageData.h"

namespace image {
class PDFDocument;
}

// A bitmap over the picture's RGBA rows, owning them (invalid for an invalid picture).
KXBitmapData bitmapOwningPicture(image::ImageData picture);

// One range of the frame table, in 1/600 s.
struct PictureTimeRange {
    int64_t start = 0;
    int64_t duration = 0;
    bool contains(int64_t t) const { return t >= start && t < start + duration; }
};

// A frame handed out by an item: its buffer and the table range it was made for.
class KXPictureFrame : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXPictureFrame> make(Ref<KXBuffer> buffer, PictureTimeRange range);
    Ref<KXBuffer> buffer() const { return buffer_; }
    PictureTimeRange timeRange() const { return range_; }

private:
    KXPictureFrame() = default;
    Ref<KXBuffer> buffer_;
    PictureTimeRange range_;
};
using KXGIFFrame = KXPictureFrame;
using KXPDFFrame = KXPictureFrame;

class KXPictureSequenceItem : public Object {
public:
    static constexpr int64_t kTimescale = 600;

    // Decodes the table now unless it is filled; false (with lastError) when nothing can play.
    bool doPreload();
    // The frame for a time in seconds (before the first frame: the first; past the end, or not
    // a number: the last); nullptr when no frame can be made.
    Ref<KXPictureFrame> frameForTime(double seconds);
    // The table index for a time in 1/600 s; -1 for an empty table.
    int64_t indexForTime(int64_t t);
    double durationInSeconds();
    double fps();
    gfx::Size presentationSize();
    size_t frameCount();
    std::string fileURL() const { return path_; }
    std::string lastError();
    // Sides of the pictures are kept within this (the largest texture, or the canvas for PDFs).
    void setMaxPictureSize(gfx::Size size);
    void prepareToBeDeleted() override;

protected:
    explicit KXPictureSequenceItem(std::string path) : path_(std::move(path)) {}
    // Under lock_: fill ranges_, presentationSize_ (and any decoder state) from the file.
    virtual bool _preload(std::string* error) = 0;
    // Under lock_: the picture of a table entry.
    virtual bool _picture(int64_t index, image::ImageData* out, std::string* error) = 0;
    virtual const char* itemName() const = 0;

    std::mutex lock_;
    std::string path_;
    bool deleted_ = false;
    bool preloaded_ = false;
    std::vector<PictureTimeRange> ranges_;
    gfx::Size presentationSize_{0, 0};
    gfx::Size maxPictureSize_{16384, 16384};
    std::string lastError_;
};

class KXGIFPlayerItem : public KXPictureSequenceItem {
    friend struct ::ObjectFactory;

public:
    // nullptr for an empty path; the frame table is decoded at once, pictures within the bound
    // (none given: the largest texture).
    static Ref<KXGIFPlayerItem> playerItemWithURL(const std::string& url, gfx::Size bound = {});

protected:
    using KXPictureSequenceItem::KXPictureSequenceItem;
    bool _preload(std::string* error) override;
    bool _picture(int64_t index, image::ImageData* out, std::string* error) override;
    const char* itemName() const override { return "KXGIFPlayerItem"; }

private:
    std::vector<image::ImageFrame> frames_;
};

class KXPDFPlayerItem : public KXPictureSequenceItem {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kPageDuration = 75;  // 1/8 s
    static Ref<KXPDFPlayerItem> playerItemWithURL(const std::string& url, gfx::Size bound = {});
    ~KXPDFPlayerItem() override;

protected:
    using KXPictureSequenceItem::KXPictureSequenceItem;
    bool _preload(std::string* error) override;
    bool _picture(int64_t index, image::ImageData* out, std::string* error) override;
    const char* itemName() const override { return "KXPDFPlayerItem"; }

private:
    std::unique_ptr<image::PDFDocument> document_;
};
