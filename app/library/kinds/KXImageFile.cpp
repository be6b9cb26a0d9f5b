/*
 * Turns picture files into library items in two steps: a load that finds size, description and
 * icon, and a cache step that makes the item ready to use. A still's load parses the header and
 * keeps no pixels; its cache step decodes the file, scales it to the user's limit and holds it
 * behind repLock_. A GIF's load decodes the frames but keeps just their delays, behind
 * framesLock_, so its cache step merely checks that there are some. Both take icons from the
 * shared thumbnail cache when they can and add to it when they had to decode.
 */
#include "app/library/kinds/KXImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXPaths.h"
#include "app/library/thumbnails/KXJPEG.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderSettings.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageReader.h"
#include "platform/image/PDFDocument.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {

// The byte cap allows four RGBA bytes a pixel: 2^28 pixels make 2^30 bytes, or 1 GiB. The same
// number is passed as the limit when the file itself is read.
image::ReadLimits stillLimits() {
    image::ReadLimits l;
    l.maxDimension = KXImageFile::kMaxSide;
    l.maxTotalBytes = size_t(KXImageFile::kMaxPixels) * 4;
    return l;
}

// Reads the header only and refuses a picture above the caps.
bool checkedInfo(const std::string& bytes, image::ImageInfo* info, std::string* error) {
    if (!image::ImageReader::readInfo(bytes, info, error)) return false;
    // 16384 x 16384 is exactly 2^28, the value of kMaxPixels, so with the present constants the
    // side test alone decides; the pixel test begins to matter once kMaxPixels is lowered or
    // kMaxSide raised. The product is taken in 64 bits so that larger sides could not overflow an
    // int.
    if (info->width > KXImageFile::kMaxSide || info->height > KXImageFile::kMaxSide ||
        int64_t(info->width) * int64_t(info->height) > KXImageFile::kMaxPixels) {
        *error = "picture of " + std::to_string(info->width) + " x " + std::to_string(info->height) +
                 " exceeds the size limit";
        return false;
    }
    return true;
}

// Stops at the first step that fails, with its reason in error; out is handed to the last step
// alone. The header check must stay ahead of the decode, because the decode is what needs memory
// for the pixels.
bool readPicture(const std::string& path, image::ImageData* out, std::string* error) {
    std::string bytes;
    const image::ReadLimits limits = stillLimits();
    if (!image::ImageReader::readWholeFile(path, limits.maxTotalBytes, &bytes, error)) return false;
    image::ImageInfo info;
    if (!checkedInfo(bytes, &info, error)) return false;
    return image::ImageReader::read(bytes, limits, out, error);
}

// Fills the part of the class record that stills and GIFs share. The two factory functions are
// left to the caller, since they need the concrete class. contentKey picks the attribute compared
// with utis: the type tree for stills, the item's own type for GIFs.
KXFileClass kindClass(const char* className, const char* kind, int64_t type, std::vector<std::string> exts,
                      std::vector<std::string> utis, const char* search, const char* contentKey) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.supportedFileExtensions = std::move(exts);
    c.supportedUTIs = utis;
    c.mdSearchKindString = search;
    // Copied from the record because exts has already been moved from. The lambda captures copies
    // of its own, as it lives on after this call's arguments are gone.
    std::vector<std::string> exact = c.supportedFileExtensions;
    std::string key = contentKey;
    c.canInitWithMetadataItem = [exact, utis, key](const KXMetadataItem& item) {
        std::string type = item.valueForAttribute("kMDItemContentType").toString();
        // A content type, when present, settles the answer and the extension is not consulted: an
        // item typed "public.plain-text" but named a.png is refused.
        if (!type.empty()) {
            // The type tree is a list of types; an item without one has its own type alone.
            std::vector<std::string> tree;
            const Value listed = item.valueForAttribute(key);
            if (listed.isArray())
                for (const Value& t : listed.asArray()) tree.push_back(kxpath::lowerCase(t.toString()));
            else if (!listed.toString().empty())
                tree.push_back(kxpath::lowerCase(listed.toString()));
            if (tree.empty()) tree.push_back(kxpath::lowerCase(type));
            // This is a substring test against lowered types, so entries in utis must be written
            // in lower case. The tree matters for stills: "public.png" alone does not contain
            // "public.image", but its tree lists that type as well.
            for (const auto& u : utis)
                for (const std::string& t : tree)
                    if (t.find(u) != std::string::npos) return true;
            return false;
        }
        const std::string& p = item.path();
        auto dot = p.rfind('.');
        if (dot == std::string::npos) return false;
        // The comparison is case-sensitive. The GIF kind lists both gif and GIF, while an untyped
        // a.PNG finds no match among the still extensions.
        std::string ext = p.substr(dot + 1);
        for (const auto& e : exact)
            if (e == ext) return true;
        return false;
    };
    return c;
}

}  // namespace

// Still images. A search by kind reads the type tree: a PNG's type is "public.png", a kind of
// "public.image".

KXFileClass KXImageFile::fileClass() {
    KXFileClass c =
        kindClass("KXImageFile", "Image", kxfiletype::Image, {"png", "jpg", "jpeg", "jpe", "tif", "tiff", "webp"},
                  {"public.image"}, "(kMDItemContentTypeTree = \"public.image\"cd)", "kMDItemContentTypeTree");
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXImageFile> KXImageFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXImageFile>("KXImageFile", [&](KXImageFile& f) { f.initWithPath(path); });
}

Ref<KXImageFile> KXImageFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXImageFile>("KXImageFile", [&](KXImageFile& f) { f.initWithMetadataItem(item); });
}

image::ImageData KXImageFile::scaledToFit(const image::ImageData& in, int maxSide) {
    if (!in.valid() || maxSide <= 0) return {};
    // A picture that already fits comes back as an unscaled copy, so below this point scale is
    // under 1.
    const int larger = std::max(in.width, in.height);
    if (larger <= maxSide) return in;
    const double scale = double(maxSide) / larger;
    image::ImageData out;
    // 4000 x 3000 with maxSide 256 has a scale of 0.064 and becomes 256 x 192. The short side of a
    // very thin picture could round to nothing, as 1 x 5000 does at 0.0512, so both sides are held
    // at 1 or more.
    out.width = std::max(1, int(std::lround(in.width * scale)));
    out.height = std::max(1, int(std::lround(in.height * scale)));
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        // Output row y averages the source rows from y0 up to, but not including, y1. Integer
        // division makes neighbouring ranges meet without gap or overlap: for 3000 rows into 192,
        // row 0 takes 0 to 14 and row 1 takes 15 to 30. The last range ends exactly at in.height,
        // which keeps the reads inside the picture. Columns work the same way.
        const int y0 = int(int64_t(y) * in.height / out.height);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * in.height / out.height));
        for (int x = 0; x < out.width; ++x) {
            const int x0 = int(int64_t(x) * in.width / out.width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * in.width / out.width));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = in.rgba.data() + (size_t(sy) * size_t(in.width) + size_t(x0)) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4)
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
            }
            // The box holds at least one pixel, because y1 and x1 are held above y0 and x0, so n
            // is never zero. Adding n / 2 rounds to nearest instead of down: a sum of 11 over 4
            // pixels gives 13 / 4 = 3.
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint8_t* o = out.rgba.data() + (size_t(y) * size_t(out.width) + size_t(x)) * 4;
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((sum[k] + n / 2) / n);
        }
    }
    return out;
}

Value::Data KXImageFile::thumbnailBytes(const image::ImageData& picture, int side) {
    image::ImageData thumb = scaledToFit(picture, side);
    // A side of zero or less also ends here, since scaledToFit answers it with an empty picture.
    // Callers must be ready for empty bytes; the load methods test for them before they cache or
    // set an icon.
    if (!thumb.valid()) return {};
    return kxjpeg::encodeRGBA(thumb.rgba.data(), thumb.rgba.size(), thumb.width, thumb.height);
}

double KXImageFile::maxImageSide() {
    UserDefaults& d = UserDefaults::standard();
    Value mode = d.objectForKey("FileMaxImageSizeMode");
    // A missing preference counts as mode 1. Whatever the mode, the result lies between 1 and
    // kMaxSide, so imageRepForPath does not refuse it: a "FileMaxImageSize" of 0 or -5 becomes
    // 4096, and 50000 is cut to 16384.
    const int64_t m = mode.isNull() ? 1 : mode.toInt();
    if (m == 1) {
        Value fixed = d.objectForKey("FileMaxImageSize");
        const int64_t side = fixed.isNull() ? 4096 : fixed.toInt();
        return double(side > 0 ? std::min<int64_t>(side, kMaxSide) : 4096);
    }
    if (m == 0) {
        // The default canvas stands in while there is no current render context. A canvas without
        // a positive side gives kMaxSide, not the 4096 of mode 1.
        const gfx::Size canvas =
            RenderContext::current() ? RenderContext::canvasSize() : RenderSettings::defaultCanvasSize();
        const int64_t side = std::max(int64_t(canvas.width), int64_t(canvas.height));
        return double(side > 0 ? std::min<int64_t>(side, kMaxSide) : kMaxSide);
    }
    return kMaxSide;
}

Value::Data KXImageFile::imageWithPreviewOfFileAtPath(const std::string& path, int side) {
    if (path.empty() || side <= 0) {
        KXLog("\t\terr: %s URL or path was nil", "+[KXFileManager imageWithPreviewOfFileAtPath:ofSize:]");
        return {};
    }
    // A path without a dot gives an empty extension. If the last dot is in a folder name, as in
    // /a.b/c, ext is ".b/c", which does not equal ".pdf" either.
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    image::ImageData picture;
    if (kxpath::lowerCase(ext) == ".pdf") {
        std::string error;
        auto doc = image::PDFDocument::open(path, &error);
        image::ReadLimits limits;
        // The page is rendered at preview size from the start, instead of being decoded large and
        // shrunk as a still is.
        limits.maxDimension = side;
        if (!doc || doc->pageCount() <= 0 ||
            !doc->renderPage(0, gfx::Size{double(side), double(side)}, limits, &picture, &error))
            return {};
    } else {
        // The registered still kind decides what may be decoded, so a file it does not accept
        // gives an empty result without reaching imageRepForPath and its error line.
        const KXFileClass* still = KXFile::classForFileType(kxfiletype::Image);
        auto rep = still && still->acceptsPath(path) ? imageRepForPath(path, side) : nullptr;
        if (!rep) return {};
        picture = *rep;
    }
    return thumbnailBytes(picture, side);
}

KXImageFile::ImageRef KXImageFile::imageRepForPath(const std::string& path) {
    return imageRepForPath(path, maxImageSide());
}

KXImageFile::ImageRef KXImageFile::imageRepForPath(const std::string& path, double maxSize) {
    // The negated comparison refuses NaN along with values below 1.
    if (path.empty() || !(maxSize >= 1)) return nullptr;
    image::ImageData picture;
    std::string error;
    if (!readPicture(path, &picture, &error)) {
        KXLog("\t\terr: couldn't read image %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    // The limit is cut to kMaxSide while it is still a double, because converting a huge or
    // infinite value to int is undefined. The file is decoded whole and then scaled, so both
    // pictures are in memory for a moment.
    return std::make_shared<const image::ImageData>(scaledToFit(picture, int(std::min<double>(maxSize, kMaxSide))));
}

void KXImageFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Image);
    for (const char* key : {"uiBuilderQC", "IMGStyleControl", "kKXMediaPlayerQCLocalPresetItemAttribute"})
        setAttribute(Value::dictionary(), key);
    // The observer holds a weak reference, so the subscription does not keep the item alive. The
    // item must already be owned by a Ref at this point, else the weak reference is empty and the
    // notification reaches nobody.
    WeakRef<Object> weak = weak_from_this();
    prefsToken_ = NotificationCenter::defaultCenter().addObserver(
        "KXImageFilePrefsChangedNotification", nullptr, [weak](const Notification&) {
            if (auto self = std::dynamic_pointer_cast<KXImageFile>(weak.lock()))
                self->imageFilePrefsChangedNotification();
        });
}

void KXImageFile::prepareToBeDeleted() {
    if (isDeleted()) return;
    // The observer goes before the base class tears the item down, so that a later preference
    // change does not start a refresh on it.
    if (prefsToken_) NotificationCenter::defaultCenter().removeObserver(prefsToken_);
    prefsToken_.reset();
    KXFile::prepareToBeDeleted();
}

void KXImageFile::imageFilePrefsChangedNotification() {
    if (isDeleted()) return;
    const int64_t s = status();
    // These items need no refresh: the cache step asks for the limit when it runs, so they meet
    // the new one then.
    if (s == kxfilestatus::New || s == kxfilestatus::Loaded) return;
    {
        // The next cache step decodes under the new limit.
        std::lock_guard lock(repLock_);
        // threadedCacheMethod returns at once while a picture is held, so without this reset the
        // old size would stay. The lock ends before refresh() because std::mutex is not recursive,
        // and the cache step and accessors take it too.
        imageRep_.reset();
    }
    refresh();
}

void KXImageFile::threadedLoadMethod() {
    threadpriority::BackgroundScope background;
    KXFile::threadedLoadMethod();
    const std::string path = filePath();
    std::string bytes, error;
    image::ImageInfo info;
    // The whole file is read although just the header is parsed here, because the same bytes may
    // be decoded below for the icon without a second trip to disk.
    bool ok = image::ImageReader::readWholeFile(path, stillLimits().maxTotalBytes, &bytes, &error) &&
              checkedInfo(bytes, &info, &error);
    if (ok) {
        // This is the size stored in the file. The cache step replaces it with the decoded size,
        // so 8000 x 6000 under a limit of 4096 becomes 4096 x 3072.
        setSize(gfx::Size{double(info.width), double(info.height)});
        char line[96];
        std::snprintf(line, sizeof line, "Size: %d x %d", info.width, info.height);
        setFileDescription(line);
        // The metadata's kind names the format when it has one, else the header does.
        std::string format = metaDataForKey("kMDItemKind").toString();
        if (format.empty()) format = info.format;
        // The kind name can be of any length; snprintf cuts the text to fit the 96 bytes of line.
        std::snprintf(line, sizeof line, "Resolution: %d x %d\nFormat: %s", info.width, info.height, format.c_str());
        setExtendedFileDescription(line);
    } else {
        KXLog("\t\terr: couldn't read image %s: %s", path.c_str(), error.c_str());
    }
    {
        std::lock_guard lock(repLock_);
        loadError_ = ok ? std::string() : error;
    }
    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(path);
    // Decoding is the last resort, for a readable header when neither the shared cache nor the
    // item has an icon. The new thumbnail is cached under the path for later loads. A cached icon
    // is used even if the file could not be read this time.
    if (icon.empty() && ok && copyLockRetainedIcon().empty()) {
        image::ImageData picture;
        if (image::ImageReader::read(bytes, stillLimits(), &picture, &error)) {
            icon = thumbnailBytes(picture);
            if (!icon.empty()) KXThumbnailCache::globalCache()->cacheThumbForPath(icon, path);
        } else {
            KXLog("\t\terr: couldn't read image %s: %s", path.c_str(), error.c_str());
        }
    }
    if (!icon.empty()) setIcon(icon);
}

bool KXImageFile::threadedCacheMethod() {
    if (isDeleted()) return false;
    if (imageRep()) return true;
    // The decode runs without repLock_, so threads calling imageRep() do not wait for it; the lock
    // covers the pointer swap alone. If two calls overlap, both decode and the later store wins.
    ImageRef rep = imageRepForPath(filePath());
    if (!rep) return false;
    {
        std::lock_guard lock(repLock_);
        imageRep_ = rep;
    }
    setSize(gfx::Size{double(rep->width), double(rep->height)});
    return true;
}

void KXImageFile::clearCache() {
    KXFile::clearCache();
    std::lock_guard lock(repLock_);
    imageRep_.reset();
}

KXImageFile::ImageRef KXImageFile::imageRep() const {
    std::lock_guard lock(repLock_);
    // The caller shares ownership of a const picture, which stays valid after clearCache or a
    // preference change drops the item's own reference.
    return imageRep_;
}

std::string KXImageFile::loadError() const {
    std::lock_guard lock(repLock_);
    return loadError_;
}

// Animated GIFs.

KXFileClass KXGIFFile::fileClass() {
    KXFileClass c = kindClass("KXGIFFile", "GIF", kxfiletype::GIF, {"gif", "GIF"}, {"com.compuserve.gif"},
                              "(kMDItemContentType = \"com.compuserve.gif\"cd)", "kMDItemContentType");
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return createWithMetadataItem(item);
    };
    return c;
}

Ref<KXGIFFile> KXGIFFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXGIFFile>("KXGIFFile", [&](KXGIFFile& f) { f.initWithPath(path); });
}

Ref<KXGIFFile> KXGIFFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    return makeKind<KXGIFFile>("KXGIFFile", [&](KXGIFFile& f) { f.initWithMetadataItem(item); });
}

void KXGIFFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::GIF);
    setSizingMode(-1);
    setAttribute(Value::dictionary(), "movRange");
}

void KXGIFFile::threadedLoadMethod() {
    threadpriority::BackgroundScope background;
    KXFile::threadedLoadMethod();
    const std::string path = filePath();
    image::ReadLimits limits;
    limits.maxDimension = KXImageFile::kMaxSide;
    // The bound is on the frames' total bytes, not their number: at 1000 x 1000 a frame takes
    // 4,000,000 bytes, so 67 of them fit in 256 MiB.
    limits.maxTotalBytes = kMaxDecodedBytes;
    std::string bytes, error;
    std::vector<image::ImageFrame> frames;
    image::ImageInfo info;
    bool ok =
        image::ImageReader::readWholeFile(path, kMaxDecodedBytes, &bytes, &error) && checkedInfo(bytes, &info, &error);
    if (ok && !image::ImageReader::readGIFFrames(bytes, limits, &frames, &error)) {
        // Too many frames for the bound: keep the first one as a still.
        KXLog("\t\terr: gif %s: %s; keeping its first frame", path.c_str(), error.c_str());
        // A placeholder for the second read to fill; that read now decides ok. If it fails too,
        // the placeholder is cleared, so no delay is recorded and no size, rate or new thumbnail
        // comes from it.
        frames.assign(1, image::ImageFrame{});
        ok = image::ImageReader::read(bytes, limits, &frames[0].image, &error);
        if (!ok) frames.clear();
    }
    std::vector<double> delays;
    double duration = 0;
    // Delays are rounded to whole milliseconds, so 0.0333 becomes 0.033, and one of 0.005 seconds
    // or less becomes kDefaultFrameDelay. Each delay is therefore above zero.
    for (const auto& f : frames) {
        // The reader answers at least its minimum for a missing or zero delay.
        double d = f.delay > 0.005 ? std::round(f.delay * 1000) / 1000 : kDefaultFrameDelay;
        delays.push_back(d);
        duration += d;
    }
    {
        // Stored on failure as well, so an unreadable file also wipes the delays of an earlier
        // load. The frames themselves are local and are freed when the method returns.
        std::lock_guard lock(framesLock_);
        frameDelays_ = delays;
        loadError_ = ok ? std::string() : error;
    }
    if (!ok) KXLog("\t\terr: couldn't read gif %s: %s", path.c_str(), error.c_str());
    if (!delays.empty()) {
        // The rate is an average over one pass: delays of 0.1, 0.1 and 0.2 seconds give 3 / 0.4 =
        // 7.5.
        const double fps = duration > 0 ? double(delays.size()) / duration : 0;
        const image::ImageData& first = frames.front().image;
        setDurationInSeconds(duration);
        setFps(fps);
        setSize(gfx::Size{double(first.width), double(first.height)});
        char line[160];
        std::snprintf(line, sizeof line, "Size: %d x %d", first.width, first.height);
        setFileDescription(line);
        std::snprintf(line, sizeof line, "Duration: %0.3f s\nResolution: %d x %d\nFPS: %0.2f\nFormat: GIF", duration,
                      first.width, first.height, fps);
        setExtendedFileDescription(line);
    }
    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(path);
    if (icon.empty() && !frames.empty() && copyLockRetainedIcon().empty()) {
        icon = KXImageFile::thumbnailBytes(frames.front().image);
        if (!icon.empty()) KXThumbnailCache::globalCache()->cacheThumbForPath(icon, path);
    }
    if (!icon.empty()) setIcon(icon);
}

// There is nothing to decode here. It succeeds once a load has found a frame, and after unload it
// fails until the next load.
bool KXGIFFile::threadedCacheMethod() { return !isDeleted() && !deletedByForce() && frameCount() > 0; }

void KXGIFFile::unload() {
    KXFile::unload();
    std::lock_guard lock(framesLock_);
    frameDelays_.clear();
}

std::vector<double> KXGIFFile::frameDelays() const {
    std::lock_guard lock(framesLock_);
    return frameDelays_;
}

std::string KXGIFFile::loadError() const {
    std::lock_guard lock(framesLock_);
    return loadError_;
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXGIFFile, "KXFile", nullptr,
                   (kxkinds::entry(KXGIFFile::fileClass(), 70,
                                   kxkinds::anyOf("kMDItemContentType", {"com.compuserve.gif"}))))
JEXO_REGISTER_KIND(KXImageFile, "KXFile", nullptr,
                   (kxkinds::entry(KXImageFile::fileClass(), 90,
                                   kxkinds::anyOf("kMDItemContentTypeTree", {"public.image"}))))
