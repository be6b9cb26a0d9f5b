#pragma once
// A texture that keeps an image from one frame to the next (for feedback): setImage renders
// the image over the accumulator's extent at once, image() reads what it holds. Images taken
// earlier keep the content they were taken with.

#include <GL/gl.h>

#include <mutex>

#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIImage.h"

class CIImageAccumulator : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr (with a log line) for an empty or infinite extent.
    static Ref<CIImageAccumulator> imageAccumulatorWithExtent(const gfx::Rect& extent, CIFormat format);

    const gfx::Rect& extent() const { return extent_; }
    CIFormat format() const { return format_; }

    // The content: transparent until an image is set.
    Ref<CIImage> image() const;
    // Renders the image into the accumulator (with the engine context current on the calling
    // thread, else the layer's own). False (with a log line) when it cannot render.
    bool setImage(const Ref<CIImage>& image);
    // Back to transparent.
    void clear();

protected:
    CIImageAccumulator() = default;

private:
    gfx::Rect extent_;
    CIFormat format_ = kCIFormatARGB8;
    mutable std::mutex mutex_;
    Ref<CIImage> image_;
};
