/*
 * Draws one current image, which the main thread sets directly or drawRect takes from a one-place
 * slot that pushFrame fills. The lock covers just that slot and the counter; the current image,
 * scaling and background belong to the main thread. Each change asks for a redraw, and the redraw
 * is where a pushed frame becomes the current image.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace ui {
Ref<ImageView> ImageView::initWithFrame(const gfx::Rect& frame) { return makeObject<ImageView>(frame); }

void ImageView::setImage(const Ref<Image>& image) {
    image_ = image;
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay(true);
}

void ImageView::setBackgroundColor(const std::optional<Color>& c) {
    background_ = c;
    setNeedsDisplay(true);
}

void ImageView::pushFrame(const Ref<Image>& frame) {
    // A null frame leaves both the waiting frame and the shown image in place.
    if (!frame) return;
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        pending_ = frame;
    }
    setNeedsDisplay(true);
}

bool ImageView::pushFrameRGBA(int width, int height, const uint8_t* rgba, size_t stride) {
    // The pixels are copied before the lock is taken, and the caller may reuse its buffer on
    // return.
    Ref<Image> frame = Image::makeWithRGBA(width, height, rgba, stride);
    if (!frame) return false;
    pushFrame(frame);
    return true;
}

uint64_t ImageView::framesShown() const {
    std::lock_guard<std::mutex> guard(frameLock_);
    // Counts frames taken by drawRect, not pushes: three pushes between two redraws add one.
    return shown_;
}

gfx::Rect ImageView::imageRect() const {
    gfx::Rect b = bounds();
    if (!image_) return gfx::Rect();
    double iw = image_->width(), ih = image_->height();
    double sx = b.width() / iw, sy = b.height() / ih;
    double w = iw, h = ih;
    switch (scaling_) {
        case ImageScaling::AxesIndependently: return b;
        case ImageScaling::None: break;
        case ImageScaling::ProportionallyDown: {
            // A 200x100 image in 400x400 bounds has ratios 2 and 4: the 1.0 keeps it at 200x100
            // here, while ProportionallyUpOrDown makes it 400x200.
            double s = std::min({sx, sy, 1.0});
            w = iw * s, h = ih * s;
            break;
        }
        case ImageScaling::ProportionallyUpOrDown: {
            double s = std::min(sx, sy);
            w = iw * s, h = ih * s;
            break;
        }
    }
    return gfx::Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
}

void ImageView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    {
        // Held just for the hand-over, so a thread pushing frames does not wait for the drawing.
        std::lock_guard<std::mutex> guard(frameLock_);
        if (pending_) {
            image_ = std::move(pending_);
            pending_.reset();
            ++shown_;
        }
    }
    if (background_) {
        ctx.setFillColor(*background_);
        ctx.fillRect(dirty);
    }
    if (image_) ctx.drawImage(*image_, imageRect());
}
}  // namespace ui
