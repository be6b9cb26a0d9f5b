// The colour row of a parameter panel: the item's RGB colour element (swatch and sliders) or
// HSV colour element (wheel and sliders) in its element box.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorElementViews.h"

Ref<ui::View> UIBuilderView::makeColorView(const Ref<UIBuilder>& panel, const std::string& key,
                                           const gfx::Rect& frame) {
    const Ref<ElementBox> element = panel->elementForKey(key);
    if (auto rgb = std::dynamic_pointer_cast<ColorElementRGB>(element))
        return colorelementviews::makeRGBView(frame, rgb).box;
    if (auto hsv = std::dynamic_pointer_cast<ColorElementHSV>(element))
        return colorelementviews::makeHSVView(frame, hsv).box;
    return nullptr;
}
