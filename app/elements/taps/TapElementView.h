#pragma once
// Views of the pop-up elements (tap, audio, audio-FFT, audio spectrum, address-space node): the
// element's box with one control filling its content view. Main thread.

#include "app/elements/base/ElementBoxView.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"

namespace elementviews {
// The box of the element with the control laid over its whole content view, following its size.
Ref<ElementBoxView> boxWithControl(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                   const Ref<ui::View>& control);
// The box of the element with a pop-up control showing the model.
Ref<ElementBoxView> boxWithPopUp(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                 const Ref<PopUpButtonUIObject>& model);
// The pop-up control of such a box; nullptr for another view.
Ref<PopUpButtonUIObjectControl> popUpOfBox(const Ref<ElementBoxView>& box);
}  // namespace elementviews
