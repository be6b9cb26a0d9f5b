/*
 * Builds the row of an audio spectrum item: the receiver found under the key goes into an element
 * box with its pop-up button. A key without a receiver gets the plain text row instead.
 */
#include "app/effects/views/FXParameterPanelView.h"
#include "app/elements/taps/TapElementView.h"

FXParameterPanelView::Row FXParameterPanelView::makeAudioSpectrumRow(const Ref<FXParameterPanel>& panel,
                                                                     const std::string& key, const gfx::Rect& frame) {
    Ref<KXAudioSpectrumReceiver> element = panel->audioSpectrumReceiverForKey(key);
    if (!element) return makeTextRow(panel, key, frame);
    Ref<ElementBoxView> box = elementviews::boxWithPopUp(frame, element, element->popUpButton());
    // A click chooses the input; it does not inspect the pop-up.
    if (Ref<PopUpButtonUIObjectControl> popUp = elementviews::popUpOfBox(box)) popUp->setPreventClickInspect(true);
    return {box, {}};
}
