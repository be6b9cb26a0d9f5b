/*
 * Makes the row view of an OSC node element: its box with the node pop-up, or nullptr when the key
 * finds none.
 */
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/node/OSCNodeElementView.h"

Ref<ui::View> UIBuilderView::makeOSCNodeView(const Ref<UIBuilder>& panel, const std::string& key,
                                             const gfx::Rect& frame) {
    Ref<OSCNodeElement> element = panel->oscNodeElementForKey(key);
    if (!element) return nullptr;
    return elementviews::boxWithNodePopUp(frame, element);
}
