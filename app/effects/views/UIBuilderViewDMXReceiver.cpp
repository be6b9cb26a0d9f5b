// The DMX receiver row of a parameter panel: the element's box with its universe pop-up.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/taps/TapElementView.h"

Ref<ui::View> UIBuilderView::makeDMXReceiverView(const Ref<UIBuilder>& panel, const std::string& key,
                                                 const gfx::Rect& frame) {
    Ref<ElementBox> element = panel->elementForKey(key);
    Ref<PopUpButtonUIObject> popUp = panel->dmxReceiverPopUpForKey(key);
    if (!element || !popUp) return nullptr;
    Ref<ElementBoxView> box = elementviews::boxWithPopUp(frame, element, popUp);
    // A click chooses the universe; it does not inspect the pop-up.
    if (Ref<PopUpButtonUIObjectControl> choice = elementviews::popUpOfBox(box)) choice->setPreventClickInspect(true);
    return box;
}
