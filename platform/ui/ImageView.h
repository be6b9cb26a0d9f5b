#pragma once
// Shows an image scaled into its bounds. Frames may be pushed from any thread (the read-back
// path of GL views): the newest one shows at the next redraw, older unshown ones are dropped.

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {
enum class ImageScaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };

class ImageView : public View {
public:
    static Ref<ImageView> initWithFrame(const gfx::Rect& frame);

    // Main thread.
    Ref<Image> image() const { return image_; }
    void setImage(const Ref<Image>& image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    void setBackgroundColor(const std::optional<Color>& c);

    // Any thread.
    void pushFrame(const Ref<Image>& frame);
    // Copies the pixels (rows of `stride` bytes, 0: width·4); false for bad sizes or no data.
    bool pushFrameRGBA(int width, int height, const uint8_t* rgba, size_t stride = 0);
    // Frames taken for display so far.
    uint64_t framesShown() const;

    // Where the image lands in the bounds for the current scaling.
    gfx::Rect imageRect() const;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    explicit ImageView(const gfx::Rect& frame) : View(frame) {}
    friend struct ::ObjectFactory;

private:
    Ref<Image> image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    std::optional<Color> background_;
    mutable std::mutex frameLock_;
    Ref<Image> pending_;
    uint64_t shown_ = 0;
};
}  // namespace ui
