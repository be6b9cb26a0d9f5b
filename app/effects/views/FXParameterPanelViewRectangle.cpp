// The rectangle row of a parameter panel: the item's rectangle element in its element box.

#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/rectangle/RectangleElementView.h"

FXParameterPanelView::Row FXParameterPanelView::makeRectangleRow(const Ref<FXParameterPanel>& panel,
                                                                 const std::string& key, const gfx::Rect& frame) {
    auto element = std::dynamic_pointer_cast<RectangleElement>(panel->elementForKey(key));
    if (!element) return makeTextRow(panel, key, frame);
    return {rectangleviews::makeRectangleView(frame, element).box, {}};
}
