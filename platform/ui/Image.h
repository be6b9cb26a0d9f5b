#pragma once
// A bitmap of 8-bit RGBA pixels (straight alpha, rows top to bottom). Its size in points
// equals its pixel size.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"

namespace ui {
class Image : public Object {
public:
    // A transparent image; nullptr for a non-positive or oversized size.
    static Ref<Image> make(int width, int height);
    // Copies rows of `stride` bytes (0: width·4); nullptr for bad sizes or no data.
    static Ref<Image> makeWithRGBA(int width, int height, const uint8_t* data, size_t stride = 0);
    // Any image file Qt reads (a regular file of at most 256 MB); nullptr (and a log line) when unreadable.
    static Ref<Image> imageWithContentsOfFile(const std::string& path);
    // Encoded image data (PNG, JPEG, ...); nullptr when it does not decode.
    static Ref<Image> imageWithData(const std::vector<uint8_t>& data);

    int width() const { return width_; }
    int height() const { return height_; }
    gfx::Size size() const { return {double(width_), double(height_)}; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& mutablePixels() { return pixels_; }
    size_t bytesPerRow() const { return size_t(width_) * 4; }

    // x from the left, y from the top; transparent black outside the image.
    Color colorAt(int x, int y) const;
    uint32_t rgbaAt(int x, int y) const;  // 0xRRGGBBAA
    void setColorAt(int x, int y, const Color& c);

    // PNG when the path ends in .png, else by extension; false on failure.
    bool writeToFile(const std::string& path) const;
    std::vector<uint8_t> pngData() const;
    // JPEG at a quality from 0 (smallest) to 1 (best); alpha is dropped (over black). Empty
    // for a quality that is not a number.
    std::vector<uint8_t> jpegData(double quality) const;
    // A copy scaled to the given pixel size (smooth).
    Ref<Image> scaledTo(int width, int height) const;
    // This image read as a black-and-white strip of three tiles side by side (off, transition,
    // on; the thirds of the width, the last taking any spare column), each tile tinted with its
    // colour: a pixel takes the colour's RGB, and its brightness times its own alpha times the
    // colour's alpha becomes its alpha (white shows the colour, black goes transparent). A new
    // image; nullptr when the image is narrower than three pixels.
    Ref<Image> tintBWImageTileWithColors(const Color& off, const Color& transition, const Color& on) const;

protected:
    Image(int width, int height);
    friend struct ::ObjectFactory;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};
}  // namespace ui
