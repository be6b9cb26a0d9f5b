/*
 * Builds the row of an OSC node item by boxing the key's element with a node pop-up, or a text row
 * when the key has no such element.
 */
#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/node/OSCNodeElementView.h"

FXParameterPanelView::Row FXParameterPanelView::makeOSCNodeRow(const Ref<FXParameterPanel>& panel,
                                                               const std::string& key, const gfx::Rect& frame) {
    Ref<OSCNodeElement> element = panel->oscNodeElementForKey(key);
    if (!element) return makeTextRow(panel, key, frame);
    return {elementviews::boxWithNodePopUp(frame, element), {}};
}
