/*
 * Makes the row of a position element: an element box that stretches in width, filled by
 * PositionElementControls, or nullptr when the key finds no position element.
 */
#include "app/effects/views/UIBuilderView.h"

#include "app/elements/position/PositionElementControls.h"

Ref<ui::View> UIBuilderView::makePositionView(const Ref<UIBuilder>& panel, const std::string& key,
                                              const gfx::Rect& frame) {
    Ref<PositionElement> element = panel->positionElementForKey(key);
    if (!element) return nullptr;
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    box->setAutoresizingMask(ui::kViewWidthSizable);
    PositionElementControls::initInBox(box, element);
    return box;
}
