// The colour row of a parameter panel: the item's RGB colour element in its element box.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorElementViews.h"

Ref<ui::View> UIBuilderView::makeColorView(const Ref<UIBuilder>& panel, const std::string& key,
                                           const gfx::Rect& frame) {
    auto element = std::dynamic_pointer_cast<ColorElementRGB>(panel->elementForKey(key));
    if (!element) return nullptr;
    colorelementviews::RGBViews views = colorelementviews::makeRGBView(frame, element);
    return views.box;
}
