/*
 * Makes the row of a tap element: its box with the element's pop-up, or nullptr without such an
 * element.
 */
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/taps/TapElementView.h"

Ref<ui::View> UIBuilderView::makeTapView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame) {
    Ref<TapElement> element = panel->tapElementForKey(key);
    if (!element) return nullptr;
    return elementviews::boxWithPopUp(frame, element, element->popUpButton());
}
