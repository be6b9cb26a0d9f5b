/*
 * Builds the row of a tap item by boxing the key's element with its pop-up button, or a text row
 * when no tap element is found.
 */
#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/taps/TapElementView.h"

FXParameterPanelView::Row FXParameterPanelView::makeTapRow(const Ref<FXParameterPanel>& panel, const std::string& key,
                                                           const gfx::Rect& frame) {
    Ref<TapElement> element = panel->tapElementForKey(key);
    if (!element) return makeTextRow(panel, key, frame);
    return {elementviews::boxWithPopUp(frame, element, element->popUpButton()), {}};
}
