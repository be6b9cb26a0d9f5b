/*
 * Produces frames of one solid colour or of a test pattern, at a size that can be changed. The
 * picture is built in memory on the first request, pushed into a pooled texture and cached; later
 * frames get copies of that buffer until a setter changes the size or content and drops it. One
 * lock guards the size, content and cache. Snapshots store the size with either the colour or the
 * pattern flag, and are loaded through the same setters.
 */
#include "app/render/controllers/ColorFrameSource.h"

#include <cmath>
#include <vector>

#include "platform/bufferpool/KXBufferPool.h"

namespace {
// Both ends are allowed, 1 and 16384; NaN fails every comparison and is refused.
bool validSize(gfx::Size s) { return s.width >= 1 && s.height >= 1 && s.width <= 16384 && s.height <= 16384; }
}  // namespace

Ref<ColorFrameSource> ColorFrameSource::make(gfx::Size size, RGBA color) {
    if (!validSize(size)) return nullptr;
    return makeObject<ColorFrameSource>(size, color, false);
}

Ref<ColorFrameSource> ColorFrameSource::makeTestPattern(gfx::Size size) {
    if (!validSize(size)) return nullptr;
    return makeObject<ColorFrameSource>(size, RGBA{0, 0, 0, 255}, true);
}

bool ColorFrameSource::isSnapshotOfOne(const Value& snap) {
    if (!snap.isDictionary() || !snap["w"].isNumber() || !snap["h"].isNumber()) return false;
    const bool pattern = snap["pattern"].toBool(), color = snap["rgba"].isArray() && snap["rgba"].size() == 4;
    // Equal flags mean both or neither, and exactly one is wanted. A false pattern beside a valid
    // rgba passes here but makes four entries, so the count below refuses it.
    if (pattern == color) return false;
    return snap.size() == 3;
}

Ref<ColorFrameSource> ColorFrameSource::makeFromSnapshot(const Value& snap) {
    if (!isSnapshotOfOne(snap)) return nullptr;
    Ref<ColorFrameSource> source = make({snap["w"].toDouble(0), snap["h"].toDouble(0)}, RGBA{0, 0, 0, 255});
    if (!source) source = make({640, 480}, RGBA{0, 0, 0, 255});  // a size out of bounds: the source's own default
    // setPlayerSize ignores a size out of bounds, so the 640 by 480 fallback survives this call
    // while the colour or pattern is still loaded.
    source->loadSnapshot(snap);
    return source;
}

ColorFrameSource::RGBA ColorFrameSource::testPatternPixel(int x, int y, int width, int height) {
    static const RGBA bars[8] = {{255, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {0, 255, 0, 255},
                                 {255, 0, 255, 255},   {255, 0, 0, 255},   {0, 0, 255, 255},   {0, 0, 0, 255}};
    if (y < height / 4) {
        // The ramp reaches 255 exactly in the last column; the max avoids dividing by zero when
        // the width is 1.
        const uint8_t v = uint8_t(std::lround(255.0 * x / std::max(1, width - 1)));
        return {v, v, v, 255};
    }
    // At a width of 640 each bar is 80 pixels wide: x = 79 gives bar 0, x = 80 bar 1 and x = 639
    // bar 7.
    return bars[std::min(7, x * 8 / std::max(1, width))];
}

void ColorFrameSource::setColor(RGBA color) {
    std::lock_guard lock(lock_);
    if (!pattern_ && color_ == color) return;
    color_ = color;
    pattern_ = false;
    // Dropping the cached buffer is what makes the next frame redraw, so each change to the
    // content or size must do it.
    buffer_.reset();
}

void ColorFrameSource::setTestPattern() {
    std::lock_guard lock(lock_);
    if (pattern_) return;
    pattern_ = true;
    buffer_.reset();
}

gfx::Size ColorFrameSource::playerSize() const {
    std::lock_guard lock(lock_);
    return size_;
}

void ColorFrameSource::setPlayerSize(gfx::Size size) {
    if (!validSize(size)) return;
    std::lock_guard lock(lock_);
    if (size_ == size) return;
    size_ = size;
    buffer_.reset();
}

// Reads the size and content without locking, so the caller must hold lock_.
Ref<KXBuffer> ColorFrameSource::makeBuffer() const {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    // A fractional size is cut down for the texture, 640.9 to 640, while size_ keeps the fraction.
    const int w = int(size_.width), h = int(size_.height);
    Ref<KXBuffer> buffer = pool->allocBGRTexSized({double(w), double(h)});
    if (!buffer) return nullptr;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBA p = pattern_ ? testPatternPixel(x, y, w, h) : color_;
            std::copy(p.begin(), p.end(), pixels.begin() + (size_t(y) * size_t(w) + size_t(x)) * 4);
        }
    // Rows go up from the bottom, as the texture's rows do.
    std::vector<uint8_t> bgra(pixels.size());
    // Swaps red and blue for the texture's byte order: red {255, 0, 0, 255} is stored as 0, 0,
    // 255, 255.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        bgra[i] = pixels[i + 2];
        bgra[i + 1] = pixels[i + 1];
        bgra[i + 2] = pixels[i];
        bgra[i + 3] = pixels[i + 3];
    }
    if (!KXBufferPool::pushProperlySizedRAM(bgra.data(), buffer)) return nullptr;
    KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}

Ref<KXFrame> ColorFrameSource::allocAndRenderFrame() {
    Ref<KXBuffer> buffer;
    {
        std::lock_guard lock(lock_);
        // A failed build leaves the cache empty, so the next call tries again.
        if (!buffer_) buffer_ = makeBuffer();
        buffer = buffer_;
    }
    if (!buffer) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(buffer->copy());
    return frame;
}

Value ColorFrameSource::createSnapshot() {
    std::lock_guard lock(lock_);
    Value snap = Value::dictionary({{"w", size_.width}, {"h", size_.height}});
    if (pattern_)
        snap.set("pattern", true);
    else
        snap.set("rgba", Value::array({int(color_[0]), int(color_[1]), int(color_[2]), int(color_[3])}));
    return snap;
}

void ColorFrameSource::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // A missing number falls back to the current width or height.
    setPlayerSize({snap["w"].toDouble(size_.width), snap["h"].toDouble(size_.height)});
    if (snap["pattern"].toBool()) {
        setTestPattern();
    } else if (snap["rgba"].size() == 4) {
        RGBA c{};
        // Clamped before narrowing, so 300 becomes 255 instead of wrapping to 44.
        for (size_t i = 0; i < 4; ++i) c[i] = uint8_t(std::clamp<int64_t>(snap["rgba"].at(i).toInt(), 0, 255));
        setColor(c);
    }
}
