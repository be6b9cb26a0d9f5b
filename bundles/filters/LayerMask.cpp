/*
 * Fits the mask to the input with an inner transform filter, then lets an inner "AlphaMask" do the
 * masking, passing on contrast and offset at each request.
 */
#include "bundles/filters/LayerMask.h"

bool LayerMask::configure(const FilterSpec& spec) {
    if (!TintworksFilter::configure(spec)) return false;
    maskTransFilter_ = CIFilter::filterWithName("CIAffineTransform");
    alphaFilter_ = CIFilter::filterWithName("AlphaMask");
    // Missing inner filters do not fail the setup; outputImage checks for them and returns null.
    return true;
}

Ref<CIImage> LayerMask::outputImage() {
    auto input = image(kCIInputImageKey);
    if (!input || !alphaFilter_ || !maskTransFilter_) return nullptr;
    auto mask = image("maskImage");
    Ref<CIImage> stretched;
    if (mask) {
        const gfx::Rect me = mask->extent(), ie = input->extent();
        if (me.isEmpty() || CGRectIsInfinite(me) || ie.isEmpty() || CGRectIsInfinite(ie)) return input;
        // A 100x50 mask at (10, 20) over a 400x300 input at (5, 5) scales by 4 and 6: its corner
        // (110, 70) goes to (100, 50), (400, 300) and then (405, 305).
        const auto transform =
            gfx::AffineTransform::translation(-me.x(), -me.y())
                .concat(gfx::AffineTransform::scaling(ie.width() / me.width(), ie.height() / me.height()))
                .concat(gfx::AffineTransform::translation(ie.x(), ie.y()));
        maskTransFilter_->setValue(mask, kCIInputImageKey);
        maskTransFilter_->setValue(transform, "inputTransform");
        stretched = maskTransFilter_->outputImage();
    }
    alphaFilter_->setValue(value("contrast"), "contrast");
    alphaFilter_->setValue(value("offset"), "offset");
    alphaFilter_->setValue(stretched, "maskImage");
    alphaFilter_->setValue(input, kCIInputImageKey);
    return alphaFilter_->outputImage();
}
