#pragma once
// The view of an address-space node element: its box with a pop-up of the main address space's
// nodes that hold other nodes; a choice goes to the element. Main thread.

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/node/OSCNodeElement.h"
#include "app/uiviews/nib/KXPopUpButton.h"

namespace elementviews {
Ref<ElementBoxView> boxWithNodePopUp(const gfx::Rect& frame, const Ref<OSCNodeElement>& element);
// The pop-up of such a box; nullptr for another view.
Ref<OSCKXPopUpButton> nodePopUpOfBox(const Ref<ElementBoxView>& box);
}  // namespace elementviews
