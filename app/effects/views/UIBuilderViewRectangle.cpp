// The rectangle row of a parameter panel: the item's rectangle element in its element box.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/rectangle/RectangleElementView.h"

Ref<ui::View> UIBuilderView::makeRectangleView(const Ref<UIBuilder>& panel, const std::string& key,
                                               const gfx::Rect& frame) {
    auto element = std::dynamic_pointer_cast<RectangleElement>(panel->elementForKey(key));
    if (!element) return nullptr;
    return rectangleviews::makeRectangleView(frame, element).box;
}
