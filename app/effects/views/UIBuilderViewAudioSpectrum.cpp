/*
 * The audio spectrum receiver's row: the receiver supplies both the box's element and, through
 * popUpButton(), the pop-up model shown inside it.
 */
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/taps/TapElementView.h"

Ref<ui::View> UIBuilderView::makeAudioSpectrumView(const Ref<UIBuilder>& panel, const std::string& key,
                                                   const gfx::Rect& frame) {
    Ref<KXAudioSpectrumReceiver> element = panel->audioSpectrumReceiverForKey(key);
    // Must come before popUpButton() is called on the element; no receiver means no view.
    if (!element) return nullptr;
    Ref<ElementBoxView> box = elementviews::boxWithPopUp(frame, element, element->popUpButton());
    // A click chooses the input; it does not inspect the pop-up.
    if (Ref<PopUpButtonUIObjectControl> popUp = elementviews::popUpOfBox(box)) popUp->setPreventClickInspect(true);
    return box;
}
