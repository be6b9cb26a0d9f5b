/*
 * Adds the crop effect's rectangle element box to the effect view and treats it as one tall
 * control row. The base view reserves its height and calls layoutControlRows to place it.
 */
#include "app/effects/views/VidFXObjectCropView.h"

#include <algorithm>

#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/elements/rectangle/RectangleElementView.h"

std::vector<Ref<Object>> VidFXObjectCropView::buildForCrop(const Ref<Object>& owner) {
    return buildViewFor<VidFXObjectCropView, VidFXObjectCrop>(owner);
}

void VidFXObjectCropView::awakeFromNib() {
    if (auto effect = std::dynamic_pointer_cast<VidFXObjectCrop>(object())) {
        const double width = std::max(40.0, bounds().width() - 4);
        rectangleBox_ =
            rectangleviews::makeRectangleView(gfx::Rect(2, 0, width, kRectangleHeight - 4), effect->rectElement()).box;
        if (rectangleBox_) {
            rectangleBox_->setAutoresizingMask(ui::kViewWidthSizable);
            addSubview(rectangleBox_);
        }
    }
    // The base call comes after the box is made: it works out the view's height, and
    // controlRowsHeight returns 0 while there is no box.
    VidFXObjectView::awakeFromNib();
}

void VidFXObjectCropView::prepareToBeDeleted() {
    if (deleted()) return;
    if (rectangleBox_) rectangleBox_->prepareToBeDeleted();
    VidFXObjectView::prepareToBeDeleted();
}

void VidFXObjectCropView::layoutControlRows(double top) {
    if (!rectangleBox_) return;
    // With top 200 the box goes from y 74 to y 200: the row is 130 high, of which 4 are left free
    // below.
    const gfx::Rect frame(2, top - kRectangleHeight + 4, std::max(40.0, bounds().width() - 4), kRectangleHeight - 4);
    if (rectangleBox_->frame() != frame) rectangleBox_->setFrame(frame);
}
