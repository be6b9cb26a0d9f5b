#pragma once
// A still source: one texture of the player size filled with a colour or with a test pattern
// (colour bars over a grey ramp). The texture is made again only when the size or the picture
// changes, so consecutive frames carry the same content.

#include <array>
#include <mutex>

#include "app/render/controllers/LayerFrameSource.h"
#include "platform/bufferpool/KXBuffer.h"

class ColorFrameSource : public Object, public LayerFrameSource {
    friend struct ::ObjectFactory;

public:
    using RGBA = std::array<uint8_t, 4>;

    static Ref<ColorFrameSource> make(gfx::Size size, RGBA color);
    static Ref<ColorFrameSource> makeTestPattern(gfx::Size size);
    // Whether a snapshot is one this class writes ("w", "h" and "pattern" or "rgba", nothing
    // else), and a source made from it (nullptr when it is not).
    static bool isSnapshotOfOne(const Value& snap);
    static Ref<ColorFrameSource> makeFromSnapshot(const Value& snap);

    void setColor(RGBA color);
    void setTestPattern();
    // The pattern's pixel at (x, y), rows from the bottom.
    static RGBA testPatternPixel(int x, int y, int width, int height);

    Ref<KXFrame> allocAndRenderFrame() override;
    gfx::Size playerSize() const override;
    void setPlayerSize(gfx::Size size) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    ColorFrameSource(gfx::Size size, RGBA color, bool pattern) : size_(size), color_(color), pattern_(pattern) {}

private:
    Ref<KXBuffer> makeBuffer() const;

    mutable std::mutex lock_;
    gfx::Size size_;
    RGBA color_;
    bool pattern_ = false;
    Ref<KXBuffer> buffer_;
};
