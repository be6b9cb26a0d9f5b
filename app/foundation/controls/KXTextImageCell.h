#pragma once
// A text cell for table columns that also draws an image at its right end (fitted to the
// cell's height), tinted in the text colour when asked, and tells a target when the image is
// clicked (queued on the main thread, after the click's tracking). Main thread.

#include <functional>

#include "app/foundation/controls/KXCell.h"
#include "platform/ui/Image.h"

class KXTextImageCell : public KXCell {
public:
    using ImageAction = std::function<void(Object& target, const ui::Event& mouseDown)>;

    // A cell with the text "asdf".
    static Ref<KXTextImageCell> create();
    static Ref<KXTextImageCell> make();  // the empty string
    static Ref<KXTextImageCell> initTextCell(const std::string& text);
    // Carries the string, font, text colour, images, source rectangle, target, action, control
    // size and tinting; editable.
    Ref<KXCell> copyWithZone() const override;

    Ref<ui::Image> image() const { return image_; }
    // A new image also takes its whole size as the source rectangle (nullptr keeps it).
    void setImage(const Ref<ui::Image>& image);
    Ref<ui::Image> tintedImage() const { return tintedImage_; }
    void setTextColor(const std::optional<ui::Color>& color) override;
    // Colour and images at once; without a tinted image one is made from the image.
    void setTextColorImageTintedImage(const std::optional<ui::Color>& color, const Ref<ui::Image>& image,
                                      const Ref<ui::Image>& tinted);
    gfx::Rect imageSrcRect() const { return imageSrcRect_; }
    void setImageSrcRect(const gfx::Rect& r) { imageSrcRect_ = r; }
    const Ref<Object>& imageTarget() const { return imageTarget_; }
    void setImageTarget(const Ref<Object>& target) { imageTarget_ = target; }
    const ImageAction& imageAction() const { return imageAction_; }
    void setImageAction(ImageAction action) { imageAction_ = std::move(action); }
    bool tintsImages() const { return tintsImages_; }
    void setTintsImages(bool on) { tintsImages_ = on; }

    // The image's rectangle in a cell frame: its source fitted in, against the right edge and on
    // the frame's minimum-y edge; zero without an image.
    gfx::Rect imageDstRectForCellFrame(const gfx::Rect& frame) const;
    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    bool trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) override;

protected:
    KXTextImageCell() = default;
    friend struct ::ObjectFactory;

private:
    void retint();

    Ref<ui::Image> image_, tintedImage_;
    gfx::Rect imageSrcRect_;
    Ref<Object> imageTarget_;
    ImageAction imageAction_;
    bool tintsImages_ = true;
};
