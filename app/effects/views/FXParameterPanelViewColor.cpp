// The colour row of a parameter panel: the item's RGB colour element in its element box.

#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/color/ColorElementViews.h"

FXParameterPanelView::Row FXParameterPanelView::makeColorRow(const Ref<FXParameterPanel>& panel, const std::string& key,
                                                             const gfx::Rect& frame) {
    auto element = std::dynamic_pointer_cast<ColorElementRGB>(panel->elementForKey(key));
    if (!element) return makeTextRow(panel, key, frame);
    colorelementviews::RGBViews views = colorelementviews::makeRGBView(frame, element);
    return {views.box, {}};
}
