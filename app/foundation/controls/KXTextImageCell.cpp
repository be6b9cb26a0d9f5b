/*
 * Draws a cell's text with an image at the right and reports clicks on that image. The tinted
 * image is derived from the plain one and the text colour, so a setter of either renews it, and
 * drawing only chooses between the two. Drawing and tracking both get the image's place from
 * imageDstRectForCellFrame.
 */
#include "app/foundation/controls/KXTextImageCell.h"

#include <cmath>

#include "app/foundation/additions/DrawingAdditions.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Dispatch.h"

Ref<KXTextImageCell> KXTextImageCell::create() { return initTextCell("asdf"); }
Ref<KXTextImageCell> KXTextImageCell::make() { return initTextCell(""); }

Ref<KXTextImageCell> KXTextImageCell::initTextCell(const std::string& text) {
    Ref<KXTextImageCell> cell = makeObject<KXTextImageCell>();
    cell->setStringValue(text);
    cell->setEditable(true);
    return cell;
}

Ref<KXCell> KXTextImageCell::copyWithZone() const {
    Ref<KXTextImageCell> copy = initTextCell(stringValue());
    copy->setFont(font());
    copy->setEditable(true);
    // Hands over the tinted image already made, which spares a new tinting. The source rectangle
    // is not set by this call and follows on its own.
    copy->setTextColorImageTintedImage(textColor(), image_, tintedImage_);
    copy->imageSrcRect_ = imageSrcRect_;
    copy->imageTarget_ = imageTarget_;
    copy->imageAction_ = imageAction_;
    copy->setControlSize(controlSize());
    copy->tintsImages_ = tintsImages_;
    return copy;
}

void KXTextImageCell::retint() {
    tintedImage_.reset();
    // Without an image or a colour there is no tinted image, and drawing falls back to the plain
    // one.
    if (image_ && textColor()) tintedImage_ = images::tintedImageWithColor(image_, textColor());
}

void KXTextImageCell::setImage(const Ref<ui::Image>& image) {
    image_ = image;
    if (image) imageSrcRect_ = gfx::Rect(0, 0, image->width(), image->height());
    retint();
}

void KXTextImageCell::setTextColor(const std::optional<ui::Color>& color) {
    KXCell::setTextColor(color);
    retint();
}

void KXTextImageCell::setTextColorImageTintedImage(const std::optional<ui::Color>& color, const Ref<ui::Image>& image,
                                                   const Ref<ui::Image>& tinted) {
    KXCell::setTextColor(color);
    image_ = image;
    // A given tinted image is taken as it is, even when color is nullopt.
    if (tinted)
        tintedImage_ = tinted;
    else
        tintedImage_ = image && color ? images::tintedImageWithColor(image, color) : nullptr;
}

gfx::Rect KXTextImageCell::imageDstRectForCellFrame(const gfx::Rect& frame) const {
    if (!image_) return gfx::Rect();
    gfx::Rect fitted = KXSizingTool::rectThatFitsRect(imageSrcRect_, frame, KXSizingMode_Fit);
    // A source fitted to 16 by 16 in a frame 100 wide at x 10 lands at x 94.
    return gfx::Rect(frame.x() + frame.width() - fitted.width(), frame.y(), fitted.width(), fitted.height());
}

void KXTextImageCell::drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) {
    KXCell::drawWithFrame(frame, view, ctx);
    if (!image_) return;
    const bool flipped = view && view->isFlipped();
    if (flipped) {
        // Mirrored about the frame's centre: the image stands upright against the far y edge.
        ctx.saveGState();
        // With a frame from y 0 to 20 and an image 16 high, cy is 10 and the image moves from
        // 0..16 to 4..20.
        double cx = frame.x() + std::abs(frame.width()) / 2, cy = frame.y() + std::abs(frame.height()) / 2;
        ctx.translate(cx, cy);
        ctx.scale(1, -1);
        ctx.translate(-cx, -cy);
    }
    ctx.setShouldAntialias(true);
    const Ref<ui::Image>& shown = tintsImages_ && tintedImage_ ? tintedImage_ : image_;
    ctx.drawImage(*shown, imageDstRectForCellFrame(frame), imageSrcRect_, 1.0);
    if (flipped) ctx.restoreGState();
}

bool KXTextImageCell::trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp) {
    gfx::Point p = view ? view->convertPointFromView(e.locationInWindow, nullptr) : e.locationInWindow;
    // Taken before tracking, so the test below goes by the press and the layout at that time, not
    // by where the button was released.
    gfx::Rect imageRect = imageDstRectForCellFrame(frame);  // as computed, without the mirroring
    bool tracked = KXCell::trackMouse(e, frame, view, untilMouseUp);
    if (imageRect.containsPoint(p) && imageTarget_ && imageAction_) {
        // Copies, so the queued call keeps its target alive and still works if the cell is changed
        // or released first.
        Ref<Object> target = imageTarget_;
        ImageAction action = imageAction_;
        dispatch::async(dispatch::main(), [target, action, e] { action(*target, e); });
    }
    return tracked;
}
