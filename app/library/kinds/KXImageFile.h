#pragma once
// Still images (PNG, JPEG, TIFF, WebP and the other formats the image reader knows) and
// animated GIFs as library items. The header is read first: a picture with a side above
// kMaxSide or more than kMaxPixels is refused before any pixel is decoded. A cached still
// keeps one decoded picture, its larger side limited by the user defaults; a GIF keeps the
// delays of its frames, all frames together bounded in memory.

#include <memory>
#include <mutex>
#include <vector>

#include "app/library/items/KXFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/ImageData.h"

class KXImageFile : public KXFile {
public:
    using ImageRef = std::shared_ptr<const image::ImageData>;
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(256) << 20;
    static constexpr int kThumbnailSide = 256;

    static KXFileClass fileClass();
    static Ref<KXImageFile> createWithPath(const std::string& path);
    static Ref<KXImageFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    // The picture decoded and scaled down so its larger side is at most the limit the user
    // defaults give ("FileMaxImageSizeMode" 1: "FileMaxImageSize", else kMaxSide).
    static ImageRef imageRepForPath(const std::string& path);
    // Null when the file cannot be read, exceeds the caps, or maxSize is not positive.
    static ImageRef imageRepForPath(const std::string& path, double maxSize);
    // The picture scaled (box filter) so its larger side is at most maxSide; never enlarged.
    static image::ImageData scaledToFit(const image::ImageData& in, int maxSide);
    // JPEG bytes of the picture fitted into side x side, empty when it is not valid.
    static Value::Data thumbnailBytes(const image::ImageData& picture, int side = kThumbnailSide);
    // A preview of a file no larger than side x side, as JPEG bytes: still images and the first
    // page of a PDF (decoded within the image caps); empty for other files or a failure.
    static Value::Data imageWithPreviewOfFileAtPath(const std::string& path, int side);

    // The larger side a cached picture may have under the user defaults:
    // "FileMaxImageSizeMode" 0 the main canvas's larger side, 1 (also when absent)
    // "FileMaxImageSize" (4096 when absent), anything else kMaxSide.
    static double maxImageSide();

    void generalInit() override;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void clearCache() override;
    void prepareToBeDeleted() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    // On "KXImageFilePrefsChangedNotification": an item that is neither new nor merely
    // loaded decodes its picture again under the new limit.
    void imageFilePrefsChangedNotification();

    ImageRef imageRep() const;
    // Why the last load could not read the picture; empty after a good load.
    std::string loadError() const;

protected:
    KXImageFile() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex repLock_;
    ImageRef imageRep_;
    std::string loadError_;
    NotificationToken prefsToken_;
};

// The player that shows a GIF's frames lives above the library; the item holds what the file
// says: frame count, delays, duration, rate and size.
class KXGIFFile : public KXFile {
public:
    // Every frame together at most this many RGBA bytes while the file is read.
    static constexpr size_t kMaxDecodedBytes = size_t(256) << 20;
    static constexpr double kDefaultFrameDelay = 0.1;

    static KXFileClass fileClass();
    static Ref<KXGIFFile> createWithPath(const std::string& path);
    static Ref<KXGIFFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);

    void generalInit() override;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void unload() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    int64_t sizingMode() const override { return -1; }

    // Each frame's time on screen in seconds, in file order; empty until loaded.
    std::vector<double> frameDelays() const;
    size_t frameCount() const { return frameDelays().size(); }
    std::string loadError() const;

protected:
    KXGIFFile() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex framesLock_;
    std::vector<double> frameDelays_;
    std::string loadError_;
};
