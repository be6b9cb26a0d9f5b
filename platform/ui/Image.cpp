/*
 * Holds pixels as one tightly packed byte buffer, four bytes a pixel, and does lookup, tinting and
 * raw copies on it directly. Decoding, encoding and smooth scaling go through a QImage: files and
 * encoded bytes come in by imageFromQImage, and the writers hand out what qimage gives for this
 * image. The factories check sizes before the constructor allocates, and the pixel accessors check
 * their coordinates. Scaling and tinting answer new images and leave this one as it was.
 */
#include "platform/ui/Image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/ui/private/QtBridge.h"

namespace ui {
namespace {
// 32768 a side. An image of that size in both directions takes 32768 · 32768 · 4 = 2^32 bytes, so
// byte counts and offsets need size_t.
constexpr int kMaxDimension = 1 << 15;
bool validSize(int w, int h) { return w > 0 && h > 0 && w <= kMaxDimension && h <= kMaxDimension; }
}  // namespace

// Expects a size that validSize has passed. The cast comes first so that the whole product is
// computed in size_t and not in int.
Image::Image(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4, 0) {}

Ref<Image> Image::make(int width, int height) {
    if (!validSize(width, height)) return nullptr;
    return makeObject<Image>(width, height);
}

Ref<Image> Image::makeWithRGBA(int width, int height, const uint8_t* data, size_t stride) {
    if (!data || !validSize(width, height)) return nullptr;
    // For a width of 3 a row is 12 bytes; with a stride of 16 the last 4 bytes of each source row
    // are skipped. A stride below 12 would make rows overlap and is refused. The data must reach
    // to the end of the last row's pixels.
    size_t row = size_t(width) * 4;
    if (stride == 0) stride = row;
    if (stride < row) return nullptr;
    Ref<Image> image = make(width, height);
    for (int y = 0; y < height; ++y) std::memcpy(image->pixels_.data() + y * row, data + y * stride, row);
    return image;
}

Ref<Image> Image::imageWithContentsOfFile(const std::string& path) {
    // Read here, not by Qt from the path: only a regular file, and only up to the bound.
    constexpr size_t kMaxFileBytes = size_t(256) << 20;
    std::string error;
    std::optional<std::string> bytes = regularfile::read(path, kMaxFileBytes, &error);
    if (!bytes) {
        KXLog("err: cannot read image %s", error.c_str());
        return nullptr;
    }
    QByteArray data = QByteArray::fromStdString(*bytes);
    // The QByteArray has its own copy; dropping the first one keeps a large file from sitting in
    // memory twice while it decodes.
    bytes.reset();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file's metadata, so a photo taken sideways comes out
    // upright, perhaps with width and height exchanged.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) {
        KXLog("err: cannot read image %s (%s)", path.c_str(), reader.errorString().toUtf8().constData());
        return nullptr;
    }
    return detail::imageFromQImage(img);
}

Ref<Image> Image::imageWithData(const std::vector<uint8_t>& data) {
    if (data.empty()) return nullptr;
    QImage img = QImage::fromData(data.data(), int(data.size()));
    return detail::imageFromQImage(img);
}

static Color colorFromRGBA(uint32_t v) {
    return Color::fromRGBA8(uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

uint32_t Image::rgbaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    // Built byte by byte, so the result does not depend on the machine's byte order: the bytes 11
    // 22 33 44 (hex) give 0x11223344.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

Color Image::colorAt(int x, int y) const { return colorFromRGBA(rgbaAt(x, y)); }

void Image::setColorAt(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t v = c.rgba8();
    uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

bool Image::writeToFile(const std::string& path) const {
    QImageWriter writer(detail::qs(path));
    // The writer picks its format from the suffix; a path without one would leave it none to pick.
    if (QFileInfo(detail::qs(path)).suffix().isEmpty()) writer.setFormat("png");
    if (!writer.write(detail::qimage(*this))) {
        KXLog("err: cannot write image %s (%s)", path.c_str(), writer.errorString().toUtf8().constData());
        return false;
    }
    return true;
}

std::vector<uint8_t> Image::pngData() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    detail::qimage(*this).save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Image::jpegData(double quality) const {
    // Infinities are turned away along with NaN, before the clamp and the rounding to int.
    if (!std::isfinite(quality)) return {};
    QImage flat(width_, height_, QImage::Format_RGB32);
    flat.fill(Qt::black);
    {
        // The painter's block ends before the save, so painting on flat is finished by the time it
        // is encoded.
        QPainter painter(&flat);
        painter.drawImage(0, 0, detail::qimage(*this));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)))) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Ref<Image> Image::scaledTo(int width, int height) const {
    if (!validSize(width, height)) return nullptr;
    return detail::imageFromQImage(
        detail::qimage(*this).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
Ref<Image> Image::tintBWImageTileWithColors(const Color& off, const Color& transition, const Color& on) const {
    if (width_ < 3) return nullptr;
    Ref<Image> out = make(width_, height_);
    if (!out) return nullptr;
    auto channel = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    const Color* colors[3] = {&off, &transition, &on};
    const int tileWidth = width_ / 3;
    for (int x = 0; x < width_; ++x) {
        // With a width of 8 a tile is 2 wide: columns 0-1 take off, 2-3 transition and 4-7 on.
        // Without the min, columns 6 and 7 would index past the three colours.
        const Color& c = *colors[std::min(x / tileWidth, 2)];
        const uint8_t r = channel(c.red), g = channel(c.green), b = channel(c.blue);
        for (int y = 0; y < height_; ++y) {
            const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 4;
            const uint8_t* src = &pixels_[i];
            // The weights add up to 1, so brightness stays within 0 to 1. An opaque grey of 128
            // under a colour with alpha 0.5 gives 128/255 · 1 · 0.5, stored as an alpha of 64.
            const double brightness = (0.299 * src[0] + 0.587 * src[1] + 0.114 * src[2]) / 255.0;
            uint8_t* dst = &out->pixels_[i];
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = channel(brightness * (src[3] / 255.0) * c.alpha);
        }
    }
    return out;
}
}  // namespace ui
