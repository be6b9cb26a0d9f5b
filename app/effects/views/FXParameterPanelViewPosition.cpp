/*
 * Builds the row of a position item: an element box whose width follows its parent, filled with
 * the position controls. A key without a position element falls back to the text row.
 */
#include "app/effects/views/FXParameterPanelView.h"

#include "app/elements/position/PositionElementControls.h"

FXParameterPanelView::Row FXParameterPanelView::makePositionRow(const Ref<FXParameterPanel>& panel,
                                                                const std::string& key, const gfx::Rect& frame) {
    Ref<PositionElement> element = panel->positionElementForKey(key);
    if (!element) return makeTextRow(panel, key, frame);
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, element);
    box->setAutoresizingMask(ui::kViewWidthSizable);
    PositionElementControls::initInBox(box, element);
    return {box, {}};
}
